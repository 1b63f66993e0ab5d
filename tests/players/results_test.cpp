// The end of a game: the results screen, the high-score update in a real
// player file in a fresh temporary directory, and the replay menu.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "frame/keys.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "players/results.h"
#include "records/history.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"
#include "testtext.h"

namespace {

const std::string CLEAR = "\x1b[2J";
constexpr int SKIPPED = 77;

// Mounts path over itself read-only in a mount namespace of this process's
// own: with root's powers, or else in a user namespace where this user is
// root. False where neither can be had.
bool mountReadOnly(const char* path) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (uid != 0) {
        char map[64];
        std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(uid));
        writeFileBytes("/proc/self/uid_map", map);
        writeFileBytes("/proc/self/setgroups", "deny");
        std::snprintf(map, sizeof map, "0 %u 1", static_cast<unsigned>(gid));
        writeFileBytes("/proc/self/gid_map", map);
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path, path, nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
const std::string MENU_END = "  or E to End the program.\n\n";

// Everything written, with line feeds for CR LF and without cursor
// sequences.
std::string output() { return withLf(fakeWritten()); }

// A record whose every field is told apart from the other records'.
PlayerRecord recordFor(int16_t n) {
    PlayerRecord record;
    std::memset(&record, 0, sizeof record);
    record.recordNo = n;
    std::snprintf(reinterpret_cast<char*>(record.name), sizeof record.name, "player%d", n);
    for (int i = 0; i < BOARD_LETTERS; i++) {
        record.bestScore[i] = 1000 * n + i;
        record.mostGhosts[i] = static_cast<int16_t>(100 * n + i);
    }
    record.boardSaved = 1;
    record.savedLetter1 = 'K';
    for (int i = 0; i < SAVED_BOARD_SIZE; i++) record.savedBoard[i] = static_cast<unsigned char>(32 + (n * 7 + i) % 95);
    return record;
}

class ResultsTest : public ::testing::Test {
protected:
    void SetUp() override { fakeReset(); }

    // A file of records 1..count, each from recordFor.
    std::string fileOf(int count) {
        std::string bytes;
        for (int16_t n = 1; n <= count; n++) bytes += encoded(recordFor(n));
        return bytes;
    }
    void writeFile(const std::string& bytes) { writeFileBytes(PLAYER_FILE_NAME, bytes); }
    // The file's bytes, or "(none)" where there is no file.
    std::string readFile() { return access(PLAYER_FILE_NAME, F_OK) == 0 ? fileBytes(PLAYER_FILE_NAME) : "(none)"; }
    // Signs in the player of record n, playing an unstored board of the given
    // letters, with the game at its end.
    void playerAt(int16_t n, unsigned char letter1, unsigned char letter2) {
        game.recordNumber = n;
        game.currentRecord = recordFor(n);
        game.currentRecord.savedLetter1 = letter1;
        game.currentRecord.savedLetter2 = letter2;
        std::memset(game.currentRecord.savedBoard, 'x', SAVED_BOARD_SIZE);
        game.boardLetter1 = letter1;
        game.boardLetter2 = letter2;
        std::strcpy(reinterpret_cast<char*>(game.playerName), "Ann");
        game.sessionActive = 1;
        game.programActive = 1;
    }

