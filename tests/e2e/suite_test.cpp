// The whole program as people play it, screen by screen, in a pseudo-terminal
// under a clock ten times faster (libfaketime), so that the pauses of about
// 6.9 s take a tenth of that: the manual at sign-in, a rejected name, a stored
// board, a streak to SAFE, the pause menu and its Timer, the results and the
// high score in "Names", a replay, a second sign-in that takes the stored
// board; and a returning player who declines it and adds characters.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 10000;
constexpr size_t RECORD_SIZE = layout::RECORD;
constexpr char CTRL_A = '\x01';

// Steps of keys typed and the screen that should follow each.
#define STEPS(run, ...) ASSERT_EQ(ptyDialogue(run, {__VA_ARGS__}, WAIT_MILLIS), "")

#define EXPECT_AT(run, row, col, text)                                                                                 \
    EXPECT_TRUE(ptyTextAt(run, row, col, text)) << "expected at " << (row) << "," << (col) << ": '" << (text) << "'\n" \
                                                << numbered(run)

// Starts the program under the faster clock, or skips the test.
#define START_FAST(run, dir)                                                                                \
    std::string library_ = ptyFaketimeLibrary();                                                            \
    if (library_.empty()) GTEST_SKIP() << "libfaketime is not installed: run scripts/install-test-deps.sh"; \
    PtyOptions how_;                                                                                        \
    how_.workDir = dir.path;                                                                                \
    how_.env = ptyFasterClockEnv(library_, 10);                                                             \
    PtyRun* run = ptyLaunch(how_)

// The screen with each row's number, for failure messages.
std::string numbered(PtyRun* run) {
    std::string text;
    for (int row = 0; row < 25; ++row)
        text += (row < 10 ? " " : "") + std::to_string(row) + "|" + ptyRow(run, row) + "\n";
    return text;
}

// The board's interior as shown, in the stored layout (column by column,
// cp437 codes); the player's cell, whose character is hidden, as '?'.
std::string shownBoard(PtyRun* run) {
    std::string cells;
    for (int col = 1; col <= 78; ++col) {
        for (int row = 1; row <= 21; ++row) {
            unsigned ch = ptyChar(run, row, col);
            cells += ch == PTY_WALL_GLYPH ? '\xb0' : ch == PTY_PLAYER_GLYPH ? '?' : static_cast<char>(ch);
        }
    }
    return cells;
}

// The stored board with the player's start cell (10, 38) hidden.
std::string storedBoard(const std::string& record) {
    std::string cells = readRecord(record).savedBoard;
    cells[layout::boardCell(10, 38)] = '?';
    return cells;
}

// The status line shows the player SAFE (not blinking) or in WARNING (blinking).
bool showsSafe(PtyRun* run) { return ptyTextAt(run, 23, 29, "  SAFE   ") && !ptyBlinks(run, 23, 31); }
bool showsWarning(PtyRun* run) { return ptyTextAt(run, 23, 29, " WARNING ") && ptyBlinks(run, 23, 31); }

// After the pause menu the game is drawn again as it stood.
bool showsGameAgain(PtyRun* run, int row, int col, long score, bool safe) {
    return ptyChar(run, row, col) == PTY_PLAYER_GLYPH && ptyScore(run) == score &&
           (safe ? showsSafe(run) : showsWarning(run)) && ptyChar(run, 22, 79) == PTY_WALL_GLYPH;
}

// A record as sign-in makes it, for a player file prepared by a test.
StoredRecord newRecord(int16_t number, const std::string& name) {
    StoredRecord record;
    record.recordNo = number;
    record.name = nameField(name);
    return record;
}

