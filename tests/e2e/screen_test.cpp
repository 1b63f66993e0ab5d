// The built program's screen in a pseudo-terminal, as a player sees it: where
// the shell's prompt comes after each way out, a suspension under a real
// shell, the player and the walls told apart under LANG=C, the control
// character prompt's break keys, and keys of the keypad and F11 and F12.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/platform.h"
#include "pty.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 20000;  // covers the setup's pauses where the clock is not faster
constexpr int GAME_ROWS = 25;

// Starts the program, under a clock ten times faster where libfaketime is
// installed (unless realClock), so that the setup's pauses of about 6.9 s
// pass quickly.
PtyRun* launch(const ScratchDir& dir, const std::vector<std::string>& env = {}, bool realClock = false) {
    PtyOptions how;
    how.workDir = dir.path;
    std::string library = ptyFaketimeLibrary();
    if (!library.empty() && !realClock) how.env = ptyFasterClockEnv(library, 10);
    how.env.insert(how.env.end(), env.begin(), env.end());
    return ptyLaunch(how);
}

// From the welcome to the control character prompt, on the board the keys
// choose, with an objective of 500.
std::vector<PtyStep> toTheControlPrompt(const std::string& boardKeys = "A\r") {
    return {
        {"", "Y or N : "},
        {"n", "What is your name ?"},
        {"ann\r", "Is that correct ?"},
        {"y", "BOARD CHOICES"},
        {boardKeys, "save the new Board ?"},
        {"n", "How many points would you like to try to get ?"},
        {"500\r", "Is that correct ? [ Y or N ] :"},
        {"y", "Please enter a Control character."},
    };
}

std::vector<PtyStep> toTheStartPrompt(const std::string& boardKeys = "A\r") {
    std::vector<PtyStep> steps = toTheControlPrompt(boardKeys);
    steps.push_back({"\x01", "Press any letter to start the Game."});
    return steps;
}

// The board of a game that has just started: the player's glyph or its
// stand-in on the start cell, the six ghosts blinking, the WARNING.
bool showsStartedGame(PtyRun* run) {
    int blinking = 0;
    for (int r = 0; r <= 22; ++r) {
        for (int c = 0; c < 80; ++c) blinking += ptyBlinks(run, r, c);
    }
    unsigned player = ptyChar(run, 10, 38);
    return (player == PTY_PLAYER_GLYPH || player == '@') && blinking == 6 && ptyTextAt(run, 23, 29, " WARNING ");
}

#define PLAY(run, boardKeys)                                                       \
    do {                                                                           \
        ASSERT_EQ(ptyDialogue(run, toTheStartPrompt(boardKeys), WAIT_MILLIS), ""); \
        ptyType(run, "g");                                                         \
        ASSERT_TRUE(ptyWaitUntil(                                                  \
            run, [&] { return showsStartedGame(run); }, WAIT_MILLIS))              \
            << ptyScreen(run);                                                     \
    } while (0)

std::vector<std::string> rowsOf(PtyRun* run, int count) {
    std::vector<std::string> rows;
    for (int row = 0; row < count; ++row) rows.push_back(ptyRow(run, row));
    return rows;
}

// The last row the program has used: the lowest that shows text, or the
// one above the cursor after line feeds that went lower.
int lastUsedRow(PtyRun* run) {
    int row = -1, col = -1;
    ptyCursor(run, &row, &col);
    int last = col > 0 ? row : row - 1;
    return ptyLastTextRow(run) > last ? ptyLastTextRow(run) : last;
}

// The shell's prompt would come where the cursor stands: column 0 of the row
// under the last line the program used, which still stand as they were.
void expectPromptUnder(PtyRun* run, int lastRow, const std::vector<std::string>& rowsBefore, const std::string& what) {
    int row = -1, col = -1;
    ptyCursor(run, &row, &col);
    EXPECT_EQ(row, lastRow + 1) << what << "\n" << ptyScreen(run);
    EXPECT_EQ(col, 0) << what;
    EXPECT_TRUE(ptyCursorVisible(run)) << what;
    for (int r = 0; r <= lastRow; ++r) EXPECT_EQ(ptyRow(run, r), rowsBefore[r]) << what << ": row " << r;
}

}  // namespace

// ---- Ways out ----

