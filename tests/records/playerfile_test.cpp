// The player file: the record layout, the name lookup, the new record, the
// score update, every failure with its lines, and two programs signing in
// new players in one directory at once.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/files.h"
#include "game/gamestate.h"
#include "players/filefaults.h"
#include "players/signin.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"
#include "testtext.h"

namespace {

// A fresh temporary directory as the current one, with no file fault left
// armed and no lock held once the test is over.
struct PlayerDir : TempDir {
    ~PlayerDir() { resetProgram(); }
};

// A file of records with the given names, each record numbered.
void writeNames(const std::vector<const char*>& names, const std::string& tail = "") {
    std::string bytes;
    for (size_t i = 0; i < names.size(); i++) bytes += encoded(namedRecord(static_cast<int16_t>(i + 1), names[i]));
    writeFileBytes(PLAYER_FILE_NAME, bytes + tail);
}

PlayerRecord recordInFile(int number) {
    std::string bytes = fileBytes(PLAYER_FILE_NAME);
    size_t at = static_cast<size_t>(number - 1) * RECORD_SIZE;
    return bytes.size() >= at + RECORD_SIZE ? decoded(bytes, at) : PlayerRecord{};
}

void typeName(const char* name) {
    std::memset(game.playerName, 0, NAME_SIZE);
    std::memcpy(game.playerName, name, std::strlen(name));
}

// The accesses as sign-in, the board store and the results make them: on
// the game's name, record and number, a failure shown and the program
// ended.
bool checkAsGame() {
    FileFault fault;
    bool existed = checkPlayerFile(fault);
    endOnFileFault(fault);
    return existed;
}

bool lookUpAsGame() {
    FileFault fault;
    bool found = findPlayer(game.playerName, game.currentRecord, game.recordNumber, fault);
    endOnFileFault(fault);
    return found;
}

void newPlayerAsGame(int16_t n) {
    game.recordNumber = n;
    FileFault fault;
    writeNewPlayer(game.currentRecord, game.recordNumber, fault);
    endOnFileFault(fault);
}

void storeAsGame() {
    FileFault fault;
    storeBoard(game.currentRecord, game.recordNumber, fault);
    endOnFileFault(fault);
}

void updateAsGame(int letterIndex, int32_t score, int16_t ghosts) {
    FileFault fault;
    updateScores(letterIndex, score, ghosts, game.currentRecord, game.recordNumber, fault);
    endOnFileFault(fault);
}

// The file's bytes, "(none)" where there is none, "(special)" where it is
// no regular file (a link to a device, say).
std::string namesNow() {
    struct stat info;
    if (lstat(PLAYER_FILE_NAME, &info) != 0) return "(none)";
    return S_ISREG(info.st_mode) ? fileBytes(PLAYER_FILE_NAME) : "(special)";
}

// Runs an access that must fail: it ends the program with status 1, having
// written the lines (the reason's included) and left no descriptor open
// (the lock's included), and, unless the failure came after the write, the
// file as it was.
void expectFailure(const std::function<void()>& access, const std::string& lines, const std::string& what,
                   bool fileKept = true) {
    int before = openDescriptors();
    std::string bytesBefore = namesNow();
    int status = -1;
    try {
        access();
    } catch (const ProgramExited& exited) {
        status = exited.status;
    }
    EXPECT_EQ(status, 1) << what;
    EXPECT_NE(trimmedScreen().find(lines), std::string::npos) << what << "\n" << trimmedScreen();
    EXPECT_EQ(openDescriptors(), before) << what;
    if (fileKept) {
        EXPECT_TRUE(namesNow() == bytesBefore) << what << ": the file changed";
    }
}

// A file size limit on this process while it lives, with SIGXFSZ ignored as
// the program's own handler passes over it: a write past the limit fails.
struct SizeLimit {
    struct rlimit before = {};
    void (*handler)(int) = SIG_DFL;
    explicit SizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        struct rlimit limit = before;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        handler = signal(SIGXFSZ, SIG_IGN);
    }
    ~SizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, handler);
    }
};

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace

TEST(RecordLayout, FieldsLieAtTheirOffsetsLittleEndian) {
    PlayerDir dir;
    fakeReset();
    PlayerRecord record = namedRecord(0x0304, "Zed");
    for (int i = 0; i < BOARD_LETTERS; i++) {
        record.bestScore[i] = -2 - i;  // two's complement
        record.mostGhosts[i] = static_cast<int16_t>(0x0100 * (i + 1) + 7);
    }
    record.bestScore[10] = 0x11223344;
    record.boardSaved = 1;
    record.savedLetter1 = '+';
    record.savedLetter2 = 'K';
    for (int i = 0; i < SAVED_BOARD_SIZE; i++) record.savedBoard[i] = static_cast<unsigned char>(i % 251);
    game.currentRecord = record;
    ASSERT_EQ(checkAsGame(), 0);
    newPlayerAsGame(1);
    std::string bytes = fileBytes(PLAYER_FILE_NAME);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(RECORD_SIZE));
    auto at = [&](int offset) { return static_cast<unsigned char>(bytes[offset]); };
    EXPECT_EQ(at(0), 0x04);
    EXPECT_EQ(at(1), 0x03);
    EXPECT_EQ(bytes.substr(2, 4), std::string("Zed\0", 4));
    EXPECT_EQ(at(32), 0xFE);  // -2
    EXPECT_EQ(at(35), 0xFF);
    EXPECT_EQ(at(32 + 40), 0x44);
    EXPECT_EQ(at(32 + 43), 0x11);
    EXPECT_EQ(at(76), 7);
    EXPECT_EQ(at(77), 1);
    EXPECT_EQ(at(76 + 20), 7);
    EXPECT_EQ(at(76 + 21), 11);
    EXPECT_EQ(at(98), 1);
    EXPECT_EQ(at(99), 0);
    EXPECT_EQ(at(100), '+');
    EXPECT_EQ(at(101), 'K');
    EXPECT_EQ(at(102), 0);
    EXPECT_EQ(at(102 + 250), 250);
    EXPECT_EQ(at(RECORD_SIZE - 1), (SAVED_BOARD_SIZE - 1) % 251);
    // The codec both ways against the layout the tests state for themselves.
    EXPECT_TRUE(bytes == encoded(record)) << "encodeRecord departs from the layout";
    PlayerRecord back;
    decodeRecord(reinterpret_cast<const unsigned char*>(encoded(record).data()), back);
    EXPECT_TRUE(encoded(back) == encoded(record)) << "decodeRecord departs from the layout";
    EXPECT_EQ(back.bestScore[1], -3);
    EXPECT_EQ(back.mostGhosts[10], 0x0B07);
}

