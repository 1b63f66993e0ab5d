// Sign-in: the welcome and the instructions offer with its seed count, the
// name entry and its confirmation, and the three endings (new player,
// returning player, stored board).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "players/signin.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"

namespace {

// Polls the welcome and the offer discard before they count.
constexpr long DRAINED = 30;

// The program as it starts: the name buffer holds spaces.
void startUp() {
    fakeReset();
    initGame();
}

// Runs sign-in until the script ends (at the BOARD CHOICES screen or a setup
// prompt).
void signInUntilScriptEnds() {
    try {
        signIn();
        FAIL() << "signIn returned";
    } catch (const ScriptEnded&) {}
}

// The seed count of an offer answered after the given script.
uint16_t countedSeed(long idleBefore, const std::string& keys, long idleAfter, const std::string& answer) {
    fakeReset();
    fakeIdle(DRAINED + idleBefore);
    fakeType(keys);
    fakeIdle(idleAfter);
    fakeType(answer);
    showWelcome();
    askInstructions();
    return seedCount;
}

void writeRecords(const PlayerRecord* records, int count) {
    std::string bytes;
    for (int i = 0; i < count; i++) bytes += encoded(records[i]);
    writeFileBytes(PLAYER_FILE_NAME, bytes);
}

bool screenShows(const std::string& text) { return screenText().find(text) != std::string::npos; }

}  // namespace

TEST(Welcome, ShowsTheTitleAndTheOfferAndResetsTheTimer) {
    fakeReset();
    game.timerSetting = 1234;
    fakeIdle(DRAINED);
    try {
        showWelcome();
        askInstructions();
    } catch (const ScriptEnded&) {}
    EXPECT_EQ(game.timerSetting, 500);
    EXPECT_EQ(screenRow(0).substr(0, 48), std::string(29, ' ') + "Welcome to Keyhaunt");
    EXPECT_EQ(screenRow(4).substr(0, 54), std::string(25, ' ') + "Would you like instructions ?");
    EXPECT_EQ(screenRow(7).substr(0, 44), std::string(35, ' ') + "Y or N : ");
    for (int row : {1, 2, 3, 5, 6}) EXPECT_EQ(screenRow(row), std::string(80, ' ')) << row;
}

TEST(Welcome, TheOfferTakesYOrNAndCountsEveryOtherPoll) {
    struct Case {
        const char* answer;
        int16_t wants;
    } cases[] = {{"Y", 1}, {"y", 1}, {"N", 0}, {"n", 0}};
    for (const Case& c : cases) {
        fakeReset();
        fakeIdle(DRAINED);
        fakeType(std::string("x1\r") + c.answer);
        showWelcome();
        askInstructions();
        readClock();  // sends what the console holds
        EXPECT_EQ(wantsInstructions, c.wants) << c.answer;
        EXPECT_NE(fakeWritten().find(std::string("Y or N : ") + c.answer), std::string::npos) << c.answer;
    }
    uint16_t base = countedSeed(0, "", 0, "n");
    EXPECT_EQ(countedSeed(50, "", 0, "n"), base + 50);
    EXPECT_EQ(countedSeed(50, "q", 5, "N"), base + 56);  // a key that is no answer counts as a poll
    EXPECT_EQ(countedSeed(50, "q7", 5, "N"), base + 57);
    // The generator is seeded with the count, from the words it had.
    countedSeed(100, "", 0, "y");
    RandomState seeded = rngState;
    rngState = RandomState{0x7FED, 0x7F79};
    seedRandom(static_cast<uint16_t>(base + 100));
    EXPECT_EQ(seeded.first, rngState.first);
    EXPECT_EQ(seeded.second, rngState.second);
}

TEST(Welcome, TheSeedCountWrapsAfter65530) {
    uint16_t base = countedSeed(0, "", 0, "n");
    EXPECT_EQ(countedSeed(65530 - base, "", 0, "n"), 65530);
    EXPECT_EQ(countedSeed(65531 - base, "", 0, "n"), 0);
    EXPECT_EQ(countedSeed(65531 + 3 - base, "", 0, "n"), 3);
}

int readsMade = 0;
void countReads(int) { readsMade++; }