    TempDir dir;
};

TEST_F(ResultsTest, GhostsCaught) {
    struct {
        int16_t movesNeeded, ghostCount, caught;
    } const cases[] = {
        {5, 6, 0},   // before any capture
        {5, 1, 5},   // five of the first set
        {6, 6, 6},   // one set cleared
        {7, 4, 14},  // two sets cleared and two of the third
    };
    for (const auto& row : cases) {
        game.movesNeeded = row.movesNeeded;
        game.ghostCount = row.ghostCount;
        EXPECT_EQ(ghostsCaught(), row.caught) << row.movesNeeded << " " << row.ghostCount;
    }
}

struct HighScoreCase {
    const char* name;
    int16_t recordNumber;
    unsigned char letter1, letter2;
    int32_t best;  // bestScore and mostGhosts of the letter before the game,
    int16_t most;  // in the file and in memory alike
    int32_t score;
    int16_t movesNeeded, ghostCount;
    bool fileThere;  // absent where no access may be made: one would end the program
    int32_t bestAfter;
    int16_t mostAfter;
    const char* line;  // after the ghosts line, or nullptr
};

TEST_F(ResultsTest, HighScores) {
    const HighScoreCase cases[] = {
        {"first game on C raises both, says nothing", 1, 'C', 0, 0, 0, 150, 6, 4, true, 150, 8, nullptr},
        {"score not beaten but more ghosts: only mostGhosts", 4, 'C', 0, 500, 3, 200, 6, 4, true, 500, 8, nullptr},
        {"score beaten but fewer ghosts: only bestScore", 2, 'K', 0, 100, 20, 150, 6, 4, true, 150, 20, nullptr},
        {"equal values: nothing written, the unchanged best told", 2, 'C', 0, 150, 8, 150, 6, 4, false, 150, 8,
         "Your high score in this level was 150.\n"},
        {"ended at once on 0 and 0: the best of 0 told", 1, 'A', 0, 0, 0, 0, 5, 6, false, 0, 0,
         "Your high score in this level was 0.\n"},
        {"A+ is not recorded", 1, 'A', '+', 0, 0, 150, 6, 4, false, 0, 0, nullptr},
        {"+C is not recorded", 1, '+', 'C', 0, 0, 150, 6, 4, false, 0, 0, nullptr},
        {"+ alone is not recorded", 1, '+', 0, 0, 0, 150, 6, 4, false, 0, 0, nullptr},
    };
    for (const HighScoreCase& row : cases) {
        SCOPED_TRACE(row.name);
        fakeReset();
        unlink(PLAYER_FILE_NAME);
        int letter = row.letter2 == 0 && row.letter1 != '+' ? row.letter1 - 'A' : 2;
        std::vector<PlayerRecord> records;
        for (int16_t n = 1; n <= 4; n++) records.push_back(recordFor(n));
        records[row.recordNumber - 1].bestScore[letter] = row.best;
        records[row.recordNumber - 1].mostGhosts[letter] = row.most;
        std::string before;
        for (const PlayerRecord& record : records) before += encoded(record);
        if (row.fileThere) writeFile(before);
        playerAt(row.recordNumber, row.letter1, row.letter2);
        game.currentRecord.bestScore[letter] = row.best;
        game.currentRecord.mostGhosts[letter] = row.most;
        PlayerRecord memoryAfter = game.currentRecord;
        memoryAfter.bestScore[letter] = row.bestAfter;
        memoryAfter.mostGhosts[letter] = row.mostAfter;
        game.score = row.score;
        game.movesNeeded = row.movesNeeded;
        game.ghostCount = row.ghostCount;
        fakeIdle(20);
        fakeType("E");

        showResults();

        std::string expected = CLEAR + " Congradulations Ann\n You earned " + std::to_string(row.score) +
                               " Points and\n  And killed " + std::to_string(ghostsCaught()) + " Ghosts !\n\n\n" +
                               (row.line ? row.line : "") + " Do you wish to\n";
        EXPECT_EQ(output().substr(0, expected.size()), expected);
        EXPECT_EQ(std::memcmp(&game.currentRecord, &memoryAfter, sizeof memoryAfter), 0);
        if (row.fileThere) {
            records[row.recordNumber - 1].bestScore[letter] = row.bestAfter;
            records[row.recordNumber - 1].mostGhosts[letter] = row.mostAfter;
            std::string after;
            for (const PlayerRecord& record : records) after += encoded(record);
            EXPECT_TRUE(readFile() == after) << "only the two elements of the letter change";
        } else {
            EXPECT_EQ(readFile(), "(none)");
        }
    }
}

TEST_F(ResultsTest, UpdateChangesOnlyTheLettersBytesAtTheRecordsOffset) {
    struct {
        int16_t recordNumber;
        size_t bestAt, mostAt;
    } const cases[] = {
        {1, 0 + 32 + 4 * 2, 0 + 76 + 2 * 2},
        {4, 5220 + 32 + 4 * 2, 5220 + 76 + 2 * 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.recordNumber);
        fakeReset();
        // Blank records but the player's, which holds the player's name.
        std::string before(4 * RECORD_SIZE, '\0');
        before.replace(static_cast<size_t>(row.recordNumber - 1) * RECORD_SIZE + 2, 8,
                       "player" + std::to_string(row.recordNumber) + '\0');
        writeFile(before);
        playerAt(row.recordNumber, 'C', 0);
        std::memset(game.currentRecord.bestScore, 0, sizeof game.currentRecord.bestScore);
        std::memset(game.currentRecord.mostGhosts, 0, sizeof game.currentRecord.mostGhosts);
        game.score = 150;  // one byte: 0x96
        game.movesNeeded = 6;
        game.ghostCount = 4;  // 8 ghosts

        updateHighScores();

        std::string after = readFile();
        ASSERT_EQ(after.size(), before.size());
        std::vector<size_t> changed;
        for (size_t i = 0; i < after.size(); i++) {
            if (after[i] != before[i]) changed.push_back(i);
        }
        EXPECT_EQ(changed, (std::vector<size_t>{row.bestAt, row.mostAt}));
        EXPECT_EQ(static_cast<unsigned char>(after[row.bestAt]), 150);
        EXPECT_EQ(static_cast<unsigned char>(after[row.mostAt]), 8);
    }
}

// "Names" cut short inside the player's record since the sign-in: the
// record is whole again with this game's scores, behind the whole record
// before it, and the results go on to the replay menu.
TEST_F(ResultsTest, PlayerFileCutShortInsideTheRecordGetsItWholeAgain) {
    std::string file = fileOf(2).substr(0, RECORD_SIZE + 1000);
    writeFile(file);
    playerAt(2, 'C', 0);
    game.score = 99999;
    game.movesNeeded = 5;
    game.ghostCount = 6;
    guardBreaks();
    fakeIdle(20);
    fakeType("E");

    showResults();

    PlayerRecord added = recordFor(2);
    added.bestScore[2] = 99999;
    added.boardSaved = 0;
    std::memset(added.savedBoard, 0, SAVED_BOARD_SIZE);
    added.savedLetter1 = 0;
    EXPECT_TRUE(readFile() == file.substr(0, RECORD_SIZE) + encoded(added));
    EXPECT_EQ(game.currentRecord.bestScore[2], 99999);
    std::string out = output();
    EXPECT_EQ(out.find("can't read Names"), std::string::npos);
    EXPECT_NE(out.find("Do you wish to"), std::string::npos);
    EXPECT_EQ(game.programActive, 0);
}

// The score update fails as a player file may make it fail: the game's line
// still goes into the history, before the failure's lines end the program,
// and only the scores are lost with "Names". A read-only file system is a
// private read-only mount of "Names" (as root, or in a namespace of the
// player's own), in a child, like each case here.
TEST_F(ResultsTest, AFailingScoreUpdateKeepsTheGameInTheHistory) {
    enum Setup { READ_ONLY_SYSTEM, SIZE_LIMIT, DEVICE, READ_ONLY_FILE };
    const std::string open = "Can't Open file NAMES to update score.\n\n  Please check disk space.\n\n";
    struct {
        const char* name;
        Setup setup;
        std::string lines;
    } const cases[] = {
        {"a read-only file system", READ_ONLY_SYSTEM, open + "Names: Read-only file system\n"},
        {"a size limit inside the record", SIZE_LIMIT,
         "can't write score to Names at score update.\n\nNames: File too large\n"},
        {"a device in its place", DEVICE, open + "Names: Not a regular file\n"},
        {"a read-only file", READ_ONLY_FILE, open + "Names: Permission denied\n"},
    };
    const std::string before = fileOf(3);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Permissions do not stop root.
        if (row.setup == READ_ONLY_FILE && geteuid() == 0) continue;
        unlink(PLAYER_FILE_NAME);
        unlink(HISTORY_FILE_NAME);
        unlink("screen");
        if (row.setup == DEVICE) {
            ASSERT_EQ(symlink("/dev/full", PLAYER_FILE_NAME), 0);
        } else {
            writeFile(before);
        }
        if (row.setup == READ_ONLY_FILE) chmod(PLAYER_FILE_NAME, 0444);
        int status = inChild([&] {
            if (row.setup == READ_ONLY_SYSTEM && !mountReadOnly(PLAYER_FILE_NAME)) return SKIPPED;
            if (row.setup == SIZE_LIMIT) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {2 * RECORD_SIZE + 50, 2 * RECORD_SIZE + 50};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            }
            fakeReset();
            playerAt(3, 'C', 0);
            game.score = 99999;
            game.movesNeeded = 5;
            game.ghostCount = 6;
            game.typing.keys = 6;
            game.typing.hitCount = 5;
            game.typing.missCount = 1;
            game.typing.hits['a'] = 5;
            game.typing.findMicros['a'] = 2500000;
            int exitStatus = -1;
            try {
                showResults();
            } catch (const ProgramExited& exited) {
                exitStatus = exited.status;
            }
            writeFileBytes("screen", output());
            return exitStatus;
        });
        if (status == SKIPPED) {
            std::printf("%s left out: no mount of a file could be made here\n", row.name);
            continue;
        }
        EXPECT_EQ(status, 1);
        std::string screen = fileBytes("screen");
        EXPECT_NE(screen.find(row.lines), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Do you wish to"), std::string::npos);
        std::string history = fileBytes(HISTORY_FILE_NAME);
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1) << history;
        EXPECT_NE(history.find("\tAnn\tC-\t99999\t0\t6\t5\t1\t"), std::string::npos) << history;
        if (row.setup != DEVICE) {
            chmod(PLAYER_FILE_NAME, 0600);
            EXPECT_TRUE(readFile() == before) << "the file changed";
        }
    }
}