TEST(NameLookup, FindsOrPlacesThePlayer) {
    struct Case {
        std::vector<const char*> names;
        std::string tail;  // stray bytes after the records
        const char* typed;
        int matched;
        int16_t number;
        size_t sizeAfter;  // after the sign-in step, with a new record when not matched
    } cases[] = {
        {{"ann", "bob", "cy"}, "", "dee", 0, 4, 4 * RECORD_SIZE},
        {{"ann", "bob"}, std::string(100, 'x'), "dee", 0, 3, 3 * RECORD_SIZE},
        {{"bob", "x", "bob"}, "", "bob", 1, 1, 3 * RECORD_SIZE},
        {{"x", "bob", "bob"}, "", "bob", 1, 2, 3 * RECORD_SIZE},
        {{"Bob"}, "", "bob", 0, 2, 2 * RECORD_SIZE},
        {{"Anna"}, "", "Ann", 0, 2, 2 * RECORD_SIZE},
        {{"Ann"}, "", "Anna", 0, 2, 2 * RECORD_SIZE},
        {{}, "", "first", 0, 1, RECORD_SIZE},
        {{}, std::string(1739, 'y'), "first", 0, 1, RECORD_SIZE},
    };
    for (const Case& c : cases) {
        PlayerDir dir;
        fakeReset();
        writeNames(c.names, c.tail);
        std::string before = fileBytes(PLAYER_FILE_NAME);
        typeName(c.typed);
        int returning = signInRecord();
        EXPECT_EQ(returning, c.matched) << c.typed;
        EXPECT_EQ(game.recordNumber, c.number) << c.typed;
        std::string after = fileBytes(PLAYER_FILE_NAME);
        EXPECT_EQ(after.size(), c.sizeAfter) << c.typed;
        size_t kept = static_cast<size_t>(c.number - 1) * RECORD_SIZE;
        EXPECT_EQ(after.substr(0, kept), before.substr(0, kept)) << c.typed;
        PlayerRecord record = recordInFile(c.number);
        EXPECT_STREQ(reinterpret_cast<char*>(record.name), c.typed);
        EXPECT_EQ(record.recordNo, c.number);
        EXPECT_EQ(std::memcmp(&record.name, &game.currentRecord.name, NAME_SIZE), 0);
    }
}

TEST(NameLookup, AMissingFileIsCreatedAndTakesRecordOne) {
    PlayerDir dir;
    fakeReset();
    typeName("first");
    game.playerName[6] = ' ';  // bytes after the NUL go into the record as they are
    EXPECT_EQ(signInRecord(), 0);
    EXPECT_EQ(game.recordNumber, 1);
    struct stat info;
    ASSERT_EQ(stat(PLAYER_FILE_NAME, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, newFileMode());
    std::string bytes = fileBytes(PLAYER_FILE_NAME);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(RECORD_SIZE));
    std::string expected(RECORD_SIZE, '\0');
    expected[0] = 1;
    std::memcpy(&expected[2], "first\0 ", 7);
    EXPECT_EQ(bytes, expected);
}

TEST(NameLookup, ANameFieldWithoutItsNulNeverMatches) {
    PlayerDir dir;
    fakeReset();
    PlayerRecord damaged = namedRecord(1, "");
    std::memset(damaged.name, 'a', NAME_SIZE);
    writeFileBytes(PLAYER_FILE_NAME, encoded(damaged));
    typeName(std::string(29, 'a').c_str());
    EXPECT_EQ(lookUpAsGame(), 0);
    EXPECT_EQ(game.recordNumber, 2);
    // A stored name is compared up to its NUL; what follows carries nothing.
    PlayerRecord padded = namedRecord(1, "bob");
    std::memset(padded.name + 4, ' ', NAME_SIZE - 4);
    writeFileBytes(PLAYER_FILE_NAME, encoded(padded));
    typeName("bob");
    EXPECT_EQ(lookUpAsGame(), 1);
    EXPECT_EQ(game.recordNumber, 1);
}

namespace {

// The records a block of the lookup's reading holds whole; the one after
// them lies across the block's end.
constexpr int WHOLE_IN_A_BLOCK = PLAYER_FILE_BLOCK_SIZE / RECORD_SIZE;
static_assert(PLAYER_FILE_BLOCK_SIZE % RECORD_SIZE != 0, "a record lies across each block's end");

// count players "p1", "p2", ... with the names given at their numbers.
std::vector<std::string> players(int count, const std::vector<std::pair<int, const char*>>& named = {}) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; n++) names.push_back("p" + std::to_string(n));
    for (const auto& [number, name] : named) names[static_cast<size_t>(number - 1)] = name;
    return names;
}

void writePlayers(const std::vector<std::string>& names, const std::string& tail = "") {
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    writeNames(pointers, tail);
}

}  // namespace

