// keyhaunt --practice NAME on fixture histories in fresh temporary
// directories: the keys chosen and why, the board made from them (the
// board rules kept, the weak keys' larger share counted), the record
// written byte for byte as the game's own store writes it, the question
// before a stored board is replaced and --yes, no terminal, the refusals,
// and a failure at every file call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main.h"
#include "boards/boardgen.h"
#include "fakeconsole.h"
#include "frame/files.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "players/practice.h"
#include "records/history.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"

namespace {

// The tests build a history with gameLine and times and a player file with threePlayers, write
// both into a fresh PracticeDir, call the practice code and compare keys, printed text and file
// bytes. runPractice puts files in place of the standard streams for one call and returns what
// came out, while Terminal supplies typed answers. The current directory, the standard streams and
// the global game are shared by everything in the process, so each run needs its own PracticeDir
// and must restore what it redirects. Runs that name no other seed use this one, so their boards
// can be compared byte for byte.
constexpr uint16_t SEED = 4321;

// A character's finds in a game: its code, how often, and the milliseconds
// all of them took.
struct Find {
    char ch;
    int count;
    // The total for all the finds in the game, not for each: 2 finds in 3000 ms are 1.5 s apiece.
    int millis;
};
// A character typed in vain, and how often.
struct Vain {
    // A number rather than a char, because keys such as 8 and '\r' can be typed in vain too and
    // the line holds codes.
    int code;
    int count;
};

// A game's history line: hits and misses from the finds and the keys typed
// in vain, its time their time.
std::string gameLine(const char* name, const char* boards, const std::vector<Find>& finds,
                     const std::vector<Vain>& vain = {}, const char* format = "keyhaunt-2") {
    // The cases list keys in whatever order reads best, and the line gives them by ascending code.
    // Ann's games name a, s, f, j and ; but their lines start with ; which has code 59.
    std::vector<Find> byCode = finds;
    std::sort(byCode.begin(), byCode.end(), [](const Find& a, const Find& b) { return a.ch < b.ch; });
    std::vector<Vain> vainByCode = vain;
    std::sort(vainByCode.begin(), vainByCode.end(), [](const Vain& a, const Vain& b) { return a.code < b.code; });
    int hits = 0, misses = 0;
    long long millis = 0;
    std::string chars, typed;
    for (const Find& find : byCode) {
        hits += find.count;
        millis += find.millis;
        // One entry is code:count:millis, with a comma before all but the first. Ann's f, found
        // twice in 3000 ms, becomes 102:2:3000.
        chars += (chars.empty() ? "" : ",") + std::to_string(static_cast<unsigned char>(find.ch)) + ":" +
                 std::to_string(find.count) + ":" + std::to_string(find.millis);
    }
    for (const Vain& v : vainByCode) {
        // The misses come only from this list, so the line's count of keys is the finds plus the
        // keys typed in vain: 26 + 3 = 29 in one of Ann's games.
        misses += v.count;
        typed += (typed.empty() ? "" : ",") + std::to_string(v.code) + ":" + std::to_string(v.count);
    }
    char seconds[32];
    // The milliseconds are padded to three digits. Ann's 12400 ms become 12.400, and 5 ms would
    // become 0.005 and not 0.5.
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld", millis / 1000, millis % 1000);
    // An empty list is written as "-", so the field is never blank between its tabs.
    std::string line = std::string(format) + "\t2026-12-20T09:00:00\t" + name + "\t" + boards + "\t10\t0\t" +
                       std::to_string(hits + misses) + "\t" + std::to_string(hits) + "\t" + std::to_string(misses) +
                       "\t" + seconds + "\t" + (chars.empty() ? "-" : chars);
    // Only the second format ends with the keys typed in vain; a line of the first stops after the
    // finds.
    if (std::string(format) == "keyhaunt-2") line += "\t" + (typed.empty() ? "-" : typed);
    return line + "\n";
}

// Each line ends with its own newline, so repeated games and different ones can be joined with a
// plain +.
std::string times(int count, const std::string& line) {
    std::string lines;
    for (int i = 0; i < count; i++) lines += line;
    return lines;
}

// Ann's three games on board C: f (1.5 s) and j (1.2 s) slow, ; (0.5 s)
// a little slower than her mean (0.48 s), a and s quick; z typed in vain
// six times, x three.
const std::string ANNS_GAMES =
    times(3, gameLine("Ann", "C-", {{'a', 10, 3000}, {'s', 10, 3000}, {'f', 2, 3000}, {'j', 2, 2400}, {';', 2, 1000}},
                      {{'z', 2}, {'x', 1}}));

// What the choice came to, as one text: "slowest / missed / padding /
// letter", "-" for none.
std::string choiceText(const PracticeKeys& keys) {
    // The characters go in as they are, so a chosen space shows as a blank: " k / l" means space
    // and k slow, l missed.
    auto text = [](const unsigned char* chars, int count) {
        std::string out;
        for (int i = 0; i < count; i++) out += static_cast<char>(chars[i]);
        return count > 0 ? out : "-";
    };
    return text(keys.slowest, keys.slowestCount) + " / " + text(keys.missed, keys.missedCount) + " / " +
           text(keys.padding, keys.paddingCount) + " / " + std::string(1, static_cast<char>(keys.letter));
}

// A file of records with the given names, each numbered; each record may
// carry a stored board.
std::string namesFile(const std::vector<PlayerRecord>& records) {
    // A record is found by its position, so the list must be in the order of the record numbers,
    // starting at 1.
    std::string bytes;
    for (const PlayerRecord& record : records) bytes += encoded(record);
    return bytes;
}

PlayerRecord withStoredBoard(PlayerRecord record, unsigned char letter1, unsigned char letter2, char fill) {
    record.boardSaved = 1;
    record.savedLetter1 = letter1;
    record.savedLetter2 = letter2;
    // Filling the old board with a single character makes it differ plainly from a generated one,
    // so a record left alone cannot pass for a new one.
    std::memset(record.savedBoard, fill, SAVED_BOARD_SIZE);
    return record;
}

PlayerRecord withScores(PlayerRecord record) {
    for (int i = 0; i < BOARD_LETTERS; i++) {
        // Every letter gets a different score and ghost count (7, 107, 207 and 1, 2, 3), so a
        // value moved to another letter or lost shows up in a comparison.
        record.bestScore[i] = 100 * i + 7;
        record.mostGhosts[i] = static_cast<int16_t>(i + 1);
    }
    return record;
}

// Three players, Ann the second, each with scores; Ann's stored board as
// given.
std::string threePlayers(bool annHasABoard) {
    // Ann stands between two others so that a write at a wrong offset damages Bob's or Cy's
    // record, where the tests look for it.
    PlayerRecord ann = withScores(namedRecord(2, "Ann"));
    if (annHasABoard) ann = withStoredBoard(ann, 'B', 0, 'q');
    return namesFile(
        {withStoredBoard(withScores(namedRecord(1, "Bob")), 'A', 0, 'a'), ann, withScores(namedRecord(3, "Cy"))});
}

struct Outcome {
    int status;
    std::string out, err;
};

// Runs practiceBoard with standard input from input (-1: /dev/null) and
// standard output and error into files, as the option's run does.
Outcome runPractice(const char* name, bool yes, int input = -1, uint16_t seed = SEED) {
    ScratchDir streams;
    int devNull = open("/dev/null", O_RDONLY);
    // A descriptor passed in stays the caller's: it is used here but not closed, and only
    // /dev/null is closed below.
    int in = input >= 0 ? input : devNull;
    int out = open(streams.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(streams.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Copies of the real streams, kept so that the test program can print again after the call.
    int saved[3] = {dup(0), dup(1), dup(2)};
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Runs in this process and not in a child, so faults set in the file layer and the count of
    // its calls apply to it.
    int status = practiceBoard(name, yes, seed);
    for (int fd = 0; fd < 3; fd++) {
        // All three streams are put back, and each copy is closed at once; a copy left open would
        // count as a leak in the sweep over failing calls.
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    close(out);
    close(err);
    close(devNull);
    return {status, fileBytes(streams.file("out")), fileBytes(streams.file("err"))};
}

// A fresh pseudo-terminal whose slave side is the input, the answer typed
// at its master already.
struct Terminal {
    int master = -1, slave = -1;
    explicit Terminal(const std::string& typed) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // program.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        // The slave side can be opened only after it has been granted and unlocked, so these steps
        // must keep their order.
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        // Written ahead of the run; the terminal holds it until something reads. Input is handed
        // over by whole lines, so an answer needs its newline.
        EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    ~Terminal() {
        close(slave);
        close(master);
    }
    // The destructor closes both descriptors, so a copy would close them a second time, perhaps
    // when the numbers already belong to other files.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
};

// A fresh directory as the current one, the program's state reset before
// and after.
struct PracticeDir : TempDir {
    // The TempDir base is built before this body runs and torn down after the destructor's, so
    // both resets happen while the directory still exists.
    PracticeDir() { fakeReset(); }
    ~PracticeDir() { resetProgram(); }
};

PlayerRecord recordIn(const std::string& bytes, int number) {
    // Record numbers start at 1 and offsets at 0: Ann, number 2, begins one RECORD_SIZE into the
    // file.
    return decoded(bytes, static_cast<size_t>(number - 1) * RECORD_SIZE);
}

std::string recordBytesIn(const std::string& bytes, int number) {
    // Raw bytes and not a decoded record, so that a change in any byte is seen, even in one no
    // field shows. The file must reach at least to the record's start, or substr throws.
    return bytes.substr(static_cast<size_t>(number - 1) * RECORD_SIZE, RECORD_SIZE);
}

// The interior of a stored board at (row, column), rows 1..21, columns 1..78.
unsigned char cellOf(const PlayerRecord& record, int row, int col) {
    return record.savedBoard[savedBoardIndex(row, col)];
}

}  // namespace

// Weak keys come first, up to six slow and three missed, and the set is filled to 13 in the order
// a s d f j k l ; space A S D F, leaving out what is already chosen. In the first case f (2 s) and
// j (1.5 s) are slow, k at 0.4 s is under the mean, and q has only two finds, so eleven keys of
// padding follow.
TEST(PracticeKeys, TheSlowestTheMostMissedAndThePadding) {
    struct Case {
        const char* name;
        // For the keys typed in vain, z has 6 and comes first. c, v and x have 3 each: v was
        // missed last in the latest game, then c, and x loses the third place. b has only 2, and
        // the codes 8 and 13 are passed over though their counts are high.
        std::string history;
        // In the case of equal means every candidate takes 1 s a find. w leads with four finds, u
        // and y follow from the last game with the lower code first, then r and t from the game
        // before, then e: wuyrte.
        const char* chosen;  // slowest / missed / padding / letter
    } cases[] = {
        {"slow keys found three times and slower than the mean, slowest first; a key found twice is too few",
         times(3, gameLine("Ann", "C-", {{'a', 10, 3000}, {'f', 1, 2000}, {'j', 1, 1500}, {'k', 1, 400}})) +
             gameLine("Ann", "C-", {{'q', 2, 9000}}),
         "fj / - / asdkl; ASDF / C"},
        {"at most six, the slowest of them",
         times(3, gameLine("Ann", "A-",
                           {{'a', 20, 2000},
                            {'1', 1, 1000},
                            {'2', 1, 1100},
                            {'3', 1, 1200},
                            {'4', 1, 1300},
                            {'5', 1, 1400},
                            {'6', 1, 1500},
                            {'7', 1, 1600},
                            {'8', 1, 1700}})),
         "876543 / - / asdfjkl / A"},
        {"equal means: the more often found first, then the one found in a later game, then the lower code",
         gameLine("Ann", "A-", {{'a', 30, 3000}, {'w', 4, 4000}, {'e', 3, 3000}}) +
             gameLine("Ann", "A-", {{'a', 30, 3000}, {'r', 3, 3000}, {'t', 3, 3000}}) +
             gameLine("Ann", "A-", {{'a', 30, 3000}, {'y', 3, 3000}, {'u', 3, 3000}}),
         "wuyrte / - / asdfjkl / A"},
        {"typed in vain three times, most first, ties to the later game; control keys are no board's",
         times(3, gameLine("Ann", "B-", {{'a', 10, 1000}, {'s', 10, 1000}}, {{'z', 2}, {'x', 1}, {8, 3}, {'\r', 2}})) +
             gameLine("Ann", "B-", {{'a', 10, 1000}, {'s', 10, 1000}}, {{'c', 3}, {'v', 2}}) +
             gameLine("Ann", "B-", {{'a', 10, 1000}, {'s', 10, 1000}}, {{'v', 1}, {'b', 2}}),
         "- / zvc / asdfjkl; A / B"},
        {"a key both slow and missed is named once, as slow; at most three missed",
         times(3, gameLine("Ann", "C-", {{'a', 10, 1000}, {'g', 1, 2000}},
                           {{'g', 2}, {'n', 2}, {'m', 1}, {'/', 1}, {',', 1}})),
         "g / n,/ / asdfjkl;  / C"},
        {"space among the keys, and the padding past set A into B",
         times(3, gameLine("Ann", "A-", {{'a', 10, 1000}, {' ', 1, 3000}, {'k', 1, 2000}}, {{'l', 1}})),
         " k / l / asdfj;ASDF / A"},
        {"only the last 20 games: an old slow key is forgotten",
         times(5, gameLine("Ann", "D-", {{'a', 10, 1000}, {'Q', 1, 9000}})) +
             times(20, gameLine("Ann", "D-", {{'a', 10, 1000}, {'s', 1, 300}, {'T', 1, 400}})),
         "Ts / - / adfjkl; ASD / D"},
        {"the set played most gives the letter, a + board counting for its letter; ties to the later",
         gameLine("Ann", "C-", {{'a', 10, 1000}, {'f', 3, 3000}}) + gameLine("Ann", "C-", {{'a', 10, 1000}}) +
             gameLine("Ann", "+E", {{'a', 10, 1000}}) + gameLine("Ann", "E+", {{'a', 10, 1000}}) +
             gameLine("Ann", "+-", {{'a', 10, 1000}}),
         "f / - / asdjkl; ASDF / E"},
        {"only + boards: set A's letter", times(3, gameLine("Ann", "+-", {{'a', 9, 900}, {'q', 3, 3000}})),
         "q / - / asdfjkl; ASD / A"},
        {"a damaged stored board's letters, escaped in the history: its games count, its letters are no set's",
         times(2, gameLine("Ann", "%09%0A", {{'a', 10, 1000}, {'g', 1, 2000}})) +
             gameLine("Ann", "+%7F", {{'a', 10, 1000}, {'g', 1, 2000}}),
         "g / - / asdfjkl; ASD / A"},
        {"a line of the first format counts its finds, and no key typed in vain",
         times(3, gameLine("Ann", "A-", {{'a', 9, 900}, {'d', 3, 3000}}, {}, "keyhaunt-1")) +
             gameLine("Ann", "A-", {{'a', 9, 900}}, {{'z', 2}}),
         "d / - / asfjkl; ASDF / A"},
        {"another player's games and a longer name are not Ann's",
         times(3, gameLine("Ann", "A-", {{'a', 10, 1000}, {'s', 3, 3000}})) +
             times(3, gameLine("Bob", "A-", {{'a', 10, 1000}, {'d', 3, 9000}})) +
             times(3, gameLine("Anne", "A-", {{'a', 10, 1000}, {'f', 3, 9000}})),
         "s / - / adfjkl; ASDF / A"},
    };
    for (const Case& c : cases) {
        PracticeDir dir;
        writeFileBytes(HISTORY_FILE_NAME, c.history);
        PracticeKeys keys;
        EXPECT_EQ(choosePracticeKeys("Ann", keys), PRACTICE_CHOSEN) << c.name;
        EXPECT_EQ(choiceText(keys), c.chosen) << c.name;
        // The three parts together must always fill the set, whatever the history held.
        EXPECT_EQ(keys.slowestCount + keys.missedCount + keys.paddingCount, PRACTICE_SET_SIZE) << c.name;
    }
}

// Every way --practice cannot make a board: a clear line, status 1, and
// "Names" as it was.
TEST(PracticeBoard, NoHistoryTooFewGamesNoWeakKeyOrAnUnknownName) {
    // Here s takes 1 s against a mean of about 0.3 s, so there is a weak key to practise, and the
    // cases that use these games fail for their own reason and not for want of a key.
    const std::string threeGames = times(3, gameLine("Ann", "A-", {{'a', 10, 1000}, {'s', 3, 3000}}));
    struct Case {
        const char* name;
        const char* player;
        // The text "(none)" stands for a missing file, which an empty string could not tell from
        // an empty one.
        std::string history;  // "(none)": no history file
        std::string names;    // "(none)": no player file
        std::string err;
    } cases[] = {
        {"no history", "Ann", "(none)", threePlayers(false),
         "keyhaunt: cannot read the history Keyhaunt.log: No such file or directory\n"},
        {"no game of the name", "Dee", threeGames, threePlayers(false),
         "keyhaunt: no game of Dee in the history Keyhaunt.log\n"},
        {"one game", "Ann", gameLine("Ann", "A-", {{'a', 10, 1000}}), threePlayers(false),
         "keyhaunt: Ann has played 1 game; a practice board needs 3\n"},
        {"two games", "Ann", times(2, gameLine("Ann", "A-", {{'a', 10, 1000}, {'s', 3, 3000}})), threePlayers(false),
         "keyhaunt: Ann has played 2 games; a practice board needs 3\n"},
        {"no key slower than the rest, none typed in vain three times", "Ann",
         times(2, gameLine("Ann", "A-", {{'a', 10, 1000}, {'s', 10, 1000}})) +
             gameLine("Ann", "A-", {{'a', 10, 1000}, {'s', 10, 1000}}, {{'z', 2}}),
         threePlayers(false),
         "keyhaunt: in the last 3 games of Ann no key was found 3 times and slower than the rest, nor typed in vain "
         "3 times\n"},
        {"a name in the history but not in Names", "Ann", threeGames,
         namesFile({namedRecord(1, "Bob"), namedRecord(2, "Anne")}), "keyhaunt: no player Ann in Names\n"},
        {"no player file", "Ann", threeGames, "(none)", "keyhaunt: no player Ann: there is no Names here\n"},
        {"a name longer than any record's has no game in the history", "Ann456789012345678901234567890",
         times(3, gameLine("Ann456789012345678901234567890", "A-", {{'a', 10, 1000}, {'s', 3, 3000}})),
         threePlayers(false), "keyhaunt: no game of Ann456789012345678901234567890 in the history Keyhaunt.log\n"},
    };
    for (const Case& c : cases) {
        PracticeDir dir;
        if (c.history != "(none)") writeFileBytes(HISTORY_FILE_NAME, c.history);
        if (c.names != "(none)") writeFileBytes(PLAYER_FILE_NAME, c.names);
        // Called with the answer already given, so no refusal can be mistaken for one caused by
        // the question.
        Outcome outcome = runPractice(c.player, true);
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(outcome.err, c.err) << c.name;
        if (c.names == "(none)") {
            // A run that finds no player file must not leave one behind, as an open that creates
            // files would.
            EXPECT_EQ(access(PLAYER_FILE_NAME, F_OK), -1) << c.name << ": no file is made";
        } else {
            // Compared inside EXPECT_TRUE so that a failure names the case instead of printing
            // whole binary records.
            EXPECT_TRUE(fileBytes(PLAYER_FILE_NAME) == c.names) << c.name;
        }
    }
}

// --practice opens "Names" and the history as the game does: a file that
// is not the player's own to use is refused with the game's lines and the
// reason, and the file it stands for is left as it was.
TEST(PracticeBoard, AFileThatIsNotThePlayersOwnIsRefused) {
    struct Case {
        const char* name;
        const char* file;  // the one made a link
        bool hardLink;     // else a symbolic link to no file
        std::string err;
    } cases[] = {
        {"Names a hard link to a file elsewhere", PLAYER_FILE_NAME, true,
         "Can't Open file NAMES at check is new player.\n  Please check disk space.\nNames: a file with more than "
         "one hard link\n"},
        {"Names a symbolic link to no file", PLAYER_FILE_NAME, false,
         "Can't Open file NAMES at check is new player.\n  Please check disk space.\nNames: a symbolic link to no "
         "file\n"},
        {"the history a hard link to a file elsewhere", HISTORY_FILE_NAME, true,
         "keyhaunt: cannot read the history Keyhaunt.log: a file with more than one hard link\n"},
        {"the history a symbolic link to no file", HISTORY_FILE_NAME, false,
         "keyhaunt: cannot read the history Keyhaunt.log: a symbolic link to no file\n"},
    };
    for (const Case& c : cases) {
        PracticeDir dir;
        // The link's target lies in a second directory, so the file behind the link can be
        // examined apart from the link itself.
        ScratchDir elsewhere;
        const std::string target = elsewhere.file("target");
        const bool names = std::strcmp(c.file, PLAYER_FILE_NAME) == 0;
        // Only the file under test is a link; the other is an ordinary one with good content, so
        // the refusal can have no other cause.
        if (names) {
            writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
        } else {
            writeFileBytes(PLAYER_FILE_NAME, threePlayers(false));
        }
        if (c.hardLink) {
            writeFileBytes(target, names ? threePlayers(false) : ANNS_GAMES);
            ASSERT_EQ(link(target.c_str(), c.file), 0) << c.name;
        } else {
            // The target is never made, so the link points at nothing. An open that creates files
            // would follow it and make one there.
            ASSERT_EQ(symlink(target.c_str(), c.file), 0) << c.name;
        }
        Outcome outcome = runPractice("Ann", true);
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(outcome.err, c.err) << c.name;
        if (c.hardLink) {
            // A hard link shares its content with the target, so a store that went ahead would
            // show in the file elsewhere.
            EXPECT_TRUE(fileBytes(target) == (names ? threePlayers(false) : ANNS_GAMES)) << c.name;
        } else {
            EXPECT_EQ(access(target.c_str(), F_OK), -1) << c.name << ": a file was made at the link's target";
        }
        if (!names) {
            EXPECT_TRUE(fileBytes(PLAYER_FILE_NAME) == threePlayers(false)) << c.name;
        }
    }
}

// The board keeps the board rules and gives each weak key more of it than
// any other key has: counted on the stored board over several seeds.
TEST(PracticeBoard, TheBoardKeepsTheRulesAndGivesTheWeakKeysMore) {
    // The seeds run from 1 to near the top of the 16 bits a seed has, as the shares must hold for
    // any board and not for one lucky draw.
    for (int seed : {1, 999, 4321, 20000, 65530}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        PracticeDir dir;
        writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
        writeFileBytes(PLAYER_FILE_NAME, threePlayers(false));
        // Ann has no stored board here, so the run needs neither a terminal nor the answer given
        // in advance.
        Outcome outcome = runPractice("Ann", false, -1, static_cast<uint16_t>(seed));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out,
                  "Practice board for Ann: f j ; (slowest), z x (most missed), padded with a s d k l space A S; "
                  "stored. Sign in as Ann and answer Y to use it.\n");
        const std::string weak = "fj;zx", padding = "asdkl AS";
        PlayerRecord stored = recordIn(fileBytes(PLAYER_FILE_NAME), 2);
        // One counter for each possible byte, indexed by an unsigned character so that a damaged
        // cell cannot give a negative index.
        int cells[256] = {};
        for (int row = 1; row <= 21; row++) {
            for (int col = 1; col <= 78; col++) {
                unsigned char ch = cellOf(stored, row, col);
                cells[ch]++;
                // Stops at the first wrong cell, since the rest of the board would only repeat the
                // message.
                ASSERT_TRUE((weak + padding).find(static_cast<char>(ch)) != std::string::npos)
                    << "a wall or a character of no set at " << row << "," << col;
                // No character twice in any 3 x 3 square.
                for (int r = row; r <= row + 2 && r <= 21; r++) {
                    for (int c = col - 2; c <= col + 2; c++) {
                        // Two cells share a 3 x 3 square when they are at most two rows and two
                        // columns apart. Looking only to the right in the same row and at the two
                        // rows below meets each such pair once; the cells above have already
                        // looked down.
                        if (c < 1 || c > 78 || (r == row && c <= col)) continue;
                        ASSERT_NE(cellOf(stored, r, c), ch) << row << "," << col << " and " << r << "," << c;
                    }
                }
            }
        }
        // Starts from the extremes, all 21 x 78 = 1638 cells and none, so the first key counted
        // replaces them.
        int fewestWeak = 1638, mostPadding = 0;
        std::string counts;
        for (char ch : weak) fewestWeak = std::min(fewestWeak, cells[static_cast<unsigned char>(ch)]);
        for (char ch : padding) {
            mostPadding = std::max(mostPadding, cells[static_cast<unsigned char>(ch)]);
            EXPECT_GT(cells[static_cast<unsigned char>(ch)], 0) << "padding '" << ch << "' on the board";
        }
        for (char ch : weak + padding)
            counts += std::string(1, ch) + "=" + std::to_string(cells[static_cast<unsigned char>(ch)]) + " ";
        // Compares the rarest weak key with the commonest padding key, so every weak key has more
        // cells than every other one.
        EXPECT_GT(fewestWeak, mostPadding) << counts;
        // A thirteenth of the board would be an even share; the rule allows a
        // ninth at most.
        EXPECT_GT(fewestWeak, 1638 / 13) << counts;
        // The board divides into 182 squares of 3 x 3, and a character may stand once in each, so
        // 1638 / 9 = 182 is the ceiling; the test allows one more.
        EXPECT_LE(fewestWeak, 1638 / 9 + 1) << counts;
    }
}

// The record --practice writes is, byte for byte, the one the game writes
// when its own makeBoard makes the same board (the same set, the same seed,
// the first board after start-up) and the player answers Y: the same
// fields, the scores kept, no other record touched.
TEST(PracticeBoard, TheRecordIsTheOneTheGamesOwnStoreWrites) {
    for (bool hadABoard : {false, true}) {
        SCOPED_TRACE(hadABoard ? "over a stored board" : "no stored board before");
        std::string byPractice, byGame;
        {
            // Each half has a scope of its own, because both work in the current directory and on
            // the global state: the first must be gone and reset before the second begins. The
            // bytes are read inside, while the file is there.
            PracticeDir dir;
            writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
            writeFileBytes(PLAYER_FILE_NAME, threePlayers(hadABoard));
            // The answer is given in advance because the second round replaces a stored board.
            Outcome outcome = runPractice("Ann", true);
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            byPractice = fileBytes(PLAYER_FILE_NAME);
        }
        {
            PracticeDir dir;
            writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
            writeFileBytes(PLAYER_FILE_NAME, threePlayers(hadABoard));
            PracticeKeys keys;
            // The set is chosen again from the same history, so that both halves draw from the
            // same keys in the same order.
            ASSERT_EQ(choosePracticeKeys("Ann", keys), PRACTICE_CHOSEN);
            // Sign-in's lookup, then the board made and stored by the game.
            std::strcpy(reinterpret_cast<char*>(game.playerName), "Ann");
            FileFault fault;
            // The record and its number go into the global game, as they would after a sign-in.
            ASSERT_TRUE(findPlayer(game.playerName, game.currentRecord, game.recordNumber, fault));
            fillPlayfield();
            usePracticeSet(keys);
            game.boardLetter1 = keys.letter;
            game.boardLetter2 = '+';
            // Seeded directly before the board is made, so that nothing drawn during the
            // preparation shifts the sequence.
            seedRandom(SEED);
            // The only key typed, the Y that stores the board. The next prompt finds no input left
            // and ends the script with the exception caught below.
            fakeType("y");
            try {
                makeBoard();
            } catch (const ScriptEnded&) {}  // at the objective's prompt
            // Shows that the script ended at the objective and not at some earlier prompt, before
            // the board was stored.
            EXPECT_NE(screenText().find("How many points"), std::string::npos);
            byGame = fileBytes(PLAYER_FILE_NAME);
        }
        EXPECT_TRUE(byPractice == byGame) << "the records differ";
        std::string before = threePlayers(hadABoard);
        // The sizes must agree before records are cut out by position.
        ASSERT_EQ(byPractice.size(), before.size());
        EXPECT_TRUE(recordBytesIn(byPractice, 1) == recordBytesIn(before, 1));
        EXPECT_TRUE(recordBytesIn(byPractice, 3) == recordBytesIn(before, 3));
        PlayerRecord ann = recordIn(byPractice, 2), annBefore = recordIn(before, 2);
        // Two runs that both stored nothing would also give equal files, so the new board's fields
        // are checked as well.
        EXPECT_EQ(ann.boardSaved, 1);
        EXPECT_EQ(ann.savedLetter1, 'C');
        EXPECT_EQ(ann.savedLetter2, '+');
        EXPECT_EQ(std::memcmp(ann.bestScore, annBefore.bestScore, sizeof ann.bestScore), 0);
        EXPECT_EQ(std::memcmp(ann.mostGhosts, annBefore.mostGhosts, sizeof ann.mostGhosts), 0);
        // Compares all NAME_SIZE bytes, those after the terminating zero included, where a string
        // comparison would stop early.
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(ann.name), NAME_SIZE) ==
                    std::string(reinterpret_cast<char*>(annBefore.name), NAME_SIZE));
    }
}

