// The built program played in a pseudo-terminal by reading its screen: moves
// found from the player's neighbours, the blinking ghosts and WARNING, the
// pause menu and the results; then a whole run of two players, with the
// exit status, the terminal afterwards and both records in "Names".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "piperun.h"
#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 20000;  // covers the 6.9 s pause after the control character
constexpr size_t RECORD_SIZE = layout::RECORD;

// Steps of keys typed and the screen that should follow each.
#define STEPS(run, ...) ASSERT_EQ(ptyDialogue(run, {__VA_ARGS__}, WAIT_MILLIS), "")

// Sign-in of a new player and the setup of board A, up to the start prompt.
std::vector<PtyStep> signInOnBoardA(const std::string& name, const std::string& objective, char control) {
    std::string shown(1, static_cast<char>(control ^ 64));
    return {
        {"", "Y or N : "},
        {"n", "What is your name ?"},
        {name + "\r", "Is that correct ?"},
        {"y", "BOARD CHOICES"},
        {"A", "A  OK"},
        {"\r", "Would you like me to save the new Board ?"},
        {"n", "How many points would you like to try to get ?"},
        {objective + "\r", "Is that correct ? [ Y or N ] :"},
        {"y", "Please enter a Control character."},
        {std::string(1, control), "OK ^" + shown + " will be your escape from Keyhaunt."},
        {"", "Press any letter to start the Game."},
    };
}

// Starts the game with a key and waits for the board with its ghosts.
#define START_GAME(run)                                                \
    do {                                                               \
        ptyType(run, "g");                                             \
        ASSERT_TRUE(ptyWaitUntil(                                      \
            run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS)) \
            << ptyGameStartFaults(run) << "\n"                         \
            << ptyScreen(run);                                         \
    } while (0)

// Plays count moves read from the screen; each scores one point unless a
// ghost was met. Leaves the last score shown in score.
#define PLAY_MOVES(run, count, score)                                                                                  \
    do {                                                                                                               \
        for (int move_ = 0; move_ < (count); ++move_) {                                                                \
            PtyMove step_;                                                                                             \
            ASSERT_TRUE(ptyMove(run, &step_)) << "move " << move_ << " by '" << step_.key << "':\n" << ptyScreen(run); \
            if (!step_.ghostMet) {                                                                                     \
                EXPECT_EQ(step_.scoreAfter, step_.scoreBefore + 1) << ptyRow(run, 23);                                 \
            }                                                                                                          \
            EXPECT_NE(ptyChar(run, step_.fromRow, step_.fromCol), PTY_PLAYER_GLYPH);                                   \
            EXPECT_EQ(static_cast<unsigned>(static_cast<unsigned char>(step_.key)), ptyChar(run, 23, 38))              \
                << "the key is echoed at row 23, column 38";                                                           \
            score = step_.scoreAfter;                                                                                  \
        }                                                                                                              \
    } while (0)

}  // namespace

// The prompts discard what was typed before they showed; an answer typed the
// moment one shows is the player's and must count.
TEST(Game, AnAnswerTypedTheMomentThePromptShowsIsTaken) {
    for (int run_ = 0; run_ < 20; ++run_) {
        ScratchDir dir;
        PtyRun* run = ptyStart(dir.path);
        ASSERT_TRUE(ptyWaitFor(run, "Y or N : ", WAIT_MILLIS)) << ptyScreen(run);
        ptyType(run, "n");
        EXPECT_TRUE(ptyWaitFor(run, "What is your name ?", 2000)) << "run " << run_ << ":\n" << ptyScreen(run);
        ptyFinish(run);
    }
}