// The lookup reads the file a block at a time, and finds or places the
// player as it did record by record: in the record a block's end cuts,
// in those on either side, the first of two equal names wherever they
// lie, and the place of a new player where the last record is cut short
// at a block's end or across it.
TEST(NameLookup, FindsOrPlacesThePlayerAcrossTheBlocksEnds) {
    const int r = WHOLE_IN_A_BLOCK;
    const size_t toTheEnd = PLAYER_FILE_BLOCK_SIZE - static_cast<size_t>(r) * RECORD_SIZE;
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string tail;
        const char* typed;
        int matched;
        int number;
        size_t sizeAfter;
    } cases[] = {
        {"in the record across the end", players(2 * r, {{r + 1, "bob"}}), "", "bob", 1, r + 1, 2 * r * RECORD_SIZE},
        {"in the last whole record of a block", players(2 * r, {{r, "bob"}}), "", "bob", 1, r, 2 * r * RECORD_SIZE},
        {"in the first whole record after it", players(2 * r, {{r + 2, "bob"}}), "", "bob", 1, r + 2,
         2 * r * RECORD_SIZE},
        {"the first of two, in two blocks", players(3 * r, {{r + 1, "bob"}, {2 * r + 5, "bob"}}), "", "bob", 1, r + 1,
         3 * r * RECORD_SIZE},
        {"not in a record cut short across the end", players(r),
         encoded(namedRecord(static_cast<int16_t>(r + 1), "dee")).substr(0, 1000), "dee", 0, r + 1,
         (r + 1) * RECORD_SIZE},
        {"a new player behind three blocks", players(3 * r + 7), "", "dee", 0, 3 * r + 8, (3 * r + 8) * RECORD_SIZE},
        {"a new player, the last record cut at the block's end", players(r), std::string(toTheEnd, 'z'), "dee", 0,
         r + 1, (r + 1) * RECORD_SIZE},
        {"a new player, the last record cut across it", players(r), std::string(1000, 'z'), "dee", 0, r + 1,
         (r + 1) * RECORD_SIZE},
        {"a new player, the file ending with a block's last whole record", players(r), "", "dee", 0, r + 1,
         (r + 1) * RECORD_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerDir dir;
        fakeReset();
        writePlayers(c.names, c.tail);
        std::string before = fileBytes(PLAYER_FILE_NAME);
        typeName(c.typed);
        EXPECT_EQ(signInRecord(), c.matched);
        EXPECT_EQ(game.recordNumber, c.number);
        std::string after = fileBytes(PLAYER_FILE_NAME);
        EXPECT_EQ(after.size(), c.sizeAfter);
        size_t kept = static_cast<size_t>(c.number - 1) * RECORD_SIZE;
        EXPECT_TRUE(after.substr(0, kept) == before.substr(0, kept)) << "records before the player's changed";
        PlayerRecord record = recordInFile(c.number);
        EXPECT_STREQ(reinterpret_cast<char*>(record.name), c.typed);
        EXPECT_EQ(record.recordNo, c.number);
        if (c.matched) {
            EXPECT_TRUE(encoded(game.currentRecord) == before.substr(kept, RECORD_SIZE)) << "the record read whole";
        }
    }
}

// One read a block, and none more: a file of two blocks and a part is
// looked through in three reads, whose last fails the lookup like the
// first; a fourth is never made.
TEST(NameLookup, ReadsTheFileABlockAtATime) {
    const int records = 2 * WHOLE_IN_A_BLOCK + 10;
    ASSERT_GT(records * RECORD_SIZE, 2 * PLAYER_FILE_BLOCK_SIZE);
    ASSERT_LT(records * RECORD_SIZE, 3 * PLAYER_FILE_BLOCK_SIZE);
    for (int nth : {1, 3, 4}) {
        SCOPED_TRACE("read " + std::to_string(nth) + " fails");
        PlayerDir dir;
        fakeReset();
        writePlayers(players(records));
        injectFileFault(FILE_READ, nth);
        PlayerRecord record;
        int16_t number = 0;
        FileFault fault;
        bool found = findPlayer(reinterpret_cast<const unsigned char*>("dee"), record, number, fault);
        EXPECT_FALSE(found);
        if (nth <= 3) {
            EXPECT_EQ(fault.step, STEP_READ);
            EXPECT_EQ(fault.readCount, -1);
        } else {
            EXPECT_EQ(fault.step, STEP_NONE) << "a fourth read was made";
            EXPECT_EQ(number, records + 1);
        }
    }
}

// The writes look for the name again from record 1 where the file has
// changed under them, through the blocks as the lookup does: to the
// player's record across a block's end, or to the place of a new one cut
// short across it.
TEST(ReplacedFile, TheNameIsFoundAgainAcrossTheBlocksEnds) {
    const int r = WHOLE_IN_A_BLOCK;
    {
        SCOPED_TRACE("the board store, his record now across the end");
        PlayerDir dir;
        fakeReset();
        writePlayers(players(2 * r, {{r + 1, "bob"}}));
        game.recordNumber = 2;
        game.currentRecord = namedRecord(2, "bob");
        game.currentRecord.boardSaved = 1;
        game.currentRecord.savedLetter1 = 'D';
        std::memset(game.currentRecord.savedBoard, 'd', SAVED_BOARD_SIZE);
        storeAsGame();
        EXPECT_EQ(game.recordNumber, r + 1);
        PlayerRecord stored = recordInFile(r + 1);
        EXPECT_STREQ(reinterpret_cast<char*>(stored.name), "bob");
        EXPECT_EQ(stored.savedBoard[SAVED_BOARD_SIZE - 1], 'd');
        EXPECT_STREQ(reinterpret_cast<char*>(recordInFile(2).name), "p2");
        EXPECT_EQ(fileBytes(PLAYER_FILE_NAME).size(), static_cast<size_t>(2 * r * RECORD_SIZE));
    }
    {
        SCOPED_TRACE("the score update, his name gone, the file cut across the end");
        PlayerDir dir;
        fakeReset();
        writePlayers(players(r), std::string(1000, 'z'));
        game.recordNumber = 2;
        game.currentRecord = namedRecord(2, "bob");
        updateAsGame(0, 50, 1);
        EXPECT_EQ(game.recordNumber, r + 1);
        PlayerRecord added = recordInFile(r + 1);
        EXPECT_STREQ(reinterpret_cast<char*>(added.name), "bob");
        EXPECT_EQ(added.bestScore[0], 50);
        EXPECT_EQ(fileBytes(PLAYER_FILE_NAME).size(), static_cast<size_t>((r + 1) * RECORD_SIZE));
    }
    {
        SCOPED_TRACE("a new record, its place taken by two blocks of players");
        PlayerDir dir;
        fakeReset();
        writePlayers(players(2 * r + 3));
        game.currentRecord = namedRecord(3, "bob");
        newPlayerAsGame(3);
        EXPECT_EQ(game.recordNumber, 2 * r + 4);
        EXPECT_STREQ(reinterpret_cast<char*>(recordInFile(2 * r + 4).name), "bob");
        EXPECT_STREQ(reinterpret_cast<char*>(recordInFile(3).name), "p3");
    }
}