// The offer waits in one read however long the player hesitates, and the
// count is the slices of POLL_SLICE_MICROS that passed, as a poll a slice
// would have counted them.
TEST(Welcome, TheSeedCountIsTheHesitationInSlicesWithNoWakeUpMeanwhile) {
    struct Case {
        long long firstMicros;
        const char* between;  // keys that are no answer
        long long secondMicros;
        const char* answer;
        uint16_t seed;
    };
    const Case cases[] = {
        {5, "", 0, "n", 0},
        {10, "", 0, "n", 1},
        {1999, "", 0, "Y", 199},
        {1000, "q", 1005, "y", 201},       // the other key counts as its poll
        {1000, "\x1b[A", 1000, "n", 202},  // a cursor key: its 0 and its scan code
        {655300, "", 0, "N", 65530},
        {655310, "", 0, "n", 0},  // 65531 slices: wrapped
        {655340, "", 0, "n", 3},
        {36000LL * 1000000, "", 0, "n", 54515},  // ten hours: 3600000000 slices
        {600000, "q", 55320, "n", (60000 + 1 + 5532) % 65531},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstMicros << " " << c.answer);
        fakeReset();
        fakeWait(c.firstMicros);
        fakeType(c.between);
        fakeWait(c.secondMicros);
        fakeType(c.answer);
        readsMade = 0;
        fakeReadHook = countReads;
        showWelcome();
        askInstructions();
        fakeReadHook = nullptr;
        EXPECT_EQ(seedCount, c.seed);
        EXPECT_LE(readsMade, 2 * 10 + 3) << "two drains of ten looks, and a wait for each key typed";
    }
}

TEST(NameEntry, AcceptsTheKeysOfEachPosition) {
    std::string full(29, 'a');
    struct Case {
        std::string typed;
        std::string name;
    } cases[] = {
        {" \r~\x01"
         "Ann\r",
         "Ann"},             // space, Return, ~ and controls cannot start a name
        {"A~ b\r", "A~ b"},  // ~ and space can follow
        {"Ab\x08"
         "c\x7f"
         "d\r",
         "Abcd"},                // no editing: Backspace is ignored
        {"x\xc3\xa9y\r", "xy"},  // codes above 126 are ignored
        {"\x1b[Ab\r", "Hb"},     // a cursor key arrives as 0 and its scan code
        {full + "Z", full},      // the key after 29 ends the name
        {"{}\r", "{}"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        startUp();
        fakeIdle(DRAINED);
        fakeType("n" + c.typed + "y");
        signInUntilScriptEnds();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(game.playerName)), c.name) << c.typed;
        EXPECT_NE(fakeWritten().find(" :" + c.name + "\r\n"), std::string::npos) << c.typed;
        EXPECT_TRUE(screenShows("BOARD CHOICES")) << c.typed;
        // The first name after start-up goes in with its NUL and spaces.
        std::string bytes = fileBytes(PLAYER_FILE_NAME);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(RECORD_SIZE));
        std::string expected = c.name + '\0' + std::string(NAME_SIZE - c.name.size() - 1, ' ');
        EXPECT_EQ(bytes.substr(2, NAME_SIZE), expected) << c.typed;
    }
}

TEST(NameEntry, ShowsThePromptAndTheConfirmation) {
    TempDir dir;
    startUp();
    fakeIdle(DRAINED);
    fakeType("nBob\r");
    try {
        signIn();
    } catch (const ScriptEnded&) {}
    EXPECT_EQ(screenRow(4).substr(0, 4), "Bob ");
    EXPECT_EQ(screenRow(7).substr(0, 32), "Is that correct ?  [ Y or N ] : ");
    std::string written = fakeWritten();
    EXPECT_NE(written.find("\r\n\r\n\r\n What is your name ?\r\n     < up to 29 characters and Return>\r\n :Bob\r\n"),
              std::string::npos);
}