// A stored board is replaced only with --yes or a y at the terminal; with
// none there to ask, nothing is stored.
TEST(PracticeBoard, TheQuestionBeforeAStoredBoardIsReplaced) {
    const std::string question = "Ann has a stored board, B. Replace it with the practice board? [y/N] ";
    const std::string stored =
        "Practice board for Ann: f j ; (slowest), z x (most missed), padded with a s d k l space A S; stored. Sign "
        "in as Ann and answer Y to use it.\n";
    // A pipe and /dev/null are kept apart: the first holds a readable answer and must be refused
    // all the same, because it is not a terminal.
    enum Input { NO_INPUT, A_PIPE, A_TERMINAL };
    struct Case {
        const char* name;
        bool hadABoard;
        bool yes;
        Input input;
        const char* typed;  // at the terminal, or into the pipe
        int status;
        // Standard error in full. It holds the question too, so an empty text also proves that
        // nothing was asked.
        std::string err;
    } cases[] = {
        {"no stored board: no question, no terminal needed", false, false, NO_INPUT, "", 0, ""},
        {"--yes: no question", true, true, A_PIPE, "n\n", 0, ""},
        {"y at the terminal", true, false, A_TERMINAL, "y\n", 0, question},
        {"Y and more, after blanks", true, false, A_TERMINAL, "  Yes please\n", 0, question},
        {"n at the terminal", true, false, A_TERMINAL, "n\n", 1,
         question + "keyhaunt: nothing stored; Ann keeps the stored board\n"},
        {"Enter alone is no", true, false, A_TERMINAL, "\n", 1,
         question + "keyhaunt: nothing stored; Ann keeps the stored board\n"},
        {"a pipe is no terminal, whatever it holds", true, false, A_PIPE, "y\n", 1,
         "keyhaunt: Ann has a stored board; answer at a terminal whether to replace it, or give --yes\n"},
        {"no input at all", true, false, NO_INPUT, "", 1,
         "keyhaunt: Ann has a stored board; answer at a terminal whether to replace it, or give --yes\n"},
    };
    for (const Case& c : cases) {
        PracticeDir dir;
        writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
        const std::string before = threePlayers(c.hadABoard);
        writeFileBytes(PLAYER_FILE_NAME, before);
        Outcome outcome;
        if (c.input == A_TERMINAL) {
            // Lives until the run is over, as its slave side is the program's input; both sides
            // close at the end of this block.
            Terminal terminal(c.typed);
            outcome = runPractice("Ann", c.yes, terminal.slave);
        } else if (c.input == A_PIPE) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            // Written before anything reads, which works because so short a text fits in the
            // pipe's buffer.
            ASSERT_EQ(write(ends[1], c.typed, std::strlen(c.typed)), static_cast<ssize_t>(std::strlen(c.typed)));
            // With the writing end closed, a reader that asked for more would get the end of the
            // input instead of waiting for ever.
            close(ends[1]);
            outcome = runPractice("Ann", c.yes, ends[0]);
            close(ends[0]);
        } else {
            outcome = runPractice("Ann", c.yes);
        }
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.err, c.err) << c.name;
        // The line on standard output appears only after a store, so scripts can tell the two by
        // the output as well as by the status.
        EXPECT_EQ(outcome.out, c.status == 0 ? stored : "") << c.name;
        PlayerRecord ann = recordIn(fileBytes(PLAYER_FILE_NAME), 2);
        if (c.status == 0) {
            EXPECT_EQ(ann.savedLetter1, 'C') << c.name;
            EXPECT_EQ(ann.savedLetter2, '+') << c.name;
        } else {
            EXPECT_TRUE(fileBytes(PLAYER_FILE_NAME) == before) << c.name << ": the file changed";
        }
    }
}