TEST(Screen, EndingSignalsLeaveTheShellsPromptUnderTheGame) {
    struct Case {
        const char* what;
        int sig;
        bool atPauseMenu;  // else in play
    };
    const Case cases[] = {
        {"SIGTERM in play", SIGTERM, false},
        {"SIGHUP in play", SIGHUP, false},
        {"Ctrl-C at the pause menu", SIGINT, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        PtyRun* run = launch(dir);
        PLAY(run, "A\r");
        if (c.atPauseMenu) {
            ASSERT_EQ(ptyDialogue(run, {{"\x01", "P resume Play"}}, WAIT_MILLIS), "");
        }
        ptyPump(run, 100);
        int lastRow = lastUsedRow(run);
        if (!c.atPauseMenu) {
            EXPECT_EQ(lastRow, 23) << "the status line";
        }
        std::vector<std::string> before = rowsOf(run, GAME_ROWS);
        if (c.atPauseMenu) {
            ptyType(run, "\x03");
        } else {
            ptySignal(run, c.sig);
        }
        int status = ptyWaitExit(run, WAIT_MILLIS);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.what << ": status " << status;
        EXPECT_TRUE(ptyModesRestored(run)) << c.what;
        expectPromptUnder(run, lastRow, before, c.what);
        ptyFinish(run);
    }
}

namespace {

// A screen of three lines, the way out the console would give for it, then
// standard input at its end.
void endOfInputUnderThreeLines() {
    platformOpen();
    const char screen[] = "\x1b[2J\x1b[Hline 0\r\nline 1\r\nline 2\x1b[1;1H";
    platformWrite(screen, sizeof screen - 1);
    const char leave[] = "\x1b[0m\x1b[r\x1b[3;1H\r\n\x1b[?25h";
    platformSetExit(leave, sizeof leave - 1);
    int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);  // read gives 0 at once, as at the end of input
    unsigned char buffer[8];
    platformRead(buffer, sizeof buffer, 1000000);
}

}  // namespace

TEST(Screen, TheEndOfInputWritesItsMessageUnderTheGame) {
    PtyOptions how;
    how.body = endOfInputUnderThreeLines;
    PtyRun* run = ptyLaunch(how);
    int status = ptyWaitExit(run, WAIT_MILLIS);
    // The body's own status is 0; the end of input exits with 1 before it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(ptyTextAt(run, 3, 0, "keyhaunt: end of input")) << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 0, 0, "line 0")) << ptyScreen(run);
    ptyFinish(run);
}

namespace {

// Every cell of the game's 25 rows with its look, then the cursor: two
// dumps are equal when the player sees the same game.
std::string gameScreen(PtyRun* run) {
    std::string dump;
    for (int row = 0; row < GAME_ROWS; ++row) {
        for (int col = 0; col < 80; ++col) {
            unsigned ch = ptyChar(run, row, col);
            dump += ch < 128 ? std::string(1, static_cast<char>(ch)) : "{" + std::to_string(ch) + "}";
        }
        dump += "|";
        for (int col = 0; col < 80; ++col) {
            PtyLook look = ptyLook(run, row, col);
            if (!look.bold && !look.underline && !look.blink && !look.reverse && look.foreground < 0 &&
                look.background < 0) {
                continue;
            }
            dump += " " + std::to_string(col) + (look.bold ? "b" : "") + (look.underline ? "u" : "") +
                    (look.blink ? "k" : "") + (look.reverse ? "r" : "") + std::to_string(look.foreground) + "/" +
                    std::to_string(look.background);
        }
        dump += "\n";
    }
    int row = -1, col = -1;
    ptyCursor(run, &row, &col);
    return dump + "cursor " + std::to_string(row) + ", " + std::to_string(col) +
           (ptyCursorVisible(run) ? " shown" : " hidden");
}

// Processor time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::string stat = fileBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t start = at + 2;
    while (start < stat.size()) {
        size_t end = stat.find(' ', start);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(start, end - start));
        start = end + 1;
    }
    // After the name: state is field 3 of the line; utime and stime are 14 and 15.
    return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : -1;
}

// True when one of the game's rows shows text and nothing after it.
bool showsRow(PtyRun* run, const std::string& text) {
    for (int row = 0; row < GAME_ROWS; ++row) {
        std::string shown = ptyRow(run, row);
        shown.erase(shown.find_last_not_of(' ') + 1);
        if (shown == text) return true;
    }
    return false;
}