TEST(Game, MovesReadFromTheScreenThenThePauseMenuAndTheResults) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    ASSERT_EQ(ptyDialogue(run, signInOnBoardA("Reader", "500", '\x01'), WAIT_MILLIS), "");
    START_GAME(run);

    long score = 0;
    PLAY_MOVES(run, 3, score);
    EXPECT_GT(score, 0);
    // Only the player's glyph stands on the board; the walls are untouched.
    int players = 0;
    for (int row = 0; row <= 22; ++row) {
        for (int col = 0; col < 80; ++col) players += ptyChar(run, row, col) == PTY_PLAYER_GLYPH;
    }
    EXPECT_EQ(players, 1);
    EXPECT_TRUE(ptyTextAt(run, 23, 29, " WARNING ")) << ptyRow(run, 23);

    ptyType(run, "\x01");
    ASSERT_TRUE(ptyWaitFor(run, "P resume Play", WAIT_MILLIS)) << ptyScreen(run);
    const char* menu[][2] = {
        {"3", " To just 'take a break',"},
        {"4", "   do that then answer P to resume play."},
        {"6", " S adjust the Speed of the ghosts"},
        {"8", " R Raise your point objective"},
        {"10", " I the Instruction menu"},
        {"12", " E End this session of Keyhaunt"},
        {"14", " P resume Play"},
    };
    for (const auto& line : menu) {
        EXPECT_TRUE(ptyTextAt(run, std::atoi(line[0]), 0, line[1])) << line[1] << "\n" << ptyScreen(run);
    }
    STEPS(run, {"e", "Do you wish to"});
    EXPECT_TRUE(ptyTextAt(run, 0, 0, " Congradulations Reader")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 1, 0, " You earned " + std::to_string(score) + " Points and")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 2, 0, "  And killed ")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 5, 0, " Do you wish to")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 7, 0, "     P  Play the same board again")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 9, 0, "     A  setup Another board")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 11, 0, "     S  Stop and allow another person to play")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 13, 0, "  or E to End the program.")) << ptyScreen(run);
    EXPECT_EQ(ptyScreen(run).find("Your high score"), std::string::npos) << "a first score is a new best";
    ptyFinish(run);
}

// Two players in one run: the first plays to the objective, hands over with
// S, the second plays and ends the game from the pause menu, then E.
TEST(Game, TwoPlayersInOneRunLeaveBothRecordsAndTheTerminalAsFound) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);

    ASSERT_EQ(ptyDialogue(run, signInOnBoardA("ann", "101", '\t'), WAIT_MILLIS), "");
    START_GAME(run);
    // Objective 101, a point a move: play until the score reaches it (a
    // ghost met may take the score, so no fixed count), then type no more,
    // for a key typed then would answer the replay menu.
    long score = 0;
    for (int moves = 0; moves < 600 && score < 101; ++moves) {
        PtyMove step;
        ASSERT_TRUE(ptyMove(run, &step)) << ptyScreen(run);
        score = step.scoreAfter;
    }
    ASSERT_TRUE(ptyWaitFor(run, "Do you wish to", WAIT_MILLIS)) << ptyScreen(run);
    long annScore = ptyNumberAfter(run, " You earned ");
    long annGhosts = ptyNumberAfter(run, "  And killed ");
    EXPECT_GE(annScore, 101);
    EXPECT_GE(annScore, score);
    EXPECT_TRUE(ptyTextAt(run, 0, 0, " Congradulations ann")) << ptyScreen(run);

    STEPS(run, {"s", "Welcome to Keyhaunt"});
    ASSERT_EQ(ptyDialogue(run, signInOnBoardA("bob", "900", '\r'), WAIT_MILLIS), "");
    START_GAME(run);
    long bobScore = 0;
    PLAY_MOVES(run, 4, bobScore);
    STEPS(run, {"\r", "P resume Play"}, {"E", "Do you wish to"});
    EXPECT_TRUE(ptyTextAt(run, 0, 0, " Congradulations bob")) << ptyScreen(run);
    EXPECT_EQ(ptyNumberAfter(run, " You earned "), bobScore);
    long bobGhosts = ptyNumberAfter(run, "  And killed ");
    std::string results = ptyScreen(run);

    ptyType(run, "E");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    // The results stay on the terminal, the E echoed after the menu.
    EXPECT_TRUE(ptyTextAt(run, 0, 0, " Congradulations bob")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 13, 0, "  or E to End the program.")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 15, 0, "E ")) << ptyScreen(run);
    for (int row = 0; row < 14; ++row) EXPECT_EQ(ptyRow(run, row), results.substr(row * 81, 80)) << "row " << row;
    ptyFinish(run);

    std::string names = fileBytes(dir.path + "/Names");
    ASSERT_EQ(names.size(), 2u * RECORD_SIZE);
    StoredRecord ann = readRecord(names, 0), bob = readRecord(names, RECORD_SIZE);
    EXPECT_EQ(ann.recordNo, 1);
    EXPECT_EQ(bob.recordNo, 2);
    // The first name after start-up keeps the buffer's spaces; one typed
    // after S, zeros.
    EXPECT_EQ(ann.name, nameField("ann", ' '));
    EXPECT_EQ(bob.name, nameField("bob"));
    // Board A is element 0.
    EXPECT_EQ(ann.bestScore[0], annScore);
    EXPECT_EQ(ann.mostGhosts[0], annGhosts);
    EXPECT_EQ(bob.bestScore[0], bobScore);
    EXPECT_EQ(bob.mostGhosts[0], bobGhosts);
    for (const StoredRecord* record : {&ann, &bob}) {
        for (int letter = 1; letter < layout::LETTERS; ++letter) {
            EXPECT_EQ(record->bestScore[letter], 0) << "best score of board " << static_cast<char>('A' + letter);
            EXPECT_EQ(record->mostGhosts[letter], 0) << "most ghosts of board " << static_cast<char>('A' + letter);
        }
        EXPECT_EQ(record->boardSaved, 0) << "no board stored";
        EXPECT_EQ(record->savedLetter1, 0);
        EXPECT_EQ(record->savedLetter2, 0);
        EXPECT_EQ(record->savedBoard, std::string(layout::BOARD_BYTES, '\0'));
    }
}