TEST(ScoreUpdate, RaisesOnlyTheLettersTwoElements) {
    PlayerDir dir;
    fakeReset();
    PlayerRecord stored[4];
    std::string bytes;
    for (int k = 0; k < 4; k++) {
        stored[k] = namedRecord(static_cast<int16_t>(k + 1), "p");
        stored[k].bestScore[2] = 300;
        stored[k].mostGhosts[2] = 9;
        stored[k].boardSaved = 1;
        std::memset(stored[k].savedBoard, 'a' + k, SAVED_BOARD_SIZE);
        bytes += encoded(stored[k]);
    }
    writeFileBytes(PLAYER_FILE_NAME, bytes);
    game.recordNumber = 4;
    game.currentRecord = stored[3];
    std::memset(game.currentRecord.savedBoard, 'z', SAVED_BOARD_SIZE);  // an unstored board in play
    game.currentRecord.bestScore[2] = 250;
    updateAsGame(2, 280, 12);  // the file's 300 stays; 12 ghosts beat 9
    PlayerRecord expected = stored[3];
    expected.mostGhosts[2] = 12;
    EXPECT_EQ(fileBytes(PLAYER_FILE_NAME), bytes.substr(0, 3 * RECORD_SIZE) + encoded(expected));
    EXPECT_EQ(game.currentRecord.bestScore[2], 300);
    EXPECT_EQ(game.currentRecord.mostGhosts[2], 12);
    EXPECT_EQ(game.currentRecord.savedBoard[0], 'z');

    game.recordNumber = 1;
    updateAsGame(10, 5000, 0);
    expected = stored[0];
    expected.bestScore[10] = 5000;
    EXPECT_EQ(fileBytes(PLAYER_FILE_NAME).substr(0, RECORD_SIZE), encoded(expected));
}

