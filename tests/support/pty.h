// Runs the built program in a pseudo-terminal (80 x 25 unless told) and
// reads its screen through a terminal model, as a player would see it. The
// one launcher of the end-to-end tests, the fault tests and the benchmark.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "celllook.h"

struct PtyRun;  // one running program; opaque

// How a program is started in a fresh pseudo-terminal.
struct PtyOptions {
    std::string binary;  // the program to run; "": the one this build made
    std::string workDir = ".";
    int rows = 25;
    int cols = 80;
    std::vector<std::string> env;   // extra environment entries, "NAME=value"
    std::vector<std::string> args;  // command-line arguments after the program's name
    bool ignoreHangUp = false;      // SIGHUP ignored, as under nohup
    unsigned user = 0;              // run as this user id, with its number as the group too; 0: as the tests run
    unsigned group = 0;             // with user, run in this group instead of the user's number
    long long fileSizeLimit = 0;    // bytes a file may grow to (a write past it fails, EFBIG); 0: none
    // With a limit, SIGXFSZ ignored; false: at its default, as a shell's
    // ulimit leaves it.
    bool ignoreSizeSignal = true;
    void (*body)() = nullptr;  // run in the child in place of the program; the child then ends, status 0
    int errorFd = -1;          // the child's standard error; -1: the terminal
    bool keepOutput = false;   // the raw bytes written are kept for ptyOutput
};

// A started child: its process, the master side (non-blocking) and the
// slave side, both the caller's to close, and the slave's modes before.
struct PtyChild {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;
    struct termios before = {};
};

// A fresh pseudo-terminal pair, neither side the caller's controlling
// terminal nor inherited by programs started later. Returns 0, or -1 when
// none could be had.
int ptyOpenPair(int* master, int* slave);
// Starts the child on a fresh pseudo-terminal as its controlling terminal.
// False when no terminal or process could be had.
bool ptySpawn(const PtyOptions& how, PtyChild* child);

// Starts the program, its output read into a terminal model of its size.
PtyRun* ptyLaunch(const PtyOptions& how);
// The same, 80 x 25, in the given working directory.
PtyRun* ptyStart(const std::string& workDir);
pid_t ptyPid(PtyRun* run);
// Changes the window size, as a player dragging the window would.
void ptyResize(PtyRun* run, int rows, int cols);
// Types bytes at the terminal.
void ptyType(PtyRun* run, const std::string& bytes);
// Reads what the program writes until the screen shows text, or the timeout
// passes. Returns true when it showed.
bool ptyWaitFor(PtyRun* run, const std::string& text, int timeoutMillis = 5000);
// Reads what the program writes, in small pieces, until ready() holds after
// one of them, or the timeout passes. Returns true when it held. A screen
// that stands only for a moment between two writes is seen this way.
bool ptyWaitUntil(PtyRun* run, const std::function<bool()>& ready, int timeoutMillis = 5000);
// Reads for the given time.
void ptyPump(PtyRun* run, int millis);
// Waits at most timeoutMicros (0: not at all) for output and reads one piece
// of it; returns its bytes, 0 when none came.
int ptyReadSome(PtyRun* run, long long timeoutMicros);
// Monotonic microseconds, and when the last piece of output came.
long long ptyMicros();
long long ptyLastOutputMicros(PtyRun* run);
// With keepOutput, the raw bytes written since the start or the last clear
// (the oldest dropped past a megabyte).
const std::string& ptyOutput(PtyRun* run);
void ptyClearOutput(PtyRun* run);
std::string ptyRow(PtyRun* run, int row);
std::string ptyScreen(PtyRun* run);
unsigned ptyChar(PtyRun* run, int row, int col);
bool ptyBlinks(PtyRun* run, int row, int col);
// A cell's attributes.
using PtyLook = CellLook;
PtyLook ptyLook(PtyRun* run, int row, int col);
// Where the terminal's cursor stands, and whether it shows.
void ptyCursor(PtyRun* run, int* row, int* col);
bool ptyCursorVisible(PtyRun* run);
// The lowest row that shows anything but blanks; -1 for none.
int ptyLastTextRow(PtyRun* run);
// The terminal's modes now.
struct termios ptyModes(PtyRun* run);
// True when the screen shows text (UTF-8) from (row, col) on, one character a cell.
bool ptyTextAt(PtyRun* run, int row, int col, const std::string& text);
// The first cell, row by row, from which the screen shows text; false when none.
bool ptyFind(PtyRun* run, const std::string& text, int* row, int* col);
// Bell characters the program has written so far.
int ptyBells(PtyRun* run);
// Sends a signal to the program.
void ptySignal(PtyRun* run, int signal);
// Closes the terminal's master side, as when a terminal window is closed.
void ptyHangUp(PtyRun* run);
// Waits for the program to end; returns its wait status, or -1 on timeout.
int ptyWaitExit(PtyRun* run, int timeoutMillis = 5000);
// Stalls the terminal: asks the program for one repaint after another (a
// continue signal each), reading none of its output, until its write to the
// terminal blocks on a full buffer. True when it has blocked there within
// the timeout.
bool ptyStallOutput(PtyRun* run, int timeoutMillis = 10000);
// Waits for the program to end as ptyWaitExit does, but reads none of its
// output meanwhile, so that a stalled terminal stays stalled.
int ptyWaitExitUnread(PtyRun* run, int timeoutMillis = 5000);
// What the kernel counted for the program (its processor time, its peak
// memory); all zero until it has ended.
const struct rusage& ptyUsage(PtyRun* run);
// 1 when the terminal's modes after the end are the ones it had at start.
int ptyModesRestored(PtyRun* run);
// Stops the program if it still runs and frees everything.
void ptyFinish(PtyRun* run);

