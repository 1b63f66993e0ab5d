// The seam between the game and the terminal. terminal.cpp implements it on a
// POSIX terminal for the program; the tests link a scripted terminal with a
// virtual clock and a screen model instead. Nothing outside frame/ calls
// these functions but the program's entry, which opens the terminal with
// platformOpen; with the file layer of files.h they are all the game does
// with the machine: the terminal, the clock, signals and files. Listed in the
// order the program uses them.
#pragma once

// Puts the terminal into the game's raw mode and installs the handlers that
// restore it on every way out. Ends the program with a message on standard
// error and status 1, before anything reaches the terminal, when TERM is
// "dumb" or standard input or output is not a terminal; an unset or unknown
// TERM gets the ANSI sequences all the same. Called by the program's entry.
void platformOpen();

// Empty keyboard polls between two waits on the keyboard. Called by pollKey.
int platformPollBatch();
// Real time that one empty poll stands for.
constexpr long long POLL_SLICE_MICROS = 10;

// What a way out that the console does not see (a signal, the end of input,
// the terminal gone, a suspension) sends before the shell takes the terminal
// back: plain attributes, the whole window scrolling and the cursor shown
// under the game's last line. The console gives it, before the output it
// follows is sent, whenever it changes; the handlers only write it. Called
// by the console's output buffer.
constexpr int EXIT_BYTES_MAX = 64;
void platformSetExit(const char* leave, int count);
// Sends count bytes to the terminal, all of them. Called by the console's
// output buffer when it flushes.
void platformWrite(const char* bytes, int count);
// What platformRead returns when the terminal has something to report
// (platformTakeEvents) or a signal's handler cut its wait short.
constexpr int PLATFORM_INTERRUPTED = -1;
// Waits at most waitMicros (0: not at all; below 0: for as long as it takes)
// for keyboard bytes and reads what is there, up to capacity. Returns the
// count, 0 when none came, PLATFORM_INTERRUPTED when the terminal has
// reported something meanwhile. Ends the program (terminal restored, a
// message on standard error, status 1) when standard input has reached its
// end or the terminal has gone away. Called by the console's waits on the
// keyboard.
int platformRead(unsigned char* buffer, int capacity, long long waitMicros);
// What the terminal has reported since the last call, a set of these bits:
// the program was continued after a stop (the screen may hold anything), or
// the window's size changed. Called by the console when platformRead or
// platformSleep was cut short.
constexpr int PLATFORM_RESUMED = 1;
constexpr int PLATFORM_RESIZED = 2;
int platformTakeEvents();
// The window's size; false when the terminal does not know it.
bool platformWindowSize(int* rows, int* cols);
// The code the terminal's erase key sends (usually 127). Called by the
// console, which hands it to the key decoder with the bytes read.
unsigned char platformEraseChar();
// True when the terminal shows UTF-8, false for the ASCII stand-ins.
bool platformUtf8();
// False when the player has asked for no colour (NO_COLOR set and not
// empty): the emphases then keep to bold, underline and reverse.
bool platformColour();

// Asks the scheduler for a short slice, so that a wake-up for a key or a
// ghost step takes the processor from a busy program at once; policy and
// niceness stay as found, and nothing changes where the system lacks it.
// Called when the terminal opens, and by the benchmark for its own
// processes, which must have the same chances as the program.
void platformAskShortSlice();
// Monotonic microseconds, for pacing and the escape wait.
long long platformMicros();
// Microseconds since local midnight by the system clock. Called by readClock.
long long platformMicrosSinceMidnight();
// The local date and time as "2026-12-22T10:15:03", NUL-terminated, cut to
// capacity. Called by readDateTime.
void platformLocalDateTime(char* text, int capacity);
// Sleeps without reading the keyboard; returns early, true, when the terminal
// reports something (platformTakeEvents). Called by pauseFor, pauseBriefly
// and readClockForTiming.
bool platformSleep(long long micros);

// Break keys. Guarded: Ctrl-C, Ctrl-\ and Ctrl-Z arrive as the codes 3, 28 and
// 26 and neither end, interrupt nor suspend the program. Released: the
// dispositions found at start are back, with the terminal restored first.
// Called by guardBreaks and releaseBreaks.
void platformGuardBreaks();
void platformReleaseBreaks();
// While on (the break keys released), Ctrl-C and Ctrl-Z arrive as the codes
// 3 and 26 instead of their signals; Ctrl-\ keeps its effect. Off gives the
// released keys back their signals. Called by awaitControlKey.
void platformBreakKeysAsKeys(bool on);

// Restores the terminal (harmless when done already). Called by consoleClose.
void platformRestore();
// Ends the program with the given status, the terminal restored.
[[noreturn]] void platformExit(int status);