struct ReplayCase {
    const char* name;
    char key;
    const char* echo;
    int16_t sessionAfter, programAfter;
};

TEST_F(ResultsTest, ReplayKeysStopAndEnd) {
    const ReplayCase cases[] = {
        {"S stops the session", 'S', "S", 0, 1},
        {"s as S", 's', "s", 0, 1},
        {"E ends the program", 'E', "E", 0, 0},
        {"e as E", 'e', "e", 0, 0},
    };
    for (const ReplayCase& row : cases) {
        SCOPED_TRACE(row.name);
        fakeReset();
        playerAt(1, 'C', 0);
        std::memset(game.playerName, ' ', NAME_SIZE);
        std::memcpy(game.playerName, "Ann", 4);
        fakeIdle(20);
        fakeType("X9 \r\x1b");
        // Escape alone long enough to be a key of its own, which the menu
        // ignores; taken with the answer as an Alt-key, it would swallow it.
        fakeWait(2 * ESCAPE_WAIT_MICROS);
        fakeType(std::string(1, row.key));

        replayMenu();

        std::string out = output();
        ASSERT_NE(out.find(MENU_END), std::string::npos);
        EXPECT_EQ(out.substr(out.find(MENU_END) + MENU_END.size()), row.echo) << "other keys are not echoed";
        EXPECT_EQ(game.sessionActive, row.sessionAfter);
        EXPECT_EQ(game.programActive, row.programAfter);
        unsigned char zeros[NAME_SIZE] = {};
        bool cleared = std::memcmp(game.playerName, zeros, NAME_SIZE) == 0;
        EXPECT_EQ(cleared, row.sessionAfter == 0 && row.programAfter == 1) << "S clears all 30 bytes of the name";
    }
}