// "Names" replaced between the sign-in and a write: the record at the
// player's number is someone else's, or missing. The write goes to the
// player's record where the name is found again, or to a new record behind
// the last whole one, and never over another player's record.
TEST(ReplacedFile, NoWriteLandsOnAnotherPlayersRecord) {
    // Bob signed in as record 2 of ann, bob; his record in memory has a best
    // score of 40 on board A and a board of 'b' (stored or not, as the case
    // says). The file then holds what the case says.
    auto bob = [](int16_t number) {
        PlayerRecord record = namedRecord(number, "bob");
        record.bestScore[0] = 40;
        record.savedLetter1 = 'A';
        std::memset(record.savedBoard, 'b', SAVED_BOARD_SIZE);
        return record;
    };
    auto other = [](int16_t number, const char* name) {
        PlayerRecord record = namedRecord(number, name);
        record.bestScore[0] = 700;
        record.boardSaved = 1;
        record.savedLetter1 = 'K';
        std::memset(record.savedBoard, 'o', SAVED_BOARD_SIZE);
        return record;
    };
    enum Access { NEW_PLAYER, STORE, UPDATE };
    struct Case {
        const char* what;
        Access access;
        std::vector<PlayerRecord> file;  // after the replacement
        int16_t number;                  // where bob's record is written
        std::vector<PlayerRecord> after;
        int16_t signedAs = 2;   // bob's number at the sign-in
        std::string tail = "";  // stray bytes after the file's records
    };
    PlayerRecord stored = bob(2);
    stored.boardSaved = 1;
    PlayerRecord bobElsewhere = other(1, "bob");  // a better score of his on A, and his board
    PlayerRecord bobMerged = stored;              // the store keeps the file's better scores
    bobMerged.recordNo = 1;
    bobMerged.bestScore[0] = 700;
    PlayerRecord bobUpdated = bobElsewhere;  // the update raises board A only, in the file's record
    bobUpdated.bestScore[0] = 900;
    PlayerRecord bobAdded = bob(3);  // his scores, no stored board
    bobAdded.bestScore[0] = 900;
    bobAdded.savedLetter1 = 0;
    std::memset(bobAdded.savedBoard, 0, SAVED_BOARD_SIZE);
    PlayerRecord bobAddedAsTwo = bobAdded;
    bobAddedAsTwo.recordNo = 2;
    std::vector<Case> cases = {
        {"new record, its place taken",
         NEW_PLAYER,
         {other(1, "xena"), other(2, "yves")},
         3,
         {other(1, "xena"), other(2, "yves"), namedRecord(3, "bob")}},
        // Written where the lookup ended, it would leave a record of zeros.
        {"new record, the file now shorter",
         NEW_PLAYER,
         {other(1, "xena")},
         2,
         {other(1, "xena"), namedRecord(2, "bob")},
         3},
        {"board store, the name gone",
         STORE,
         {other(1, "xena"), other(2, "yves")},
         3,
         {other(1, "xena"), other(2, "yves"),
          [&] {
              PlayerRecord moved = stored;
              moved.recordNo = 3;
              return moved;
          }()}},
        {"board store, the file too short", STORE, {other(1, "xena")}, 2, {other(1, "xena"), stored}},
        {"board store, the name elsewhere", STORE, {bobElsewhere, other(2, "yves")}, 1, {bobMerged, other(2, "yves")}},
        {"score update, the name gone",
         UPDATE,
         {other(1, "xena"), other(2, "yves")},
         3,
         {other(1, "xena"), other(2, "yves"), bobAdded}},
        {"score update, the name elsewhere",
         UPDATE,
         {bobElsewhere, other(2, "yves")},
         1,
         {bobUpdated, other(2, "yves")}},
        // Shorter than his number: his read finds nothing, not a failure.
        {"score update, the file now shorter", UPDATE, {other(1, "xena")}, 2, {other(1, "xena"), bobAddedAsTwo}},
        {"score update, the file shorter with the name elsewhere", UPDATE, {bobElsewhere}, 1, {bobUpdated}},
        // His record cut short: whole again, written over the stray bytes.
        {"score update, his record cut short",
         UPDATE,
         {other(1, "xena")},
         2,
         {other(1, "xena"), bobAddedAsTwo},
         2,
         std::string(100, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerDir dir;
        fakeReset();
        game.recordNumber = c.signedAs;
        game.currentRecord = c.access == NEW_PLAYER ? namedRecord(c.signedAs, "bob")
                             : c.access == STORE    ? stored
                                                    : bob(2);
        std::string bytes;
        for (const PlayerRecord& record : c.file) bytes += encoded(record);
        writeFileBytes("Names.new", bytes + c.tail);
        ASSERT_EQ(rename("Names.new", PLAYER_FILE_NAME), 0);
        if (c.access == NEW_PLAYER) {
            newPlayerAsGame(c.signedAs);
        } else if (c.access == STORE) {
            storeAsGame();
        } else {
            updateAsGame(0, 900, 0);
        }
        std::string expected;
        for (const PlayerRecord& record : c.after) expected += encoded(record);
        EXPECT_TRUE(fileBytes(PLAYER_FILE_NAME) == expected);
        EXPECT_EQ(game.recordNumber, c.number);
        EXPECT_EQ(game.currentRecord.recordNo, c.number);
    }
}

// The place of a new record was taken since the lookup by the same name:
// that record is the player's, taken as the lookup would have, and written
// over by nothing.
TEST(ReplacedFile, ANewPlayerWhoseNameCameMeanwhileTakesThatRecord) {
    PlayerDir dir;
    fakeReset();
    PlayerRecord theirs = namedRecord(2, "dee");
    theirs.bestScore[4] = 321;
    writeFileBytes(PLAYER_FILE_NAME, encoded(namedRecord(1, "ann")) + encoded(theirs));
    std::string before = fileBytes(PLAYER_FILE_NAME);
    typeName("dee");
    createPlayerRecord(2);
    EXPECT_TRUE(fileBytes(PLAYER_FILE_NAME) == before);
    EXPECT_EQ(game.recordNumber, 2);
    EXPECT_EQ(game.currentRecord.bestScore[4], 321);
}

TEST(PlayerFileFailures, EachWritesItsLinesAndEndsTheProgram) {
    struct Case {
        const char* what;
        std::function<void()> prepare;  // in the fresh directory
        std::function<void()> access;
        std::string lines;
        bool fileKept = true;  // false: the failure comes after the file was written
    };
    auto withRecords = [](int count) {
        return [count] {
            std::vector<const char*> names(static_cast<size_t>(count), "p");
            writeNames(names);
            game.recordNumber = 1;
            game.currentRecord = namedRecord(1, "p");
        };
    };
    // "Names" as a link to target, for player p of record 1.
    auto linkTo = [](const char* target) {
        return [target] {
            ASSERT_EQ(symlink(target, PLAYER_FILE_NAME), 0);
            game.recordNumber = 1;
            game.currentRecord = namedRecord(1, "p");
        };
    };
    auto fifo = [] { ASSERT_EQ(mkfifo(PLAYER_FILE_NAME, 0600), 0); };
    // A real read error: reading this process's memory at address 0.
    auto unreadable = linkTo("/proc/self/mem");
    auto none = [] {};
    auto fault = [](FileOp op, int nth, std::function<void()> access) {
        return [=] {
            injectFileFault(op, nth);
            access();
        };
    };
    // The access with the file limited to bytes: the write crosses the limit.
    auto limited = [](rlim_t bytes, std::function<void()> access) {
        return [=] {
            SizeLimit limit(bytes);
            access();
        };
    };
    auto check = [] { checkAsGame(); };
    auto lookup = [] { lookUpAsGame(); };
    auto newPlayer = [] { newPlayerAsGame(1); };
    // A new player "q" behind the one record of the file.
    auto secondPlayer = [] {
        game.currentRecord = namedRecord(2, "q");
        newPlayerAsGame(2);
    };
    auto store = [] { storeAsGame(); };
    auto update = [] { updateAsGame(0, 500, 3); };
    const std::string noSpace = "\n  Please check disk space.\n";
    const std::string io = "Names: Input/output error\n";
    const std::string missing = "Names: No such file or directory\n";
    const std::string notRegular = "Names: Not a regular file\n";
    const std::string tooLarge = "Names: File too large\n";
    std::vector<Case> cases = {
        // A dangling link: "Names" cannot be opened, nor created anew, at
        // the link's target or in its place.
        {"existence check, create", [] { ASSERT_EQ(symlink("gone/Names", PLAYER_FILE_NAME), 0); }, check,
         "Can't Open or Create file NAMES" + noSpace + "Names: a symbolic link to no file\n"},
        {"existence check, a FIFO", fifo, check, "Can't Open or Create file NAMES" + noSpace + notRegular},
        {"existence check, close", none, fault(FILE_CLOSE, 1, check),
         "can't close Names after reading # of players.\n" + io, false},
        {"lookup, open", none, lookup, "Can't Open file NAMES at check is new player." + noSpace + missing},
        {"lookup, open of a directory", [] { ASSERT_EQ(mkdir(PLAYER_FILE_NAME, 0700), 0); }, lookup,
         "Can't Open file NAMES at check is new player." + noSpace + "Names: Is a directory\n"},
        {"lookup, read", unreadable, lookup,
         "\nAn error prevents reading at new player check,\n please check the the file NAMES.\n" + io},
        {"lookup, close", withRecords(1), fault(FILE_CLOSE, 1, lookup),
         "can't close Names after reading # of players.\n" + io},
        {"new player, open", none, newPlayer, "Can't Open file NAMES to make new player." + noSpace + missing},
        {"new player, open of a device", linkTo("/dev/full"), newPlayer,
         "Can't Open file NAMES to make new player." + noSpace + notRegular},
        {"new player, position", withRecords(1), fault(FILE_SEEK, 1, secondPlayer),
         "Can't position in names at add new name\n" + io},
        {"new player, reading the place", unreadable, newPlayer,
         "Can't add name to file NAMES\n check disk space.\n" + io},
        {"new player, write", withRecords(1), limited(RECORD_SIZE + 100, secondPlayer),
         "Can't add name to file NAMES\n check disk space.\n" + tooLarge},
        {"new player, close", withRecords(1), fault(FILE_CLOSE, 1, secondPlayer),
         "can't close Names after making new name\n" + io, false},
        {"board store, open", none, store, "Can't Open file NAMES to store board." + noSpace + missing},
        {"board store, open of a FIFO", fifo, store, "Can't Open file NAMES to store board." + noSpace + notRegular},
        {"board store, first position", withRecords(1), fault(FILE_SEEK, 1, store),
         "Can't position in names at add new board\n" + io},
        {"board store, second position", withRecords(1), fault(FILE_SEEK, 2, store),
         "Can't position in names at add new board\n" + io},
        {"board store, reading the record", unreadable, store,
         "Can't add new board to file NAMES\n check disk space.\n" + io},
        // A best score of the player's own lies in the 100 bytes that go in.
        {"board store, write", withRecords(2),
         limited(100,
                 [] {
                     game.currentRecord.bestScore[0] = 77;
                     storeAsGame();
                 }),
         "Can't add new board to file NAMES\n check disk space.\n" + tooLarge},
        {"board store, close", withRecords(1), fault(FILE_CLOSE, 1, store),
         "can't close Names after storing board\n" + io, false},
        {"score update, open", none, update,
         "Can't Open file NAMES to update score.\n\n  Please check disk space.\n\n" + missing},
        {"score update, open of a device", linkTo("/dev/null"), update,
         "Can't Open file NAMES to update score.\n\n  Please check disk space.\n\n" + notRegular},
        {"score update, first position", withRecords(1), fault(FILE_SEEK, 1, update),
         "Can't position in names at score update\n" + io},
        {"score update, second position", withRecords(1), fault(FILE_SEEK, 2, update),
         "Can't position in names at score update\n" + io},
        {"score update, read error", withRecords(1), fault(FILE_READ, 1, update),
         "can't read Names at score update.\n\n junk is -1  and sizia is 1740\n\n" + io},
        {"score update, a real read error", unreadable, update,
         "can't read Names at score update.\n\n junk is -1  and sizia is 1740\n\n" + io},
        {"score update, write", withRecords(2),
         limited(RECORD_SIZE + 50,
                 [] {
                     game.recordNumber = 2;
                     game.currentRecord = namedRecord(2, "p");
                     updateAsGame(0, 500, 3);
                 }),
         "can't write score to Names at score update.\n\n" + tooLarge},
        {"score update, close", withRecords(1), fault(FILE_CLOSE, 1, update),
         "can't close Names after making new name\n\n" + io, false},
    };
    for (const Case& c : cases) {
        PlayerDir dir;
        fakeReset();
        c.prepare();
        expectFailure(c.access, c.lines, c.what, c.fileKept);
    }
}

TEST(PlayerFileFailures, ADirectoryThatTakesNoNewFile) {
    PlayerDir dir;
    ASSERT_EQ(chmod(".", 0555), 0);
    // Permission bits do not stop root: the check then runs as nobody.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (runningAsRoot() && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        fakeReset();
        int status = 4;
        try {
            checkAsGame();
        } catch (const ProgramExited& exited) {
            status = exited.status;
        }
        // The reason after the lines tells what to mend.
        bool shown =
            trimmedScreen().find(
                "Can't Open or Create file NAMES\n  Please check disk space.\nNames: Permission denied\n") == 0;
        _exit(status == 1 && shown ? 0 : 5);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(access(PLAYER_FILE_NAME, F_OK), -1);
}

TEST(PlayerFileFailures, TheLockStaysUsableAfterAFailure) {
    PlayerDir dir;
    fakeReset();
    expectFailure([] { lookUpAsGame(); }, "Can't Open file NAMES at check is new player.", "lookup, open");
    typeName("after");
    EXPECT_EQ(signInRecord(), 0);  // would hang on a lock left held
    EXPECT_EQ(game.recordNumber, 1);
}

namespace {

// ---- A failure at every file call ----

enum FileAfter { AS_BEFORE, AS_DONE, EMPTY_FILE };

// What a failure of one call of a flow gives: the fault record the access
// returns (STEP_NONE: the flow carries on as if nothing failed), and the
// file afterwards. Each injected failure reads as an input/output error,
// and a failed read as a count of -1.
struct CallOutcome {
    const char* call;
    FileAccess access;
    FileStep step;
    FileAfter file;
};

// One flow of accesses on the game's record, from its start on a fresh
// directory; run gives the fault record of the access that failed, if one
// did.
struct Flow {
    const char* name;
    std::function<void()> prepare;
    std::function<void(FileFault&)> run;
    std::vector<CallOutcome> calls;  // every file call the flow makes, in order
};

constexpr const char* ACCESS_NAMES[FILE_ACCESSES] = {"existence check", "lookup", "new player", "board store",
                                                     "score update"};
constexpr const char* STEP_NAMES[FILE_STEPS] = {"none", "open", "position", "read", "write", "close", "file full"};

// Runs the flow with its nth file call failing (0: none); the fault record
// it returns.
FileFault runFailing(const Flow& flow, int nth, long* calls) {
    injectAnyFileFault(nth);
    long start = fileCalls();
    FileFault fault = {};
    flow.run(fault);
    injectAnyFileFault(0);
    *calls = fileCalls() - start;
    return fault;
}

// Fails call 1, 2, ... of the flow until no call fails, each time on a fresh
// directory, and checks what each failure gives against the flow's table:
// the fault record, nothing shown, no descriptor left open and no lock left
// held once the access has returned, and the file byte for byte as before,
// or as the whole flow leaves it.
void sweep(const Flow& flow) {
    SCOPED_TRACE(flow.name);
    std::string done;
    {
        PlayerDir dir;
        fakeReset();
        flow.prepare();
        long calls = 0;
        FileFault fault = runFailing(flow, 0, &calls);
        ASSERT_FALSE(failed(fault)) << ACCESS_NAMES[fault.access] << ", " << STEP_NAMES[fault.step];
        ASSERT_EQ(calls, static_cast<long>(flow.calls.size())) << "the flow's calls are not the table's";
        done = namesNow();
    }
    std::string summary;
    for (int nth = 1;; nth++) {
        PlayerDir dir;
        fakeReset();
        flow.prepare();
        const std::string before = namesNow();
        int descriptors = openDescriptors();
        long calls = 0;
        FileFault fault = runFailing(flow, nth, &calls);
        EXPECT_EQ(openDescriptors(), descriptors) << "call " << nth;
        EXPECT_TRUE(locksFree(PLAYER_FILE_NAME)) << "call " << nth;
        EXPECT_EQ(screenText().find_first_not_of(" \n"), std::string::npos) << "call " << nth << ": shown";
        if (calls < nth) {
            EXPECT_EQ(nth, static_cast<int>(flow.calls.size()) + 1);
            EXPECT_FALSE(failed(fault));
            EXPECT_TRUE(namesNow() == done);
            break;
        }
        ASSERT_LE(nth, static_cast<int>(flow.calls.size()));
        const CallOutcome& expected = flow.calls[nth - 1];
        SCOPED_TRACE("call " + std::to_string(nth) + ", " + expected.call);
        EXPECT_EQ(fault.step, expected.step) << STEP_NAMES[fault.step];
        if (expected.step != STEP_NONE) {
            EXPECT_EQ(fault.access, expected.access) << ACCESS_NAMES[fault.access];
            EXPECT_STREQ(fault.reason, "Input/output error");
            if (expected.step == STEP_READ) {
                EXPECT_EQ(fault.readCount, -1);
            }
        }
        const std::string& file = expected.file == AS_DONE ? done : expected.file == AS_BEFORE ? before : "";
        EXPECT_TRUE(namesNow() == file) << "the file is not "
                                        << (expected.file == AS_DONE     ? "as the flow leaves it"
                                            : expected.file == AS_BEFORE ? "as before"
                                                                         : "empty");
        summary += "\n  " + std::to_string(nth) + " " + expected.call + ": " +
                   (expected.step == STEP_NONE ? std::string("carries on")
                                               : std::string("fails at the ") + ACCESS_NAMES[expected.access] + "'s " +
                                                     STEP_NAMES[expected.step]);
    }
    std::printf("%s, %zu calls:%s\n", flow.name, flow.calls.size(), summary.c_str());
}

// Each part of the lock that fails leaves it out, and the flow carries on
// with the others, or unguarded, as when flock itself fails.
const CallOutcome DIRECTORY_LOCK_FAILS = {"lock of the directory", ACCESS_CHECK, STEP_NONE, AS_DONE};
const CallOutcome NAMES_LOCK_FAILS = {"lock of Names", ACCESS_CHECK, STEP_NONE, AS_DONE};

void signInNewPlayer(FileFault& fault) { signInPlayer(game.playerName, game.currentRecord, game.recordNumber, fault); }

}  // namespace

TEST(FaultSweep, ANewPlayerSigningInBehindTwoRecords) {
    sweep({"a new player behind two records",
           [] {
               writeNames({"Ann", "Bob"});
               typeName("Dee");
           },
           signInNewPlayer,
           {
               DIRECTORY_LOCK_FAILS,
               NAMES_LOCK_FAILS,
               {"existence check, open", ACCESS_CHECK, STEP_OPEN, AS_BEFORE},
               {"existence check, close", ACCESS_CHECK, STEP_CLOSE, AS_BEFORE},
               {"lookup, open", ACCESS_LOOKUP, STEP_OPEN, AS_BEFORE},
               // Both records and the end after them in one block.
               {"lookup, read of the records", ACCESS_LOOKUP, STEP_READ, AS_BEFORE},
               {"lookup, close", ACCESS_LOOKUP, STEP_CLOSE, AS_BEFORE},
               {"new record, open", ACCESS_NEW_PLAYER, STEP_OPEN, AS_BEFORE},
               {"new record, position", ACCESS_NEW_PLAYER, STEP_POSITION, AS_BEFORE},
               {"new record, reading its place", ACCESS_NEW_PLAYER, STEP_READ, AS_BEFORE},
               {"new record, position again", ACCESS_NEW_PLAYER, STEP_POSITION, AS_BEFORE},
               {"new record, write", ACCESS_NEW_PLAYER, STEP_WRITE, AS_BEFORE},
               {"new record, close", ACCESS_NEW_PLAYER, STEP_CLOSE, AS_DONE},
           }});
}

// The lookup's reads are a block each: the second block's fails as the
// first's does.
TEST(FaultSweep, ANewPlayerSigningInBehindMoreThanABlock) {
    sweep({"a new player behind more than a block",
           [] {
               std::vector<std::string> names;
               for (int n = 1; n <= PLAYER_FILE_BLOCK_SIZE / RECORD_SIZE + 5; n++)
                   names.push_back("p" + std::to_string(n));
               std::vector<const char*> pointers;
               for (const std::string& name : names) pointers.push_back(name.c_str());
               writeNames(pointers);
               typeName("Dee");
           },
           signInNewPlayer,
           {
               DIRECTORY_LOCK_FAILS,
               NAMES_LOCK_FAILS,
               {"existence check, open", ACCESS_CHECK, STEP_OPEN, AS_BEFORE},
               {"existence check, close", ACCESS_CHECK, STEP_CLOSE, AS_BEFORE},
               {"lookup, open", ACCESS_LOOKUP, STEP_OPEN, AS_BEFORE},
               {"lookup, read of the first block", ACCESS_LOOKUP, STEP_READ, AS_BEFORE},
               {"lookup, read of the second block and the end", ACCESS_LOOKUP, STEP_READ, AS_BEFORE},
               {"lookup, close", ACCESS_LOOKUP, STEP_CLOSE, AS_BEFORE},
               {"new record, open", ACCESS_NEW_PLAYER, STEP_OPEN, AS_BEFORE},
               {"new record, position", ACCESS_NEW_PLAYER, STEP_POSITION, AS_BEFORE},
               {"new record, reading its place", ACCESS_NEW_PLAYER, STEP_READ, AS_BEFORE},
               {"new record, position again", ACCESS_NEW_PLAYER, STEP_POSITION, AS_BEFORE},
               {"new record, write", ACCESS_NEW_PLAYER, STEP_WRITE, AS_BEFORE},
               {"new record, close", ACCESS_NEW_PLAYER, STEP_CLOSE, AS_DONE},
           }});
}

TEST(FaultSweep, TheFirstPlayerSigningInWhereThereIsNoFile) {
    sweep({"the first player, no file",
           [] { typeName("Dee"); },
           signInNewPlayer,
           {
               DIRECTORY_LOCK_FAILS,
               // Failed for another reason than a missing file, the open is
               // followed by the create, which finds none and makes it.
               {"existence check, open", ACCESS_CHECK, STEP_NONE, AS_DONE},
               {"existence check, create", ACCESS_CHECK, STEP_OPEN, AS_BEFORE},
               {"existence check, close", ACCESS_CHECK, STEP_CLOSE, EMPTY_FILE},
               // Made just now, the file is locked by the next access.
               {"new record, lock of Names", ACCESS_NEW_PLAYER, STEP_NONE, AS_DONE},
               {"new record, open", ACCESS_NEW_PLAYER, STEP_OPEN, EMPTY_FILE},
               {"new record, position", ACCESS_NEW_PLAYER, STEP_POSITION, EMPTY_FILE},
               {"new record, reading its place", ACCESS_NEW_PLAYER, STEP_READ, EMPTY_FILE},
               {"new record, position again", ACCESS_NEW_PLAYER, STEP_POSITION, EMPTY_FILE},
               {"new record, write", ACCESS_NEW_PLAYER, STEP_WRITE, EMPTY_FILE},
               {"new record, close", ACCESS_NEW_PLAYER, STEP_CLOSE, AS_DONE},
           }});
}

TEST(FaultSweep, TheBoardStoreOfRecordTwoOfThree) {
    sweep({"the board store",
           [] {
               writeNames({"Ann", "Bob", "Cy"});
               game.recordNumber = 2;
               game.currentRecord = namedRecord(2, "Bob");
               game.currentRecord.boardSaved = 1;
               game.currentRecord.savedLetter1 = 'C';
               std::memset(game.currentRecord.savedBoard, 'c', SAVED_BOARD_SIZE);
           },
           [](FileFault& fault) { storeBoard(game.currentRecord, game.recordNumber, fault); },
           {
               DIRECTORY_LOCK_FAILS,
               NAMES_LOCK_FAILS,
               {"open", ACCESS_BOARD_STORE, STEP_OPEN, AS_BEFORE},
               {"position", ACCESS_BOARD_STORE, STEP_POSITION, AS_BEFORE},
               {"reading the record", ACCESS_BOARD_STORE, STEP_READ, AS_BEFORE},
               {"position again", ACCESS_BOARD_STORE, STEP_POSITION, AS_BEFORE},
               {"write", ACCESS_BOARD_STORE, STEP_WRITE, AS_BEFORE},
               {"close", ACCESS_BOARD_STORE, STEP_CLOSE, AS_DONE},
           }});
}

TEST(FaultSweep, TheScoreUpdateOfRecordThreeOfThree) {
    sweep({"the score update",
           [] {
               writeNames({"Ann", "Bob", "Cy"});
               game.recordNumber = 3;
               game.currentRecord = namedRecord(3, "Cy");
           },
           [](FileFault& fault) { updateScores(2, 150, 4, game.currentRecord, game.recordNumber, fault); },
           {
               DIRECTORY_LOCK_FAILS,
               NAMES_LOCK_FAILS,
               {"open", ACCESS_SCORE_UPDATE, STEP_OPEN, AS_BEFORE},
               {"position", ACCESS_SCORE_UPDATE, STEP_POSITION, AS_BEFORE},
               {"read", ACCESS_SCORE_UPDATE, STEP_READ, AS_BEFORE},
               {"position again", ACCESS_SCORE_UPDATE, STEP_POSITION, AS_BEFORE},
               {"write", ACCESS_SCORE_UPDATE, STEP_WRITE, AS_BEFORE},
               {"close", ACCESS_SCORE_UPDATE, STEP_CLOSE, AS_DONE},
           }});
}

TEST(Concurrency, TwoProgramsSigningInNewPlayersNeverShareARecord) {
    PlayerDir dir;
    constexpr int PLAYERS_EACH = 40;
    pid_t children[2];
    for (int p = 0; p < 2; p++) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int status = 0;
            try {
                fakeReset();
                for (int i = 0; i < PLAYERS_EACH; i++) {
                    char name[NAME_SIZE];
                    std::snprintf(name, sizeof name, "p%d-%d", p, i);
                    typeName(name);
                    if (signInRecord() != 0) status = 3;
                }
            } catch (...) {
                status = 2;
            }
            _exit(status);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string bytes = fileBytes(PLAYER_FILE_NAME);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * PLAYERS_EACH * RECORD_SIZE));
    std::set<std::string> names;
    for (int k = 1; k <= 2 * PLAYERS_EACH; k++) {
        PlayerRecord record = recordInFile(k);
        EXPECT_EQ(record.recordNo, k);
        names.insert(reinterpret_cast<char*>(record.name));
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(2 * PLAYERS_EACH));
}