// The first lines of a section of the manual, as the pager shows them.
std::string manualLine(int section, int line) {
    std::string manual = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/KEYHAUNT.MAN");
    size_t at = 0;
    for (int s = 1; s < section; ++s) at = manual.find('\0', at) + 1;
    for (int l = 0; l < line; ++l) at = manual.find('\n', at) + 1;
    std::string text = manual.substr(at, manual.find('\n', at) - at);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

TEST(Suite, AnEveningOfPlay) {
    ScratchDir dir;
    std::string manual = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/KEYHAUNT.MAN");
    ASSERT_FALSE(manual.empty());
    writeFileBytes(dir.path + "/KEYHAUNT.MAN", manual);
    START_FAST(run, dir);

    // Welcome and the instructions offer.
    ASSERT_TRUE(ptyWaitFor(run, "Y or N : ", WAIT_MILLIS)) << ptyScreen(run);
    EXPECT_AT(run, 0, 29, "Welcome to Keyhaunt");
    EXPECT_AT(run, 4, 25, "Would you like instructions ?");
    EXPECT_AT(run, 7, 35, "Y or N : ");

    // The manual: item 1, a page of 23 lines, the next page, back, E.
    STEPS(run, {"Y", "[ select 1 to 9   or  E  to Exit ] : "});
    EXPECT_AT(run, 0, 15, "Instruction Texts");
    const char* items[] = {"1 :  The Philosophy of Keyhaunt",
                           "2 :  Typing Posture",
                           "3 :  Step by Step Instructions",
                           "4 :  Which Finger ( a keyboard map )",
                           "5 :  Board Selection",
                           "6 :  Scoring",
                           "7 :  Player Movement",
                           "8 :  Ghost Movement",
                           "9 :  User supported software"};
    for (int i = 0; i < 9; ++i) EXPECT_AT(run, 4 + 2 * i, 0, items[i]);
    EXPECT_AT(run, 22, 0, "[ select 1 to 9   or  E  to Exit ] : ");
    STEPS(run, {"1", "[ Space for next page. or E to Exit ]:"});
    for (int line = 0; line < 23; ++line) EXPECT_AT(run, line, 0, manualLine(1, line)) << "line " << line;
    EXPECT_AT(run, 23, 0, "[ Space for next page. or E to Exit ]:");
    STEPS(run, {" ", "[ Any key to return to Menu ] : "});
    EXPECT_AT(run, 0, 0, manualLine(1, 23));
    STEPS(run, {"x", "[ select 1 to 9   or  E  to Exit ] : "}, {"E", "What is your name ?"});
    EXPECT_AT(run, 3, 0, " What is your name ?");
    EXPECT_AT(run, 4, 0, "     < up to 29 characters and Return>");

    // A name rejected, then the right one.
    STEPS(run, {"Anne\r", "Is that correct ?  [ Y or N ] : "});
    EXPECT_AT(run, 4, 0, "Anne ");
    EXPECT_AT(run, 7, 0, "Is that correct ?  [ Y or N ] : ");
    STEPS(run, {"n", "What is your name ?"});
    EXPECT_EQ(ptyScreen(run).find("Anne"), std::string::npos) << ptyScreen(run);
    STEPS(run, {"Ann\r", "Is that correct ?"}, {"y", "BOARD CHOICES"});

    // Board B, stored.
    EXPECT_AT(run, 3, 8, "BOARD CHOICES ");
    EXPECT_AT(run, 6, 0, "   A     the lower case home keys & space");
    EXPECT_AT(run, 7, 0, "   B     add UPPER case home");
    EXPECT_AT(run, 16, 0, "   K     the full ASCII set of characters");
    EXPECT_AT(run, 17, 0, "   +     with any of the above that set + a few");
    EXPECT_AT(run, 20, 0, "[ enter 1 character and return or 2 characters ]");
    ptyType(run, "b");  // lower case is no board letter
    STEPS(run, {"B", "B  OK"}, {"\r", "Watch me make the board"});
    ASSERT_TRUE(ptyWaitFor(run, "Would you like me to save the new Board ?", WAIT_MILLIS)) << ptyScreen(run);
    EXPECT_AT(run, 4, 0, "  Would you like me to save the new Board ?");
    EXPECT_AT(run, 7, 0, "           Y or N");
    STEPS(run, {"y", "How many points would you like to try to get ?"});

    // The objective: 100 is refused after its question, 5000 taken.
    EXPECT_AT(run, 3, 0, "   How many points would you like to try to get ?");
    EXPECT_AT(run, 7, 0, "  Enter a number greater than 100");
    EXPECT_AT(run, 8, 0, "                  and less that 1000000 .");
    STEPS(run, {"100\r", "Is that correct ? [ Y or N ] : "});
    ptyType(run, "y");
    ASSERT_TRUE(ptyWaitUntil(
        run,
        [&] {
            std::string screen = ptyScreen(run);
            return screen.find("How many points") != std::string::npos &&
                   screen.find("Is that correct") == std::string::npos;
        },
        WAIT_MILLIS))
        << "the prompt again, cleared:\n"
        << ptyScreen(run);
    STEPS(run, {"5000\r", "Is that correct ?"});
    // The value two rows above the question (the typed line's own echo is the
    // terminal's, and missing when the line came before the prompt had it).
    int question = 0, questionCol = 0;
    ASSERT_TRUE(ptyFind(run, "  Is that correct ? [ Y or N ] : ", &question, &questionCol));
    EXPECT_AT(run, question - 2, 0, "  5000 ");
    STEPS(run, {"y", "Please enter a Control character."});
    // ^S is refused with a pause, ^A taken.
    STEPS(run, {"\x13", "^S is not allowed in this version,"},
          {std::string(1, CTRL_A), "OK ^A will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});

    // The game starts on the stored board.
    ptyType(run, "g");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    std::string record = fileBytes(dir.path + "/Names");
    ASSERT_EQ(record.size(), static_cast<size_t>(RECORD_SIZE));
    EXPECT_EQ(shownBoard(run), storedBoard(record));
    const std::string setB = " :;ADFJKLSadfjkls";
    for (char cell : shownBoard(run)) EXPECT_NE(setB.find(cell == '?' ? 'a' : cell), std::string::npos) << cell;

    // A streak of five correct moves makes the player SAFE.
    int streak = 0;
    long score = 0;
    for (int moves = 0; moves < 40 && streak < 5; ++moves) {
        PtyMove move;
        ASSERT_TRUE(ptyMove(run, &move)) << ptyScreen(run);
        streak = move.ghostMet ? 0 : streak + 1;
        if (!move.ghostMet) {
            EXPECT_EQ(move.scoreAfter, move.scoreBefore + 1);
        }
        score = move.scoreAfter;
        if (streak < 5) {
            EXPECT_TRUE(showsWarning(run)) << ptyRow(run, 23);
        }
    }
    ASSERT_EQ(streak, 5);
    EXPECT_TRUE(ptyWaitUntil(
        run, [&] { return showsSafe(run); }, WAIT_MILLIS))
        << ptyRow(run, 23);
    int row = 0, col = 0;
    ASSERT_TRUE(ptyFindPlayer(run, &row, &col));

    // The pause menu: the Timer to 250, shown the next time, then the end.
    STEPS(run, {std::string(1, CTRL_A), "P resume Play"}, {"s", "enter a number 0 to 10000"});
    EXPECT_AT(run, 3, 0, "  The Timer is now set at 500 .");
    EXPECT_AT(run, 4, 0, "   a lower setting allows the ghosts to move faster.");
    ptyType(run, "250\r");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return showsGameAgain(run, row, col, score, true); }, WAIT_MILLIS))
        << ptyScreen(run);
    STEPS(run, {std::string(1, CTRL_A), "P resume Play"}, {"S", "The Timer is now set at 250 ."});
    ptyType(run, "250\r");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyChar(run, 22, 79) == PTY_WALL_GLYPH; }, WAIT_MILLIS));
    STEPS(run, {std::string(1, CTRL_A), "P resume Play"}, {"e", "Do you wish to"});

    // The results, and the best score for board B in the record.
    EXPECT_AT(run, 0, 0, " Congradulations Ann");
    score = ptyNumberAfter(run, " You earned ");
    long ghosts = ptyNumberAfter(run, "  And killed ");
    EXPECT_GE(score, 5);
    EXPECT_AT(run, 1, 0, " You earned " + std::to_string(score) + " Points and");
    EXPECT_AT(run, 2, 0, "  And killed " + std::to_string(ghosts) + " Ghosts !");
    EXPECT_AT(run, 5, 0, " Do you wish to");
    record = fileBytes(dir.path + "/Names");
    ASSERT_EQ(record.size(), RECORD_SIZE);
    StoredRecord fields = readRecord(record);
    EXPECT_EQ(fields.recordNo, 1);
    EXPECT_EQ(fields.name, nameField("Ann")) << "a name after a rejection";
    EXPECT_EQ(fields.bestScore[1], score);
    EXPECT_EQ(fields.mostGhosts[1], ghosts);
    for (int letter = 0; letter < layout::LETTERS; ++letter) {
        if (letter == 1) continue;
        EXPECT_EQ(fields.bestScore[letter], 0) << letter;
        EXPECT_EQ(fields.mostGhosts[letter], 0) << letter;
    }
    EXPECT_EQ(fields.boardSaved, 1);
    EXPECT_EQ(fields.savedLetter1, 'B');
    EXPECT_EQ(fields.savedLetter2, '\0');

    // P: a new objective and a new game on the same board, ended at once.
    STEPS(run, {"p", "How many points would you like to try to get ?"}, {"102\r", "Is that correct ?"});
    ptyType(run, "y");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    EXPECT_EQ(shownBoard(run), storedBoard(record));
    STEPS(run, {std::string(1, CTRL_A), "P resume Play"}, {"E", "Do you wish to"});
    EXPECT_AT(run, 1, 0, " You earned 0 Points and");
    EXPECT_AT(run, 5, 0, "Your high score in this level was " + std::to_string(score) + ".");
    EXPECT_AT(run, 6, 0, " Do you wish to");
    EXPECT_EQ(fileBytes(dir.path + "/Names"), record);

    // S: the same name again finds the record and its stored board.
    STEPS(run, {"s", "Y or N : "});
    EXPECT_AT(run, 0, 29, "Welcome to Keyhaunt");
    STEPS(run, {"n", "What is your name ?"}, {"Ann\r", "Is that correct ?"}, {"Y", "Board I have stored ?"});
    EXPECT_AT(run, 12, 0, "Ann ");
    // The missing second letter is the character 0, which shows blank.
    EXPECT_AT(run, 14, 0, "  Would you like to use the B   Board I have stored ?");
    EXPECT_AT(run, 15, 0, "       Y or N");
    ptyType(run, "x");  // not an answer
    STEPS(run, {"y", "How many points would you like to try to get ?"}, {"150\r", "Is that correct ?"},
          {"y", "Please enter a Control character."}, {"\t", "OK ^I will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});
    ptyType(run, "1");  // any key starts
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    EXPECT_EQ(shownBoard(run), storedBoard(record));
    // The Timer is back at 500 for a player who signs in.
    STEPS(run, {"\t", "P resume Play"}, {"s", "The Timer is now set at 500 ."});
    ptyType(run, "10000\r");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return showsGameAgain(run, 10, 38, 0, false); }, WAIT_MILLIS))
        << ptyScreen(run);
    long second = 0;
    for (int moves = 0; moves < 3; ++moves) {
        PtyMove move;
        ASSERT_TRUE(ptyMove(run, &move)) << ptyScreen(run);
        second = move.scoreAfter;
    }
    STEPS(run, {"\t", "P resume Play"}, {"e", "Do you wish to"});
    EXPECT_AT(run, 1, 0, " You earned " + std::to_string(second) + " Points and");
    std::string results = ptyScreen(run);
    ptyType(run, "e");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    EXPECT_AT(run, 0, 0, " Congradulations Ann");
    EXPECT_EQ(ptyScreen(run).substr(0, 81 * 14), results.substr(0, 81 * 14));
    ptyFinish(run);

    // Still one record; the best score kept unless the second game beat it.
    std::string last = fileBytes(dir.path + "/Names");
    ASSERT_EQ(last.size(), RECORD_SIZE);
    EXPECT_EQ(readRecord(last).bestScore[1], std::max<long>(score, second));
    EXPECT_EQ(readRecord(last).savedBoard, readRecord(record).savedBoard);
}