// The board the player agreed to replace is the one replaced: when another
// program stores a board for the player while the question waits, the
// question is asked again about that one.
TEST(PracticeBoard, ABoardStoredWhileTheQuestionWaitsIsAskedAbout) {
    PracticeDir dir;
    writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
    writeFileBytes(PLAYER_FILE_NAME, threePlayers(true));
    // Nothing is typed yet, so the question stays open until the test has changed the file.
    Terminal terminal("");
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    // The run needs a process of its own here, because the test must act while the question waits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(terminal.slave, 0);
        dup2(errPipe[1], 2);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        // Leaves without running destructors, which would remove the temporary directory the
        // parent is still using. The board's status becomes the exit status.
        _exit(practiceBoard("Ann", false, SEED));
    }
    // The parent must give up its copy of the writing end, or its reads would never see the end of
    // the input if the child stopped early.
    close(errPipe[1]);
    std::string err;
    auto readUntil = [&](const std::string& text) {
        // Collects the text across reads, as one read may bring only part of a line, and searches
        // all of it each time. The texts waited for must therefore differ, as "B. Replace" and "K.
        // Replace" do.
        while (err.find(text) == std::string::npos) {
            char buffer[256];
            ssize_t n = read(errPipe[0], buffer, sizeof buffer);
            if (n <= 0) return false;
            err.append(buffer, static_cast<size_t>(n));
        }
        return true;
    };
    // Waiting for the question makes sure the child has already looked Ann up, so the change that
    // follows comes between its two lookups.
    ASSERT_TRUE(readUntil("Ann has a stored board, B. Replace")) << err;
    // Meanwhile Ann stores a board of set K in a game, scores raised.
    std::string names = fileBytes(PLAYER_FILE_NAME);
    PlayerRecord ann = withStoredBoard(recordIn(names, 2), 'K', 0, 'k');
    // Index 10 is K, counted from A at 0. The score was 1007 before, so an old copy written back
    // would be noticed.
    ann.bestScore[10] = 5000;
    writeFileBytes(PLAYER_FILE_NAME, recordBytesIn(names, 1) + encoded(ann) + recordBytesIn(names, 3));
    // This answer was meant for board B, so it must not replace the one of set K.
    ASSERT_EQ(write(terminal.master, "y\n", 2), 2);
    ASSERT_TRUE(readUntil("Ann has a stored board, K. Replace")) << err;
    ASSERT_EQ(write(terminal.master, "y\n", 2), 2);
    int status = -1;
    // Waits for the child's end before the file is read, so its store is complete by then.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(errPipe[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_NE(err.find("Ann's stored board has changed meanwhile.\n"), std::string::npos) << err;
    PlayerRecord after = recordIn(fileBytes(PLAYER_FILE_NAME), 2);
    EXPECT_EQ(after.savedLetter1, 'C');
    EXPECT_EQ(after.savedLetter2, '+');
    // The store must build on the record as it is now; writing back the one read before the
    // question would return the score to 1007.
    EXPECT_EQ(after.bestScore[10], 5000) << "the score raised meanwhile is kept";
}