// Where the directory cannot be opened for reading, the lock is the file's
// own: two programs signing in new players at once still never share a
// record, whether the file is there at the start or the first sign-in
// makes it. Under a root test the programs run as nobody, as root reads
// any directory.
TEST(Concurrency, InADirectoryThatCannotBeReadTwoProgramsNeverShareARecord) {
    constexpr int PLAYERS_EACH = 60;
    for (bool fileAtStart : {false, true}) {
        SCOPED_TRACE(fileAtStart ? "the file there at the start" : "no file at the start");
        PlayerDir dir;
        if (fileAtStart) {
            writeFileBytes(PLAYER_FILE_NAME, "");
            ASSERT_TRUE(!runningAsRoot() || chown(PLAYER_FILE_NAME, 65534, 65534) == 0);
        }
        ASSERT_TRUE(!runningAsRoot() || chown(".", 65534, 65534) == 0);
        ASSERT_EQ(chmod(".", 0311), 0);
        pid_t children[2];
        for (int p = 0; p < 2; p++) {
            children[p] = fork();
            ASSERT_GE(children[p], 0);
            if (children[p] == 0) {
                if (runningAsRoot() && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
                if (opendir(".") != nullptr) _exit(5);  // the directory must be unreadable
                int status = 0;
                try {
                    fakeReset();
                    for (int i = 0; i < PLAYERS_EACH; i++) {
                        char name[NAME_SIZE];
                        std::snprintf(name, sizeof name, "p%d-%d", p, i);
                        typeName(name);
                        if (signInRecord()) status = 3;
                    }
                } catch (...) {
                    status = 2;
                }
                _exit(status);
            }
        }
        for (pid_t child : children) {
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::string bytes = fileBytes(PLAYER_FILE_NAME);
        EXPECT_EQ(bytes.size(), static_cast<size_t>(2 * PLAYERS_EACH * RECORD_SIZE));
        std::set<std::string> names;
        for (size_t k = 1; k * RECORD_SIZE <= bytes.size(); k++) {
            PlayerRecord record = decoded(bytes, (k - 1) * RECORD_SIZE);
            EXPECT_EQ(record.recordNo, static_cast<int>(k));
            names.insert(reinterpret_cast<char*>(record.name));
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(2 * PLAYERS_EACH)) << "records lost";
    }
}

TEST(Concurrency, ABoardStoreKeepsScoresAnotherProgramRaised) {
    PlayerDir dir;
    fakeReset();
    writeNames({"ann", "bob"});
    typeName("bob");
    ASSERT_EQ(lookUpAsGame(), 1);
    // Another program of bob's finishes a game on board B meanwhile.
    pid_t child = fork();
    if (child == 0) {
        fakeReset();
        game.recordNumber = 2;
        game.currentRecord = namedRecord(2, "bob");
        try {
            updateAsGame(1, 700, 4);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    game.currentRecord.boardSaved = 1;
    game.currentRecord.savedLetter1 = 'B';
    std::memset(game.currentRecord.savedBoard, 's', SAVED_BOARD_SIZE);
    storeAsGame();
    PlayerRecord record = recordInFile(2);
    EXPECT_EQ(record.bestScore[1], 700);
    EXPECT_EQ(record.mostGhosts[1], 4);
    EXPECT_EQ(record.boardSaved, 1);
    EXPECT_EQ(record.savedBoard[SAVED_BOARD_SIZE - 1], 's');
    EXPECT_EQ(encoded(recordInFile(1)), encoded(namedRecord(1, "ann")));
}
