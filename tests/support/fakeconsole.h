// The scripted terminal the unit tests run the game on: typed bytes with
// empty polls between them, a virtual clock, and a screen model fed with the
// very bytes the real terminal would get.
#pragma once

#include <functional>
#include <string>

#include "celllook.h"

// Thrown by the scripted terminal when the game asks for input after the
// script has run out, so that a test ends instead of polling forever.
struct ScriptEnded {};
// Thrown by platformExit, so that a test can check the status.
struct ProgramExited {
    int status;
};

// A fresh 80 x 25 screen, an empty script, the clock at the given time of day
// (in microseconds since midnight), breaks released, UTF-8 output, a poll
// batch of 1, and the console opened on it. Also puts everything else the
// program keeps back to its load-time value with the program's own reset
// (resetProgram): the game state, the playfield, the random generator, the
// break guard's flag, the sign-in's offer and seed count, no file fault
// armed and no lock held.
void fakeReset(long long microsSinceMidnight = 12LL * 3600 * 1000000);

// Script: bytes become readable after the empty polls queued before them.
void fakeType(const std::string& bytes);
// Queues n empty polls: n slices of POLL_SLICE_MICROS in which nothing is
// typed. A read that waits takes the slices its wait spans (at least one),
// moving the clock on by them; a read that does not wait takes one and
// leaves the clock; a read with no time limit takes them all.
void fakeIdle(long n);
// What is queued after this is typed once the virtual clock has gone on by
// micros from when everything queued before has been read. A read that
// waits for keys meanwhile takes its whole wait, or ends when they come; one
// with no time limit takes the clock on to them.
void fakeWait(long long micros);
// Standard input ends after what is queued so far: the keyboard read that
// reaches it ends the program with status 1 (ProgramExited), as the real
// terminal does.
void fakeEndInput();
// Once the reads reach it, the terminal reports events (PLATFORM_RESUMED,
// PLATFORM_RESIZED): the read then returns PLATFORM_INTERRUPTED, after
// action, which does what came with them (a shell's lines written over the
// screen, the window resized).
void fakeReport(int events, std::function<void()> action = nullptr);
// Bytes not yet read by the game.
std::string fakeUnread();

// The virtual clock, in microseconds since midnight (wraps at midnight).
long long fakeNow();
void fakeAdvance(long long micros);
// Output in ASCII stand-ins instead of UTF-8.
void fakeSetUtf8(int on);
// Colour allowed (true after fakeReset), or not, as under NO_COLOR; taken by
// the next consoleOpen.
void fakeSetColour(bool on);
// Empty polls between two waits on the keyboard, as the real terminal's
// batch; taken by the next consoleOpen.
void fakeSetPollBatch(int polls);

// Screen model. Each look first sends what the console still holds, so a
// test sees everything written so far.
std::string screenRow(int row);         // the row as UTF-8, trailing blanks kept
std::string screenText();               // all 25 rows, each followed by '\n'
unsigned screenChar(int row, int col);  // Unicode code point, 32 for blank
bool screenBlinks(int row, int col);
bool screenEmphasised(int row, int col);  // the emphasis that comes with blinking
// A cell's attributes.
using ScreenLook = CellLook;
ScreenLook screenLook(int row, int col);
int cursorRow();
int cursorCol();
bool screenCursorVisible();
int bellCount();
// "" when the console's copy of the screen (shownScreen) is what the model
// shows, cell by cell with the attributes, the cursor and its visibility;
// otherwise the differences.
std::string screenCopyFaults();
// The whole model, of whatever size: every cell with its attributes, then
// the cursor and its visibility. Two dumps are equal when the screens are.
std::string screenDump();
// cellsOf the model: every cell as the terminal holds it, erased or written.
std::string screenCells();
// Bytes fed to the model alone, as another program would write them; what
// the console still holds comes after them.
void fakeScribble(const std::string& bytes);
// The window's size changed, as a window dragged larger or smaller: the
// model's, and the size the console is told. Reported by fakeReport.
void fakeResizeScreen(int rows, int cols);

// Traffic to the terminal.
// Every byte written since the last clear (sends it first), but the switches
// of the cursor's visibility, which stand between each prompt and its echo.
std::string fakeWritten();
long fakeWriteCalls();  // writes the console made by itself since the last clear
// When each of those writes was made, on the virtual clock, and its bytes:
// "micros+bytes " for each, so that two runs that wrote the same at the same
// times give the same text.
std::string fakeWriteTimes();
size_t fakeBytesWritten();  // bytes sent since the last clear, without sending what is held
void fakeClearWritten();

// Break guard as the terminal sees it: 1 while guarded.
int fakeBreaksGuarded();
// True while Ctrl-C and Ctrl-Z arrive as keys (platformBreakKeysAsKeys).
bool fakeBreakKeysAsKeys();
// The way-out bytes the console last gave the platform.
std::string fakeLeaveBytes();
// Called at the start of every keyboard read the game makes, with
// needsInput 1 when a read that may wait finds the script empty (ScriptEnded
// follows unless the hook queues more), 0 otherwise. Lets a test check the game's state
// throughout and type in answer to what it shows. fakeReset sets it to none.
extern void (*fakeReadHook)(int needsInput);

// Keyboard reads since the last fakeReset that may wait (a wait with a
// limit or without one), not those that only look: each is a wake-up of
// the real terminal.
long fakeWaitingReads();
// Times platformSleep was called and the virtual time it slept.
long fakeSleeps();
long long fakeSleptMicros();