namespace {

// ---- A failure at every file call ----

// What a run gives when one of its file calls fails.
enum FileAfter { AS_BEFORE, AS_DONE };
struct CallOutcome {
    const char* call;
    int status;
    // Compared whole, so a second message or a missing question fails the test too.
    std::string err;  // standard error, all of it
    FileAfter file;
};

const char* const STORED_OUT =
    "Practice board for Ann: f j ; (slowest), z x (most missed), padded with a s d k l space A S; stored. Sign in "
    "as Ann and answer Y to use it.\n";
const char* const LOOKUP_OPEN =
    "Can't Open file NAMES at check is new player.\n  Please check disk space.\nNames: Input/output error\n";
const char* const LOOKUP_READ =
    "\nAn error prevents reading at new player check,\n please check the the file NAMES.\nNames: Input/output error\n";
const char* const LOOKUP_CLOSE = "can't close Names after reading # of players.\nNames: Input/output error\n";
const char* const STORE_OPEN =
    "Can't Open file NAMES to store board.\n  Please check disk space.\nNames: Input/output error\n";
const char* const STORE_POSITION = "Can't position in names at add new board\nNames: Input/output error\n";
// Expected in two places: when the write fails, and when reading the record just before it does.
const char* const STORE_WRITE = "Can't add new board to file NAMES\n check disk space.\nNames: Input/output error\n";
// The close comes after the write, so this message goes with a file that already holds the new
// board, and the status is still 1.
const char* const STORE_CLOSE = "can't close Names after storing board\nNames: Input/output error\n";
const char* const NO_HISTORY = "keyhaunt: cannot read the history Keyhaunt.log: Input/output error\n";
const char* const QUESTION = "Ann has a stored board, B. Replace it with the practice board? [y/N] ";

// Fails call 1, 2, ... of a run until none fails, each on a fresh
// directory, and checks each against the table: the exit status, standard
// error, nothing written to standard output unless stored, no descriptor
// left open and no lock held once the run is over, the other players'
// records byte for byte as before, and the player's as before or as the
// whole run leaves it.
void sweep(const char* what, bool hadABoard, bool yes, const std::vector<CallOutcome>& calls) {
    // Names the sweep in every failure below, as both tests share this code.
    SCOPED_TRACE(what);
    const std::string before = threePlayers(hadABoard);
    auto prepare = [&] {
        writeFileBytes(HISTORY_FILE_NAME, ANNS_GAMES);
        writeFileBytes(PLAYER_FILE_NAME, before);
    };
    auto run = [&](int nth, long* made) {
        // Two answers are typed, one more than the question needs, so a run that asked twice would
        // end and not hang.
        Terminal terminal("y\ny\n");
        // Counts from here: nth 1 fails the first call of the run, and 0 fails none.
        injectAnyFileFault(nth);
        // The counter keeps running across runs, so the calls of one run are a difference.
        long start = fileCalls();
        // The terminal is the input only when a question is due; without one the run must manage
        // with /dev/null.
        Outcome outcome = runPractice("Ann", yes, hadABoard && !yes ? terminal.slave : -1);
        *made = fileCalls() - start;
        // Switched off before the results are examined, so a fault that was never reached cannot
        // hit a later call.
        injectAnyFileFault(0);
        return outcome;
    };
    std::string done;
    {
        PracticeDir dir;
        prepare();
        long made = 0;
        Outcome outcome = run(0, &made);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The table needs one row for each call, in order. A call added to the practice code or
        // taken out stops the sweep here, before every row after it is compared with the wrong
        // call.
        ASSERT_EQ(made, static_cast<long>(calls.size())) << "the run's calls are not the table's";
        // The seed is fixed, so every later run that stores must give exactly these bytes.
        done = fileBytes(PLAYER_FILE_NAME);
    }
    std::string summary;
    // Has no bound of its own: it ends with the run that makes fewer calls than nth. With 20 rows
    // that is the 21st, whose fault is never met.
    for (int nth = 1;; nth++) {
        PracticeDir dir;
        prepare();
        // Counted once the fixture is written and before the run opens anything, so a difference
        // afterwards is a descriptor the run left open.
        int descriptors = openDescriptors();
        long made = 0;
        Outcome outcome = run(nth, &made);
        EXPECT_EQ(openDescriptors(), descriptors) << "call " << nth;
        // A lock still held after a failed call would make the next program wait, so every way out
        // has to release it.
        EXPECT_TRUE(locksFree(PLAYER_FILE_NAME)) << "call " << nth;
        std::string after = fileBytes(PLAYER_FILE_NAME);
        ASSERT_EQ(after.size(), before.size()) << "call " << nth;
        EXPECT_TRUE(recordBytesIn(after, 1) == recordBytesIn(before, 1)) << "call " << nth << ": Bob's record";
        EXPECT_TRUE(recordBytesIn(after, 3) == recordBytesIn(before, 3)) << "call " << nth << ": Cy's record";
        // The fault was not reached, so this run must match the faultless one in status and file.
        if (made < nth) {
            EXPECT_EQ(nth, static_cast<int>(calls.size()) + 1);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_TRUE(after == done);
            break;
        }
        // Guards the index below in case a failing run makes more calls than the table has rows.
        ASSERT_LE(nth, static_cast<int>(calls.size()));
        const CallOutcome& expected = calls[nth - 1];
        SCOPED_TRACE("call " + std::to_string(nth) + ", " + expected.call);
        EXPECT_EQ(outcome.status, expected.status);
        EXPECT_EQ(outcome.err, expected.err);
        EXPECT_EQ(outcome.out, expected.status == 0 ? STORED_OUT : "");
        // A run that reports failure may still have stored the board, so the file is judged by its
        // own column and not by the status.
        EXPECT_TRUE(after == (expected.file == AS_DONE ? done : before))
            << "the file is not " << (expected.file == AS_DONE ? "as the run leaves it" : "as before");
        summary += "\n  " + std::to_string(nth) + " " + expected.call + ": status " + std::to_string(outcome.status);
    }
    std::printf("%s, %zu calls:%s\n", what, calls.size(), summary.c_str());
}

}  // namespace