// A returning player declines the stored board, adds characters to set C,
// reads the notice from the pause menu, and then sets up board K with A.
TEST(Suite, AReturningPlayerDeclinesTheStoredBoardAndBuildsTwoOthers) {
    ScratchDir dir;
    std::string first = recordBytes(newRecord(1, "Ann"));
    StoredRecord zedFields = newRecord(2, "Zed");
    zedFields.boardSaved = 1;
    zedFields.savedLetter1 = 'A';
    zedFields.savedBoard = std::string(layout::BOARD_BYTES, 'a');
    std::string zed = recordBytes(zedFields);
    writeFileBytes(dir.path + "/Names", first + zed);
    START_FAST(run, dir);

    ASSERT_TRUE(ptyWaitFor(run, "Y or N : ", WAIT_MILLIS)) << ptyScreen(run);
    STEPS(run, {"N", "What is your name ?"}, {"Zed\r", "Is that correct ?"}, {"y", "Board I have stored ?"});
    EXPECT_AT(run, 14, 0, "  Would you like to use the A   Board I have stored ?");
    STEPS(run, {"N", "BOARD CHOICES"});

    // + then C: set C with characters of one's own.
    STEPS(run, {"+", "+  OK"});
    ptyType(run, "+");  // not a second key after +
    STEPS(run, {"C", "+  OK C  OK"});
    ASSERT_TRUE(ptyWaitFor(run, "Press Carrage Return or Enter key when finished.", WAIT_MILLIS)) << ptyScreen(run);
    const std::string setC = " :;ADFJKLSabdfghjklnstuvy";  // groups A to C in code order
    std::string listing;
    for (char ch : setC) listing += std::string(1, ch) + " ";
    EXPECT_AT(run, 0, 0, listing);
    EXPECT_AT(run, 1, 0, "  What Characters do you Wish to Add ?");
    ptyType(run, "a1");  // a is in the set already
    STEPS(run, {"12", " 1  2 "}, {"\r", "Watch me make the board"}, {"", "Would you like me to save the new Board ?"},
          {"n", "How many points would you like to try to get ?"}, {"200\r", "Is that correct ?"},
          {"y", "Please enter a Control character."}, {"\x02", "OK ^B will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});
    ptyType(run, " ");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    const std::string setC12 = setC + "12";
    for (char cell : shownBoard(run)) {
        EXPECT_TRUE(cell == '?' || setC12.find(cell) != std::string::npos) << cell;
    }
    long score = 0;
    for (int moves = 0; moves < 3; ++moves) {
        PtyMove move;
        ASSERT_TRUE(ptyMove(run, &move)) << ptyScreen(run);
        EXPECT_NE(setC12.find(move.key), std::string::npos);
        score = move.scoreAfter;
    }
    int row = 0, col = 0;
    ASSERT_TRUE(ptyFindPlayer(run, &row, &col));

    // The notice from the pause menu, then back to the game as it stood.
    STEPS(run, {"\x02", "P resume Play"}, {"i", "[ select 1 to 9   or  E  to Exit ] : "},
          {"9", "[ Any Key to continue]"}, {"\r", "[ select 1 to 9   or  E  to Exit ] : "});
    ptyType(run, "e");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return showsGameAgain(run, row, col, score, false); }, WAIT_MILLIS))
        << ptyScreen(run);
    STEPS(run, {"\x02", "P resume Play"}, {"E", "Do you wish to"});
    // A board with + among its letters keeps no score.
    EXPECT_AT(run, 5, 0, " Do you wish to");
    EXPECT_EQ(ptyScreen(run).find("Your high score"), std::string::npos);
    EXPECT_EQ(fileBytes(dir.path + "/Names"), first + zed);

    // A: board K, stored over the old one.
    STEPS(run, {"a", "BOARD CHOICES"}, {"K", "K  OK"}, {"\r", "Would you like me to save the new Board ?"},
          {"Y", "How many points would you like to try to get ?"}, {"300\r", "Is that correct ?"},
          {"y", "Please enter a Control character."}, {"\r", "OK ^M will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});
    ptyType(run, "x");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    std::string names = fileBytes(dir.path + "/Names");
    ASSERT_EQ(names.size(), 2u * RECORD_SIZE);
    EXPECT_EQ(names.substr(0, RECORD_SIZE), first);
    std::string stored = names.substr(RECORD_SIZE);
    EXPECT_EQ(stored.substr(0, layout::LETTER1), zed.substr(0, layout::LETTER1)) << "number, name, scores, stored flag";
    EXPECT_EQ(readRecord(stored).savedLetter1, 'K');
    EXPECT_EQ(readRecord(stored).savedLetter2, '\0');
    EXPECT_EQ(shownBoard(run), storedBoard(stored));
    EXPECT_EQ(shownBoard(run).find('\xb0'), std::string::npos) << "95 characters leave no wall inside";

    STEPS(run, {"\r", "P resume Play"}, {"e", "Do you wish to"});
    EXPECT_AT(run, 5, 0, "Your high score in this level was 0.");
    STEPS(run, {"E", "E"});
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    ptyFinish(run);
    EXPECT_EQ(fileBytes(dir.path + "/Names"), names) << "nothing beaten, nothing written";
}