TEST(NameEntry, NoAsksAgainWithAnEmptyBuffer) {
    TempDir dir;
    startUp();
    fakeIdle(DRAINED);
    fakeType("nBob\rx?n");  // x and ? are ignored unseen
    fakeIdle(5);
    fakeType("Ann\ry");
    long long before = fakeSleptMicros();
    signInUntilScriptEnds();
    EXPECT_GE(fakeSleptMicros() - before, 6800000LL);  // the pause after N
    EXPECT_STREQ(reinterpret_cast<char*>(game.playerName), "Ann");
    EXPECT_NE(fakeWritten().find("[ Y or N ] : \r\nn"), std::string::npos);
    // A name typed after a rejection goes in followed by zeros.
    std::string bytes = fileBytes(PLAYER_FILE_NAME);
    ASSERT_GE(bytes.size(), static_cast<size_t>(RECORD_SIZE));
    PlayerRecord record = decoded(bytes, bytes.size() - RECORD_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.name), NAME_SIZE), "Ann" + std::string(27, '\0'));
}

TEST(ReturningPlayer, TakesTheStoredBoard) {
    TempDir dir;
    PlayerRecord records[2] = {namedRecord(1, "ann"), namedRecord(2, "bob")};
    PlayerRecord& bob = records[1];
    bob.boardSaved = 1;
    bob.savedLetter1 = 'A';
    bob.savedLetter2 = 0;
    bob.bestScore[0] = 321;
    for (int i = 0; i < SAVED_BOARD_SIZE; i++) bob.savedBoard[i] = static_cast<unsigned char>("asdfjkl; "[i % 9]);
    // A damaged stored board: bytes the console would not draw as a cell.
    const unsigned char damaged[] = {7, 10, 13, 0, 2, 200, 176};
    for (int i = 0; i < 7; i++) bob.savedBoard[100 + i] = damaged[i];
    writeRecords(records, 2);
    std::string before = fileBytes(PLAYER_FILE_NAME);

    startUp();
    fillPlayfield();
    game.boardLetter1 = 'K';
    game.boardLetter2 = '+';
    fakeIdle(DRAINED);
    fakeType("nbob\ryqy");
    fakeIdle(20);
    signInUntilScriptEnds();
    EXPECT_TRUE(screenShows("How many points would you like to try to get ?"));
    EXPECT_NE(
        fakeWritten().find("bob\r\n\r\n  Would you like to use the A   Board I have stored ?\r\n       Y or N\r\ny"),
        std::string::npos);
    EXPECT_EQ(game.recordNumber, 2);
    EXPECT_EQ(game.currentRecord.bestScore[0], 321);
    EXPECT_EQ(game.boardLetter1, 'A');
    EXPECT_EQ(game.boardLetter2, 0);
    for (int col = 0; col <= 79; col++) {
        for (int row = 0; row <= 22; row++) {
            unsigned char cell = playfield[col][row];
            if (col == 0 || col == 79 || row == 0 || row == 22) {
                ASSERT_EQ(cell, WALL_GLYPH);
                continue;
            }
            unsigned char stored = bob.savedBoard[(col - 1) * 21 + (row - 1)];
            unsigned char expected = stored == 7 || stored == 10 || stored == 13 ? WALL_GLYPH : stored;
            ASSERT_EQ(cell, expected) << row << "," << col;
        }
    }
    EXPECT_EQ(fileBytes(PLAYER_FILE_NAME), before);  // a returning player changes nothing in the file
}

TEST(ReturningPlayer, DecliningOrHavingNoBoardLeadsToTheBoardChoices) {
    struct Case {
        int16_t boardSaved;
        const char* answer;
        bool asked;
    } cases[] = {{1, "n", true}, {1, "N", true}, {0, "", false}};
    for (const Case& c : cases) {
        TempDir dir;
        PlayerRecord records[1] = {namedRecord(1, "bob")};
        records[0].boardSaved = c.boardSaved;
        records[0].savedLetter1 = '+';
        records[0].savedLetter2 = 'C';
        writeRecords(records, 1);
        startUp();
        fakeIdle(DRAINED);
        fakeType(std::string("nbob\ry") + c.answer);
        signInUntilScriptEnds();
        EXPECT_TRUE(screenShows("BOARD CHOICES")) << c.answer;
        EXPECT_EQ(fakeWritten().find("Would you like to use the + C Board") != std::string::npos, c.asked);
        EXPECT_EQ(game.recordNumber, 1);
        EXPECT_EQ(fileBytes(PLAYER_FILE_NAME).size(), static_cast<size_t>(RECORD_SIZE));
    }
}
