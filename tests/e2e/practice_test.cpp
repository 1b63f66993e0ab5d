// How to practise, end to end on the built program: three games in a
// pseudo-terminal in which two keys are always found slowly and one key
// is typed in vain, then --practice, which stores a board of those keys,
// then a sign-in that offers that board, takes it and plays it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "piperun.h"
#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 20000;
constexpr int SLOW_MILLIS = 450;   // before each slow key
constexpr int MOVE_MILLIS = 3000;  // for a move to show; one that does not is passed over
const std::string SLOW_KEYS = "jk";

#define STEPS(run, ...) ASSERT_EQ(ptyDialogue(run, {__VA_ARGS__}, WAIT_MILLIS), "")

// One move read from the screen, to a neighbour holding one of keys (any
// other when wanted is false) and no ghost, after waiting millis: of the
// keys, the one found least often so far (founds, by key), so that each is
// found as often; of the others, each in turn, so that the player wanders
// the board rather than stays in a corner. False when there is none or the
// move did not show.
bool moveTo(PtyRun* run, const std::string& keys, bool wanted, int millis, int* founds) {
    static int turn = 0;
    int row = 0, col = 0;
    if (!ptyFindPlayer(run, &row, &col)) return false;
    int toRow = -1, toCol = -1, seen = 0;
    char key = 0;
    turn++;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            int r = row + dr, c = col + dc;
            unsigned ch = ptyChar(run, r, c);
            if ((dr == 0 && dc == 0) || ch < 32 || ch > 126 || ptyBlinks(run, r, c)) continue;
            size_t at = keys.find(static_cast<char>(ch));
            if ((at != std::string::npos) != wanted) continue;
            bool better = key == 0 || (wanted ? founds[at] < founds[keys.find(key)] : (turn + seen) % 3 == 0);
            seen++;
            if (!better) continue;
            key = static_cast<char>(ch);
            toRow = r;
            toCol = c;
        }
    }
    if (key == 0) return false;
    if (millis > 0) ptyPump(run, millis);
    if (ptyBlinks(run, toRow, toCol)) return false;  // a ghost came meanwhile
    ptyType(run, std::string(1, key));
    if (!ptyWaitUntil(
            run, [&] { return ptyChar(run, toRow, toCol) == PTY_PLAYER_GLYPH; }, MOVE_MILLIS)) {
        return false;
    }
    if (wanted) founds[keys.find(key)]++;
    return true;
}

// A game in which each slow key is found twice after a long wait, with
// quick moves between, and z (no key of board A) typed in vain twice; then
// the pause menu's E.
void playWithSlowKeys(PtyRun* run, int* founds) {
    int before[2] = {founds[0], founds[1]};
    int none[2] = {0, 0};
    for (int move = 0; move < 60 && (founds[0] < before[0] + 2 || founds[1] < before[1] + 2); ++move) {
        if (!moveTo(run, SLOW_KEYS, true, SLOW_MILLIS, founds)) {
            ASSERT_TRUE(moveTo(run, SLOW_KEYS, false, 0, none) || moveTo(run, SLOW_KEYS, true, 0, none))
                << ptyScreen(run);
        }
        moveTo(run, SLOW_KEYS, false, 0, none);
    }
    ptyType(run, "z");
    ptyPump(run, 50);
    ptyType(run, "z");
    STEPS(run, {"\t", "P resume Play"}, {"E", "Do you wish to"});
    ASSERT_TRUE(ptyWaitFor(run, "Your typing:", WAIT_MILLIS)) << ptyScreen(run);
}

}  // namespace