TEST_F(ResultsTest, AnAnswerTypedWithAltIsNoAnswer) {
    playerAt(1, 'C', 0);
    fakeIdle(20);
    fakeType(
        "\x1b"
        "E");
    EXPECT_THROW(replayMenu(), ScriptEnded);
    std::string out = output();
    ASSERT_NE(out.find(MENU_END), std::string::npos);
    EXPECT_EQ(out.substr(out.find(MENU_END) + MENU_END.size()), "");
    EXPECT_EQ(game.programActive, 1);
}

TEST_F(ResultsTest, ReplayPlayTheSameBoardAskAnObjectiveAndStartsAGame) {
    for (char key : {'P', 'p'}) {
        SCOPED_TRACE(key);
        fakeReset();
        playerAt(1, 'C', 0);
        game.controlChar = 1;
        game.score = 321;
        game.movesNeeded = 9;
        game.ghostCount = 2;
        fakeIdle(20);
        fakeType(std::string("X") + key);
        fakeIdle(20);
        fakeType("500\rY");
        fakeIdle(300);

        replayMenu();

        std::string out = output();
        std::string after = out.substr(out.find(MENU_END) + MENU_END.size());
        EXPECT_EQ(after.substr(0, 1 + CLEAR.size()), key + CLEAR) << "the key is echoed, the objective asked";
        EXPECT_NE(after.find("How many points would you like to try to get ?"), std::string::npos);
        EXPECT_EQ(game.pointObjective, 500);
        EXPECT_EQ(game.score, 0);
        EXPECT_EQ(game.movesNeeded, 5) << "startGame ran";
        EXPECT_EQ(game.ghostCount, 6);
        EXPECT_EQ(game.controlChar, 1);
        EXPECT_EQ(game.boardLetter1, 'C');
        EXPECT_EQ(fakeBreaksGuarded(), 1);
        EXPECT_EQ(game.sessionActive, 1);
        EXPECT_EQ(game.programActive, 1);
    }
}