constexpr const char* REQUEST = "Please make the window at least 80 x 25; it is now ";

// The window dragged to rows x cols: the request shows and then nothing more
// is written for a while, nor is processor time spent, whatever is typed;
// dragged back, the game's screen is before again.
void holdsWhileSmall(PtyRun* run, int rows, int cols, const std::string& before, const std::string& typed) {
    ptyResize(run, rows, cols);
    std::string size = std::to_string(cols) + " x " + std::to_string(rows) + ".";
    ASSERT_TRUE(ptyWaitFor(run, REQUEST + size, WAIT_MILLIS)) << ptyScreen(run);
    long ticks = cpuTicks(ptyPid(run));
    long long shown = ptyLastOutputMicros(run);
    ptyType(run, typed);
    ptyPump(run, 1500);
    EXPECT_EQ(ptyLastOutputMicros(run), shown) << "written while the window was too small\n" << ptyScreen(run);
    EXPECT_LE(cpuTicks(ptyPid(run)) - ticks, 10) << "processor time spent while waiting";
    ptyResize(run, GAME_ROWS, 80);
    EXPECT_TRUE(ptyWaitUntil(
        run, [&] { return gameScreen(run) == before; }, WAIT_MILLIS))
        << "the screen did not come back\n"
        << gameScreen(run) << "\nbefore:\n"
        << before;
}

}  // namespace

// A window made smaller in play: the request, no ghost step, no key taken,
// no processor time, and the board exactly as it was once it is large
// enough again; in a larger window the game stays top-left, the rest clean.
TEST(Screen, AWindowMadeSmallerInPlayHoldsTheGameAndGivesItBackExactly) {
    ScratchDir dir;
    PtyRun* run = launch(dir, {}, true);
    PLAY(run, "A\r");
    // The slowest ghosts, a step every 4.4 s of the real clock, so that the
    // screen can be compared between steps.
    ASSERT_EQ(ptyDialogue(run, {{"\x01", "P resume Play"}, {"s", "enter a number 0 to 10000"}}, WAIT_MILLIS), "");
    ptyType(run, "10000\r");
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return showsStartedGame(run) || ptyTextAt(run, 23, 29, " WARNING "); }, WAIT_MILLIS));
    ptyPump(run, 300);
    std::string before = gameScreen(run);
    long score = ptyScore(run);
    holdsWhileSmall(run, 20, 70, before, "qqqq");
    ptyPump(run, 300);
    EXPECT_NE(ptyChar(run, 23, 38), static_cast<unsigned>('q')) << "a key typed while small was taken";
    EXPECT_EQ(ptyScore(run), score);

    before = gameScreen(run);
    ptyResize(run, 30, 100);
    EXPECT_TRUE(ptyWaitUntil(
        run, [&] { return gameScreen(run) == before; }, WAIT_MILLIS))
        << gameScreen(run);
    for (int row = 0; row < 30; ++row) {
        for (int col = row < GAME_ROWS ? 80 : 0; col < 100; ++col) {
            EXPECT_EQ(ptyChar(run, row, col), static_cast<unsigned>(' ')) << row << ", " << col;
        }
    }
    ptyFinish(run);
}

// The same at the objective prompt with half an answer typed: the answer is
// kept, and what is typed while the window is small is not part of it.
TEST(Screen, AWindowMadeSmallerAtAPromptKeepsTheHalfTypedAnswer) {
    ScratchDir dir;
    PtyRun* run = launch(dir);
    std::vector<PtyStep> steps = toTheControlPrompt();
    steps.resize(steps.size() - 2);  // up to the objective prompt
    ASSERT_EQ(ptyDialogue(run, steps, WAIT_MILLIS), "");
    ptyType(run, "25");
    ASSERT_TRUE(ptyWaitFor(run, "25", WAIT_MILLIS));
    ptyPump(run, 200);
    holdsWhileSmall(run, 24, 80, gameScreen(run), "99");
    ASSERT_EQ(ptyDialogue(run, {{"0\r", "Is that correct ? [ Y or N ] :"}}, WAIT_MILLIS), "");
    EXPECT_TRUE(showsRow(run, "  250")) << ptyScreen(run);
    ptyFinish(run);
}