// A refused lock does not stop the run, nor does a failing close of the history, whose content has
// been read by then. From the lookup on, every failure gives status 1, and until the last call the
// file stays as it was.
TEST(PracticeFaultSweep, AStoreOverNoBoard) {
    sweep("a practice board where none was stored", false, false,
          {
              {"history, lock of the directory", 0, "", AS_DONE},
              {"history, lock of Names", 0, "", AS_DONE},
              {"history, lock of the history", 0, "", AS_DONE},
              {"history, open", 1, NO_HISTORY, AS_BEFORE},
              {"history, its length", 1, NO_HISTORY, AS_BEFORE},
              {"history, position at its start", 1, NO_HISTORY, AS_BEFORE},
              {"history, read", 1, NO_HISTORY, AS_BEFORE},
              {"history, close", 0, "", AS_DONE},
              {"lock of the directory", 0, "", AS_DONE},
              {"lock of Names", 0, "", AS_DONE},
              {"lock of the history", 0, "", AS_DONE},
              {"lookup, open", 1, LOOKUP_OPEN, AS_BEFORE},
              {"lookup, read of the records", 1, LOOKUP_READ, AS_BEFORE},
              {"lookup, close", 1, LOOKUP_CLOSE, AS_BEFORE},
              {"store, open", 1, STORE_OPEN, AS_BEFORE},
              {"store, position", 1, STORE_POSITION, AS_BEFORE},
              {"store, reading the record", 1, STORE_WRITE, AS_BEFORE},
              {"store, position again", 1, STORE_POSITION, AS_BEFORE},
              {"store, write", 1, STORE_WRITE, AS_BEFORE},
              {"store, close", 1, STORE_CLOSE, AS_DONE},
          });
}