namespace {

constexpr long KEY_GAP_MICROS = 120000;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The --stats text of name in dir, standard output a pipe, in a UTF-8
// locale whatever the tests run under.
std::string statsThroughAPipe(const std::string& dir, const std::string& name, int* status) {
    PipeOutcome outcome = runWithPipes(
        {.args = {"--stats", name}, .workDir = dir, .env = {"NO_COLOR=", "TERM=xterm-256color", "KEYHAUNT_LAYOUT=us"}},
        WAIT_MILLIS);
    *status = outcome.status;
    return outcome.out;
}

// The --stats run in a terminal of 80 x 100, with the environment entries;
// its raw output.
std::string statsInATerminal(const std::string& dir, const std::string& name, const std::vector<std::string>& env) {
    PtyOptions how;
    how.workDir = dir;
    how.rows = 100;  // the whole text, none of it scrolled away
    how.args = {"--stats", name};
    how.env = env;
    how.keepOutput = true;
    PtyRun* run = ptyLaunch(how);
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ptyPump(run, 100);
    std::string output = ptyOutput(run);
    EXPECT_TRUE(ptyTextAt(run, 0, 0, "Typing progress of " + name + ": 2 games")) << ptyScreen(run);
    ptyFinish(run);
    return output;
}

}  // namespace