// Ctrl-Z at the objective prompt, half an answer typed, under a shell with
// job control: the shell's "Stopped" comes under the game; after fg the
// game's screen is back as it stood, the shell's lines gone, the cursor
// after the half answer, which goes on.
TEST(Screen, ASuspensionStopsUnderTheGameAndFgGivesTheScreenBack) {
    ScratchDir dir;
    PtyOptions how;
    how.workDir = dir.path;
    how.binary = "/bin/bash";
    how.args = {"--norc", "--noprofile", "-c", "set -m; \"$0\"; echo stopped-then; read -r line; fg", KEYHAUNT_BINARY};
    std::string library = ptyFaketimeLibrary();
    if (!library.empty()) how.env = ptyFasterClockEnv(library, 10);
    PtyRun* run = ptyLaunch(how);
    std::vector<PtyStep> steps = toTheControlPrompt();
    steps.resize(steps.size() - 2);  // up to the objective prompt, where the break keys are released
    ASSERT_EQ(ptyDialogue(run, steps, WAIT_MILLIS), "");
    ptyType(run, "25");
    ASSERT_TRUE(ptyWaitFor(run, "25", WAIT_MILLIS));
    ptyPump(run, 100);
    int lastRow = lastUsedRow(run);
    std::string before = gameScreen(run);
    std::vector<std::string> rowsBefore = rowsOf(run, lastRow + 1);

    ptyType(run, "\x1a");
    ASSERT_TRUE(ptyWaitFor(run, "stopped-then", WAIT_MILLIS)) << ptyScreen(run);
    int stoppedRow = -1, stoppedCol = -1;
    ASSERT_TRUE(ptyFind(run, "Stopped", &stoppedRow, &stoppedCol)) << ptyScreen(run);
    EXPECT_GT(stoppedRow, lastRow) << ptyScreen(run);
    for (int row = 0; row <= lastRow; ++row) EXPECT_EQ(ptyRow(run, row), rowsBefore[row]) << "row " << row;

    ptyType(run, "\r");  // the shell's read, then fg
    EXPECT_TRUE(ptyWaitUntil(
        run, [&] { return gameScreen(run) == before && !(ptyModes(run).c_lflag & ICANON); }, WAIT_MILLIS))
        << gameScreen(run) << "\nbefore:\n"
        << before;
    EXPECT_EQ(ptyScreen(run).find("Stopped"), std::string::npos);
    EXPECT_EQ(ptyDialogue(run, {{"0\r", "Is that correct ? [ Y or N ] :"}}, WAIT_MILLIS), "");
    EXPECT_TRUE(showsRow(run, "  250")) << ptyScreen(run);
    ptyFinish(run);
}

// ---- The player and the walls ----

namespace {

// One move found by the emphases alone: a neighbour that is neither a wall
// (underlined) nor a ghost (blinking); false when the player did not get there.
bool moveByEmphasis(PtyRun* run, std::mt19937& random, std::string* failure) {
    int row = -1, col = -1;
    if (!ptyFindBoldCell(run, &row, &col)) {
        *failure = "no single bold cell";
        return false;
    }
    std::vector<std::pair<int, int>> open;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            int r = row + dr, c = col + dc;
            PtyLook look = ptyLook(run, r, c);
            unsigned ch = ptyChar(run, r, c);
            if ((dr || dc) && !look.underline && !look.blink && ch > 32 && ch < 127) open.push_back({r, c});
        }
    }
    if (open.empty()) {
        *failure = "no neighbour to move to";
        return false;
    }
    auto [toRow, toCol] = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(random)];
    ptyType(run, std::string(1, static_cast<char>(ptyChar(run, toRow, toCol))));
    bool moved = ptyWaitUntil(
        run,
        [&] {
            int r = -1, c = -1;
            return ptyFindBoldCell(run, &r, &c) && r == toRow && c == toCol;
        },
        5000);
    if (!moved) *failure = "the player did not reach " + std::to_string(toRow) + ", " + std::to_string(toCol);
    return moved;
}

}  // namespace