// The path of libfaketime in the usual library folders, or "" when it is not
// installed.
std::string ptyFaketimeLibrary();
// Environment entries that run the program under that library with its
// clocks, sleeps and waits going factor times faster.
std::vector<std::string> ptyFasterClockEnv(const std::string& library, int factor);

// ---- Dialogues ----

// One exchange with the program: keys typed, then the text that the screen
// shows in answer ("": none awaited).
struct PtyStep {
    std::string keys;
    std::string then;
};
// Takes the steps in order, each awaiting its text for up to timeoutMillis.
// Returns "" when every text showed, otherwise which step failed, with the
// screen.
std::string ptyDialogue(PtyRun* run, const std::vector<PtyStep>& steps, int timeoutMillis = 10000);

// ---- The game as a player reads it ----

constexpr unsigned PTY_PLAYER_GLYPH = 0x263B;  // code page 437's 2
constexpr unsigned PTY_WALL_GLYPH = 0x2591;    // code page 437's 176

// The player's cell on the board (rows 0..22); false when not shown.
bool ptyFindPlayer(PtyRun* run, int* row, int* col);
// The same by the player's emphasis alone, as under LANG=C where its glyph is
// '@' like a cell's: the one bold cell of the board; false unless exactly one.
bool ptyFindBoldCell(PtyRun* run, int* row, int* col);
// The score shown on the status line (row 23, columns 40..49); -1 when the
// field holds no number.
long ptyScore(PtyRun* run);

// The start cells of the six ghosts, as (row, column).
constexpr int PTY_GHOST_STARTS[6][2] = {{5, 19}, {5, 57}, {10, 19}, {10, 57}, {15, 19}, {15, 57}};
// A new game as it stands before the first ghost step: the walls all round,
// the player at (10, 38), a ghost blinking on each start cell and nowhere
// else, the blinking WARNING at row 23, columns 29..37, and the score 0.
bool ptyShowsGameStart(PtyRun* run);
// What of that is missing, for a failure message; "" when nothing.
std::string ptyGameStartFaults(PtyRun* run);

struct PtyMove {
    int fromRow, fromCol, toRow, toCol;
    char key;
    long scoreBefore, scoreAfter;
    bool ghostMet;  // the bell rang or a ghost was caught on the way
};
// One move read from the screen: the player's first neighbour holding a
// typable character and no ghost is typed, and the player and the score are
// awaited there. False when no move could be made or it did not show.
bool ptyMove(PtyRun* run, PtyMove* move, int timeoutMillis = 5000);

// The number that follows text on the screen, or -1 when the text is not there.
long ptyNumberAfter(PtyRun* run, const std::string& text);