// The question adds six calls to the 20 of the plain store: the lock is taken again after the
// answer and the player looked up once more, which is how a board changed meanwhile is noticed.
// Failures before the question show their message alone, and later ones show it after the
// question.
TEST(PracticeFaultSweep, AStoreOverABoardTheTerminalAgreedTo) {
    // A string, so that the messages can be appended to the question with +.
    const std::string asked = std::string(QUESTION);
    sweep("a practice board over a stored board, y at the terminal", true, false,
          {
              {"history, lock of the directory", 0, QUESTION, AS_DONE},
              {"history, lock of Names", 0, QUESTION, AS_DONE},
              {"history, lock of the history", 0, QUESTION, AS_DONE},
              {"history, open", 1, NO_HISTORY, AS_BEFORE},
              {"history, its length", 1, NO_HISTORY, AS_BEFORE},
              {"history, position at its start", 1, NO_HISTORY, AS_BEFORE},
              {"history, read", 1, NO_HISTORY, AS_BEFORE},
              {"history, close", 0, QUESTION, AS_DONE},
              {"lock of the directory", 0, QUESTION, AS_DONE},
              {"lock of Names", 0, QUESTION, AS_DONE},
              {"lock of the history", 0, QUESTION, AS_DONE},
              {"lookup, open", 1, LOOKUP_OPEN, AS_BEFORE},
              {"lookup, read of the records", 1, LOOKUP_READ, AS_BEFORE},
              {"lookup, close", 1, LOOKUP_CLOSE, AS_BEFORE},
              {"lock of the directory after the answer", 0, QUESTION, AS_DONE},
              {"lock of Names after the answer", 0, QUESTION, AS_DONE},
              {"lock of the history after the answer", 0, QUESTION, AS_DONE},
              {"lookup again, open", 1, asked + LOOKUP_OPEN, AS_BEFORE},
              {"lookup again, read of the records", 1, asked + LOOKUP_READ, AS_BEFORE},
              {"lookup again, close", 1, asked + LOOKUP_CLOSE, AS_BEFORE},
              {"store, open", 1, asked + STORE_OPEN, AS_BEFORE},
              {"store, position", 1, asked + STORE_POSITION, AS_BEFORE},
              {"store, reading the record", 1, asked + STORE_WRITE, AS_BEFORE},
              {"store, position again", 1, asked + STORE_POSITION, AS_BEFORE},
              {"store, write", 1, asked + STORE_WRITE, AS_BEFORE},
              {"store, close", 1, asked + STORE_CLOSE, AS_DONE},
          });
}