TEST(Screen, BoardsJAndKUnderLangCShowThePlayerAndTheWallsByTheirEmphasis) {
    for (const char* board : {"J\r", "K\r"}) {
        SCOPED_TRACE(std::string("board ") + board[0]);
        ScratchDir dir;
        PtyRun* run = launch(dir, {"LANG=C"});
        PLAY(run, board);
        int ats = 0, hashes = 0;
        for (int row = 0; row <= 22; ++row) {
            for (int col = 0; col < 80; ++col) {
                bool frame = row == 0 || row == 22 || col == 0 || col == 79;
                PtyLook look = ptyLook(run, row, col);
                unsigned ch = ptyChar(run, row, col);
                if (frame) {
                    EXPECT_TRUE(ch == '#' && look.underline && !look.bold && !look.reverse) << row << ", " << col;
                } else if (!look.blink && !(row == 10 && col == 38)) {
                    EXPECT_FALSE(look.bold || look.reverse) << row << ", " << col;
                    // A wall inside the board is underlined; a '#' of the set is not.
                    ats += ch == '@' && !look.underline;
                    hashes += ch == '#' && !look.underline;
                }
            }
        }
        EXPECT_GT(ats, 0) << "the board holds '@' cells\n" << ptyScreen(run);
        EXPECT_GT(hashes, 0) << "the board holds '#' cells\n" << ptyScreen(run);
        EXPECT_EQ(ptyChar(run, 10, 38), static_cast<unsigned>('@'));
        PtyLook player = ptyLook(run, 10, 38);
        EXPECT_TRUE(player.bold && !player.underline && !player.reverse && !player.blink);
        EXPECT_EQ(player.foreground, 15) << "bright white";
        EXPECT_EQ(player.background, 5) << "on magenta";
        EXPECT_FALSE(ptyCursorVisible(run)) << "no cursor in play";
        std::mt19937 random(11);
        for (int move = 0; move < 5; ++move) {
            std::string failure;
            ASSERT_TRUE(moveByEmphasis(run, random, &failure)) << "move " << move << ": " << failure << "\n"
                                                               << ptyScreen(run);
        }
        ptyFinish(run);
    }
}

TEST(Screen, UnderNoColorThePlayerIsBoldAndSteadilyReversed) {
    ScratchDir dir;
    PtyRun* run = launch(dir, {"NO_COLOR=1"});
    PLAY(run, "A\r");
    PtyLook player = ptyLook(run, 10, 38);
    EXPECT_TRUE(player.bold && player.reverse && !player.blink && !player.underline);
    EXPECT_EQ(player.foreground, -1);
    EXPECT_EQ(player.background, -1);
    EXPECT_EQ(ptyChar(run, 10, 38), PTY_PLAYER_GLYPH);
    ptyFinish(run);
}

// ---- The control character prompt ----

TEST(Screen, TheControlCharacterPromptRefusesCtrlCCtrlSAndCtrlZAndCtrlBackslashStillQuits) {
    ScratchDir dir;
    PtyRun* run = launch(dir);
    ASSERT_EQ(ptyDialogue(run, toTheControlPrompt(), WAIT_MILLIS), "");
    for (char letter : {'C', 'S', 'Z'}) {
        ptyPump(run, 50);
        struct termios modes = ptyModes(run);
        EXPECT_TRUE(modes.c_lflag & ISIG) << "Ctrl-\\ must keep its effect";
        EXPECT_EQ(modes.c_cc[VINTR], _POSIX_VDISABLE);
        EXPECT_EQ(modes.c_cc[VSUSP], _POSIX_VDISABLE);
        ptyType(run, std::string(1, static_cast<char>(letter - 64)));
        std::string refusal = std::string("   ^") + letter + " is not allowed in this version,";
        ASSERT_TRUE(ptyWaitFor(run, refusal, WAIT_MILLIS)) << letter << "\n" << ptyScreen(run);
        EXPECT_TRUE(ptyWaitFor(run, "      try another.", WAIT_MILLIS));
        // The prompt again, once the refusal's pause is over.
        ASSERT_TRUE(ptyWaitUntil(
            run, [&] { return ptyScreen(run).find("is not allowed") == std::string::npos; }, WAIT_MILLIS))
            << ptyScreen(run);
        EXPECT_TRUE(ptyTextAt(run, 3, 0, "   Please enter a Control character.")) << ptyScreen(run);
    }
    int lastRow = lastUsedRow(run);
    std::vector<std::string> before = rowsOf(run, GAME_ROWS);
    ptyType(run, "\x1c");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    expectPromptUnder(run, lastRow, before, "Ctrl-\\");
    ptyFinish(run);
}