TEST(Practice, ThreeGamesThenAPracticeBoardOfferedAndPlayed) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    STEPS(run, {"", "Y or N : "}, {"n", "What is your name ?"}, {"Ann\r", "Is that correct ?"}, {"y", "BOARD CHOICES"},
          {"A", "A  OK"}, {"\r", "Would you like me to save the new Board ?"},
          {"n", "How many points would you like to try to get ?"}, {"900\r", "Is that correct ? [ Y or N ] :"},
          {"y", "Please enter a Control character."}, {"\t", "OK ^I will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});
    int founds[2] = {0, 0};  // of j and k after their wait
    for (int game = 0; game < 3; ++game) {
        if (game == 0) {
            ptyType(run, "g");
        } else {
            STEPS(run, {"p", "How many points would you like to try to get ?"}, {"900\r", "Is that correct ?"});
            ptyType(run, "y");
        }
        ASSERT_TRUE(ptyWaitUntil(
            run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
            << ptyScreen(run);
        playWithSlowKeys(run, founds);
    }
    ASSERT_GE(founds[0], 3);
    ASSERT_GE(founds[1], 3);
    ptyType(run, "E");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ptyFinish(run);

    // Without a stored board no question is asked: no terminal is needed.
    PipeOutcome practice = runWithPipes({.args = {"--practice", "Ann"}, .workDir = dir.path}, WAIT_MILLIS);
    EXPECT_EQ(practice.status, 0) << practice.err;
    EXPECT_EQ(practice.err, "");
    const std::string head = "Practice board for Ann:";
    EXPECT_EQ(practice.out.rfind(head, 0), 0u) << practice.out;
    bool slowFirst = practice.out.find(" j k (slowest),") != std::string::npos ||
                     practice.out.find(" k j (slowest),") != std::string::npos;
    EXPECT_TRUE(slowFirst) << practice.out;
    EXPECT_NE(practice.out.find(", z (most missed), padded with a s d f l ; space A S D; stored. Sign in as Ann "
                                "and answer Y to use it.\n"),
              std::string::npos)
        << practice.out;
    std::string names = fileBytes(dir.path + "/Names");
    ASSERT_EQ(names.size(), layout::RECORD);
    StoredRecord record = readRecord(names);
    EXPECT_EQ(record.boardSaved, 1);
    EXPECT_EQ(record.savedLetter1, 'A');
    EXPECT_EQ(record.savedLetter2, '+');
    // Each of the three weak keys stands on more cells than any other key.
    const std::string set = "jkzasdfl; ASD";
    int cells[256] = {};
    for (char cell : record.savedBoard) {
        ASSERT_NE(set.find(cell), std::string::npos) << "a cell of no key chosen: " << static_cast<int>(cell);
        cells[static_cast<unsigned char>(cell)]++;
    }
    int fewestWeak = layout::BOARD_BYTES, mostOther = 0;
    for (size_t i = 0; i < set.size(); i++) {
        int count = cells[static_cast<unsigned char>(set[i])];
        if (i < 3) fewestWeak = std::min(fewestWeak, count);
        if (i >= 3) mostOther = std::max(mostOther, count);
    }
    EXPECT_GT(fewestWeak, mostOther);

    // Now there is a stored board: a pipe cannot answer the question.
    PipeOutcome again = runWithPipes({.args = {"--practice", "Ann"}, .workDir = dir.path}, WAIT_MILLIS);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "keyhaunt: Ann has a stored board; answer at a terminal whether to replace it, or give --yes\n");
    EXPECT_TRUE(fileBytes(dir.path + "/Names") == names);
    // At a terminal the question is asked; n keeps the board.
    PtyOptions asked;
    asked.workDir = dir.path;
    asked.args = {"--practice", "Ann"};
    PtyRun* question = ptyLaunch(asked);
    ASSERT_TRUE(
        ptyWaitFor(question, "Ann has a stored board, A +. Replace it with the practice board? [y/N]", WAIT_MILLIS))
        << ptyScreen(question);
    ptyType(question, "n\r");
    ASSERT_TRUE(ptyWaitFor(question, "keyhaunt: nothing stored; Ann keeps the stored board", WAIT_MILLIS))
        << ptyScreen(question);
    status = ptyWaitExit(question, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    ptyFinish(question);
    EXPECT_TRUE(fileBytes(dir.path + "/Names") == names);

    // The sign-in offers the stored board by its letters; Y plays it.
    run = ptyStart(dir.path);
    STEPS(run, {"", "Y or N : "}, {"n", "What is your name ?"}, {"Ann\r", "Is that correct ?"},
          {"y", "Would you like to use the A + Board I have stored ?"},
          {"y", "How many points would you like to try to get ?"}, {"900\r", "Is that correct ? [ Y or N ] :"},
          {"y", "Please enter a Control character."}, {"\t", "OK ^I will be your escape from Keyhaunt."},
          {"", "Press any letter to start the Game."});
    ptyType(run, "g");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyGameStartFaults(run) << "\n"
        << ptyScreen(run);
    for (int row = 1; row <= layout::BOARD_ROWS; row++) {
        for (int col = 1; col <= layout::BOARD_COLS; col++) {
            if (row == 10 && col == 38) continue;  // the player
            unsigned char stored = static_cast<unsigned char>(record.savedBoard[layout::boardCell(row, col)]);
            ASSERT_EQ(ptyChar(run, row, col), stored) << "row " << row << ", column " << col;
        }
    }
    long score = 0;
    for (int move = 0; move < 4; ++move) {
        PtyMove step;
        ASSERT_TRUE(ptyMove(run, &step)) << ptyScreen(run);
        score = step.scoreAfter;
    }
    STEPS(run, {"\t", "P resume Play"}, {"E", "Do you wish to"});
    EXPECT_TRUE(ptyTextAt(run, 0, 0, " Congradulations Ann")) << ptyScreen(run);
    EXPECT_EQ(ptyNumberAfter(run, " You earned "), score);
    EXPECT_EQ(ptyScreen(run).find("Your high score"), std::string::npos) << "a + board keeps no high score";
    ptyType(run, "E");
    status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ptyFinish(run);
    StoredRecord after = readRecord(fileBytes(dir.path + "/Names"));
    EXPECT_EQ(after.savedBoard, record.savedBoard) << "the stored board stays";
    for (int letter = 1; letter < layout::LETTERS; ++letter) EXPECT_EQ(after.bestScore[letter], 0) << letter;
    EXPECT_EQ(after.bestScore[0], record.bestScore[0]) << "no score of board A from the practice board";
    std::string history = fileBytes(dir.path + "/Keyhaunt.log");
    EXPECT_NE(history.find("\tAnn\tA+\t"), std::string::npos) << "the practice game is in the history as A+";
}