// Two games, each with its typing report under the replay menu, then the
// player's stats from the history they wrote: through a pipe without
// colour, in a terminal with colour, and with NO_COLOR without.
TEST(Game, TwoGamesAndThenTheirStats) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    ASSERT_EQ(ptyDialogue(run, signInOnBoardA("Reader", "500", '\x01'), WAIT_MILLIS), "");
    for (int game = 0; game < 2; ++game) {
        if (game == 1) {
            STEPS(run, {"p", "How many points would you like to try to get ?"}, {"500\r", "Is that correct ?"});
            ptyType(run, "y");
            ASSERT_TRUE(ptyWaitUntil(
                run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
                << ptyScreen(run);
        } else {
            START_GAME(run);
        }
        // Keys a player's pace apart, so that the clock of play has
        // something to measure.
        for (int move = 0; move < 5; ++move) {
            usleep(KEY_GAP_MICROS);
            PtyMove step;
            ASSERT_TRUE(ptyMove(run, &step)) << ptyScreen(run);
        }
        usleep(KEY_GAP_MICROS);
        ptyType(run, "q");  // no key of board A: a miss
        ASSERT_TRUE(ptyWaitFor(run, "q", WAIT_MILLIS));
        STEPS(run, {"\x01", "P resume Play"}, {"E", "Do you wish to"});
        ASSERT_TRUE(ptyWaitFor(run, "Your typing:", WAIT_MILLIS)) << ptyScreen(run);
        // The menu ends a row lower after the high-score line of the second game.
        int menuEnd = 0, col = 0;
        ASSERT_TRUE(ptyFind(run, "  or E to End the program.", &menuEnd, &col));
        EXPECT_EQ(menuEnd, game == 0 ? 13 : 14) << ptyScreen(run);
        EXPECT_EQ(ptyRow(run, menuEnd + 2), std::string(80, ' ')) << "the echo row is left for the replay key";
        EXPECT_TRUE(ptyTextAt(run, menuEnd + 4, 0, " Your typing: 6 keys, 5 hits, 1 miss.")) << ptyScreen(run);
        EXPECT_TRUE(ptyTextAt(run, menuEnd + 5, 0, " 83% right; ")) << ptyScreen(run);
    }
    ptyType(run, "E");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ptyTextAt(run, 18, 0, " Your typing: 6 keys")) << "nothing scrolled away:\n" << ptyScreen(run);
    ptyFinish(run);

    std::string history = fileBytes(dir.path + "/Keyhaunt.log");
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
    EXPECT_EQ(history.find("keyhaunt-2\t"), 0u) << history;
    // Each game took at least its six pauses between keys, and kept its q
    // typed in vain.
    for (size_t line = 0; line < history.size(); line = history.find('\n', line) + 1) {
        size_t seconds = line;
        for (int field = 0; field < 9; ++field) seconds = history.find('\t', seconds) + 1;
        EXPECT_GE(std::atof(history.c_str() + seconds), 6 * KEY_GAP_MICROS / 1e6) << history;
        size_t end = history.find('\n', line);
        EXPECT_EQ(history.substr(history.rfind('\t', end) + 1, end - history.rfind('\t', end) - 1), "113:1") << history;
    }

    std::string text = statsThroughAPipe(dir.path, "Reader", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.rfind("Typing progress of Reader: 2 games, 12 keys, ", 0), 0u) << text;
    EXPECT_EQ(text.find("\x1b["), std::string::npos) << "no colour into a pipe";
    // Both games on board A, five hits of six keys each (the table's rows:
    // the board, five points, no ghost), and a home key or the space bar
    // found and marked on the line under its row.
    EXPECT_EQ(occurrences(text, "  A           5       0"), 2) << text;
    EXPECT_EQ(occurrences(text, "    83%\n"), 2) << text;
    bool marked = false;
    for (const char* row :
         {"\n          a   s   d   f   g   h   j   k   l   ;   '\n", "\n                          space\n"}) {
        size_t at = text.find(row);
        ASSERT_NE(at, std::string::npos) << text;
        std::string marks =
            text.substr(at + std::strlen(row), text.find('\n', at + std::strlen(row)) - at - std::strlen(row));
        for (const char* mark : {"\u00b7", "\u2591", "\u2592", "\u2593", "\u2588", "\u25cb"}) {
            marked = marked || marks.find(mark) != std::string::npos;
        }
    }
    EXPECT_TRUE(marked) << text;
    EXPECT_NE(text.find("\n  The keys most often typed in vain:\n  [q] 2 times\n"), std::string::npos) << text;

    EXPECT_NE(statsInATerminal(dir.path, "Reader", {}).find("\x1b[38;5;"), std::string::npos);
    EXPECT_EQ(statsInATerminal(dir.path, "Reader", {"NO_COLOR=1"}).find("\x1b[3"), std::string::npos);
}