// At a typed answer the game reads itself, the released Ctrl-C still ends
// the program by its signal, the prompt under the half answer.
TEST(Screen, CtrlCAtATypedAnswerEndsTheProgramByItsSignal) {
    ScratchDir dir;
    PtyRun* run = launch(dir);
    std::vector<PtyStep> steps = toTheControlPrompt();
    steps.resize(steps.size() - 2);  // up to the objective prompt
    ASSERT_EQ(ptyDialogue(run, steps, WAIT_MILLIS), "");
    ptyType(run, "12");
    ASSERT_TRUE(ptyWaitFor(run, "12", WAIT_MILLIS));
    ptyPump(run, 100);
    int lastRow = lastUsedRow(run);
    std::vector<std::string> before = rowsOf(run, GAME_ROWS);
    ptyType(run, "\x03");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    expectPromptUnder(run, lastRow, before, "Ctrl-C at the objective");
    ptyFinish(run);
}

TEST(Screen, PastTheControlCharacterPromptCtrlCEndsTheProgramAgain) {
    ScratchDir dir;
    PtyRun* run = launch(dir);
    ASSERT_EQ(ptyDialogue(run, toTheStartPrompt(), WAIT_MILLIS), "");
    ptyType(run, "\x03");
    int status = ptyWaitExit(run, WAIT_MILLIS);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    ptyFinish(run);
}

// ---- Keys ----

TEST(Screen, KeypadEnterChoosesABoardAndFunctionKeysStartTheGame) {
    struct Case {
        const char* what;
        const char* key;
    };
    const Case cases[] = {{"F11", "\x1b[23~"}, {"F12", "\x1b[24~"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        PtyRun* run = launch(dir);
        std::vector<PtyStep> steps = toTheStartPrompt("I\x1bOM");  // keypad Enter ends the choice
        ASSERT_EQ(ptyDialogue(run, steps, WAIT_MILLIS), "") << c.what;
        ptyType(run, c.key);
        EXPECT_TRUE(ptyWaitUntil(
            run, [&] { return showsStartedGame(run); }, WAIT_MILLIS))
            << c.what << " did not start the game\n"
            << ptyScreen(run);
        ptyFinish(run);
    }
}

TEST(Screen, KeypadDigitsMoveThePlayerOnBoardI) {
    ScratchDir dir;
    PtyRun* run = launch(dir);
    PLAY(run, "I\r");
    std::mt19937 random(5);
    int keypadMoves = 0;
    for (int attempt = 0; attempt < 40 && keypadMoves < 3; ++attempt) {
        int row = -1, col = -1;
        ASSERT_TRUE(ptyFindBoldCell(run, &row, &col)) << ptyScreen(run);
        int toRow = -1, toCol = -1;
        for (int dr = -1; dr <= 1 && toRow < 0; ++dr) {
            for (int dc = -1; dc <= 1 && toRow < 0; ++dc) {
                unsigned ch = ptyChar(run, row + dr, col + dc);
                if ((dr || dc) && ch >= '0' && ch <= '9' && !ptyBlinks(run, row + dr, col + dc)) {
                    toRow = row + dr;
                    toCol = col + dc;
                }
            }
        }
        if (toRow < 0) {
            std::string failure;
            ASSERT_TRUE(moveByEmphasis(run, random, &failure)) << failure << "\n" << ptyScreen(run);
            continue;
        }
        // ESC O p .. ESC O y stand for 0 .. 9.
        char digit = static_cast<char>(ptyChar(run, toRow, toCol));
        ptyType(run, std::string("\x1bO") + static_cast<char>('p' + (digit - '0')));
        ASSERT_TRUE(ptyWaitUntil(
            run,
            [&] {
                int r = -1, c = -1;
                return ptyFindBoldCell(run, &r, &c) && r == toRow && c == toCol;
            },
            5000))
            << "keypad " << digit << " to " << toRow << ", " << toCol << "\n"
            << ptyScreen(run);
        ++keypadMoves;
    }
    EXPECT_EQ(keypadMoves, 3);
    ptyFinish(run);
}