TEST_F(ResultsTest, ReplayAnotherBoardGoesThroughBoardChoiceAndStartsAGame) {
    for (char key : {'A', 'a'}) {
        SCOPED_TRACE(key);
        fakeReset();
        playerAt(1, 'K', 0);
        game.score = 321;
        game.movesNeeded = 9;
        game.ghostCount = 2;
        // Board C alone, not saved, objective 500, control character Tab, any key.
        fakeIdle(20);
        fakeType(std::string("X") + key + "C\rN");
        fakeIdle(20);
        fakeType("500\rY\tx");
        fakeIdle(300);

        replayMenu();

        std::string out = output();
        std::string after = out.substr(out.find(MENU_END) + MENU_END.size());
        EXPECT_EQ(after.substr(0, CLEAR.size()), CLEAR) << "A is not echoed";
        EXPECT_NE(after.find("BOARD CHOICES"), std::string::npos);
        EXPECT_EQ(game.boardLetter1, 'C');
        EXPECT_EQ(game.currentRecord.savedLetter1, 'C');
        EXPECT_EQ(game.pointObjective, 500);
        EXPECT_EQ(game.controlChar, 9);
        EXPECT_EQ(game.score, 0);
        EXPECT_EQ(game.movesNeeded, 5) << "startGame ran";
        EXPECT_EQ(game.ghostCount, 6);
        EXPECT_EQ(fakeBreaksGuarded(), 1);
        EXPECT_EQ(game.sessionActive, 1);
        EXPECT_EQ(game.programActive, 1);
    }
}

}  // namespace
