// Console, keyboard and clock services: everything the game does with the
// screen, the keyboard and the clock goes through these functions. They run
// over the platform seam of platform.h (the real terminal in the program, a
// scripted terminal in the tests), in four parts: the screen (console.cpp),
// the keyboard (keyboard.cpp), the line editor of typed answers
// (lineeditor.cpp) and the clock (clock.cpp). The game calls all but the
// last five, which start and end the console and keep its copy of the
// screen.
#pragma once

#include <cstdint>

constexpr unsigned char PLAYER_GLYPH = 2;
constexpr unsigned char WALL_GLYPH = 176;
constexpr const char* CLEAR_SCREEN = "\x1b[2J";
constexpr const char* BLINK_ON = "\x1b[5m";
constexpr const char* ATTR_OFF = "\x1b[0m";

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int32_t TICKS_PER_DAY = 1573040;

// Moves the cursor to (row, column) of the 80 x 25 screen.
void setCursor(int16_t row, int16_t col);
// Where the cursor stands, as the console has followed it. Called by the
// results screen, which writes below the replay menu and comes back.
void getCursor(int16_t* row, int16_t* col);
// The next key, 0..255, or 0 when none is waiting. Never waits for a key; an
// empty poll stands for a fixed slice of time, POLL_SLICE_MICROS, on the
// console's poll clock (see platformPollBatch). Cursor and function keys
// arrive as 0 and then their PC scan code.
int pollKey();
// The same poll standing for no time: its empty polls move no clock and
// never wait, and every platformPollBatch-th looks at the keyboard. Called
// at the catch points of play, whose empty polls the ghost clock does not
// count either, so that keys and busy work never slow the ghosts.
int pollKeyUntimed();
// As many as maxEmpty polls in one: returns the first key (0: none) and sets
// emptyPolls to the empty polls made before it, a cursor key's leading 0
// counting as one. Sleeps until the poll clock reaches the end of the
// maxEmpty-th slice; a key ends the sleep at once, and the polls counted then
// are the slices that have really passed. A key that comes only with the
// last slice is left for the poll after. Returns sooner with no key and
// fewer polls only when a wait ends with nothing typed before its time (the
// tests' scripted terminal, run out): the caller polls on for the rest.
// With aheadEmpty > 0 the sleep goes on past that end for as many slices
// more, unless a key or a report of the terminal comes first; it returns
// all the same as it would have at the end, and the console then stands
// behind: its clock (readMicros too) reads that end and moves on only as
// its polls and waits take slices, and the first of them to reach what
// ended the sleep meets it as a read of that time would have. Everything
// the game does meanwhile is done as it would have been at its time. Called
// by the game loop between its clock tests, with slices ahead when the work
// due at the end writes nothing.
int pollIdle(int32_t maxEmpty, int32_t aheadEmpty, int32_t* emptyPolls);
// Waits for a key in accepted (nullptr: any key) and returns it, with no
// time limit: nothing runs while no key is typed. Every other key, and a
// cursor key's leading 0, is passed over unseen. Called by the prompts.
unsigned char awaitKey(const char* accepted);
// The same with a lower-case letter taken as its upper-case one: the key is
// returned in upper case. Called by the prompts that take either case.
unsigned char awaitKeyAnyCase(const char* accepted);
// The same as awaitKey, with Ctrl-C and Ctrl-Z read as the keys 3 and 26
// instead of ending or suspending the program; Ctrl-\ keeps its effect.
// Called by the control character prompt, which refuses them by name.
unsigned char awaitControlKey(const char* accepted);
// Waits with no time limit for the next key other than a cursor key's
// leading 0 and returns it; emptyPolls is set to the empty polls a loop of
// pollKey would have made meanwhile: the slices passed on the poll clock,
// and one for each leading 0. The cursor shows meanwhile. Called by the
// instructions offer, whose waiting seeds the generator.
int awaitKeyCounting(int64_t* emptyPolls);
// Ten polls of the keys already typed, none of them waiting: discards up to
// ten waiting keys, then sends what was written, so that keys typed once it
// shows are kept. Returns the tenth poll's result, which the game keeps as
// its last key unless it reads a key at once.
unsigned char drainKeys();
// Clock ticks since local midnight, 0..1573039, about 18.2 a second.
int32_t readClock();
// The same, first waiting out a tick that ends in less than a millisecond:
// a drawing quicker than that, timed from this reading to a readClock, is
// never taken for a tick. Called by drawPlayfield at its start.
int32_t readClockForTiming();
// Waits until the clock has advanced by units / 80 ticks.
void pauseFor(int16_t units);
// Monotonic microseconds, less the time the console held the game for the
// terminal (a window too small, a repaint); sends nothing and waits for
// nothing, so that play can time every key. Called by the noting of keys.
long long readMicros();
// The local date and time as "2026-12-22T10:15:03" (capacity 20 holds it),
// NUL-terminated. Called by the history of games.
void readDateTime(char* text, int capacity);
// Waits about the given number of milliseconds, with everything written shown
// first. Used where a screen must stay long enough to be watched.
void pauseBriefly(int milliseconds);
// A note over the last row (row 24), which the game leaves empty, in plain
// ASCII whatever the locale (any other byte shows as "?"): sent at once,
// kept out of the copy of the screen and drawn again by every repaint
// while it stands. clearLastRowNote puts the row back from the copy; a clear
// of the screen takes the note with it, and so does anything written on
// the last row. Called while the player file's lock is waited for.
void showLastRowNote(const char* text);
void clearLastRowNote();
// Sends what is written and answers what the terminal has reported (a stop,
// a resize: the repaint), reading no key: what is typed meanwhile stays
// typed. Called between the slices of a wait that is not on the keyboard.
void keepUpWithTerminal();
// Index of ch in the NUL-terminated text, or -1 (also for ch 0).
int16_t findChar(const char* text, unsigned char ch);
// printf-style output: %d (16-bit), %ld (32-bit), %c, %s, with field widths.
// The format is the program's own text and may hold CLEAR_SCREEN, BLINK_ON
// and ATTR_OFF; the values are data and are always shown as glyphs.
// The attribute lets the compiler check each value against its conversion.
__attribute__((format(printf, 1, 2))) void writeText(const char* format, ...);
// The text, then a line feed.
void writeLine(const char* text);
// One character at the cursor: 7 rings, 10 is a line feed, 13 a carriage
// return; every other code shows as its glyph. PLAYER_GLYPH and WALL_GLYPH
// come with the player's and the walls' emphasis, which no other cell has.
void writeChar(unsigned char ch);
// One character shown as its glyph whatever its code, for bytes that come
// from files (the manual).
void writeGlyph(unsigned char ch);
// The next word of typed line input, NUL-terminated, at most capacity - 1
// characters (the rest of a longer word is cut off). The rest of the line
// stays for the next readWord. The line is read with the console's own echo
// and editing: Backspace and the terminal's erase key rub out a character,
// Ctrl-U the line, Enter ends it; escape keys are passed over. Keys already
// typed begin the line.
void readWord(char* buffer, int capacity);
// Ends the program at once with status: the break guard released, the
// console closed. Called after a failure of the player file (status 1).
[[noreturn]] void endProgram(int status);

// Starts the services on an opened platform. Called by the program's entry
// before anything is written, and by each test.
void consoleOpen();
// Sends the terminal what is written: the cells of the copy it does not
// show yet, in the fewest bytes the console finds (each look set once, the
// shortest cursor moves, no cell sent that already shows), then the cursor
// where the copy has it. The console does this itself before every wait,
// clock reading and close; called by the scripted terminal before it shows
// its screen to a test.
void consoleFlush();
// Sends what is still buffered and leaves the terminal as it was found,
// with the shell's prompt under the last line the game used. Called by the
// program's entry and endProgram.
void consoleClose();

// The console's copy of the 80 x 25 screen, kept as output is written: each
// cell's code page 437 code and look, the cursor, the look that text is
// written in and whether the cursor shows. The terminal is sent its
// changes, not the calls that made them. A look is a set of these bits:
// text after BLINK_ON blinks, and is reversed where terminals do not blink;
// PLAYER_GLYPH drawn by writeChar is bold bright white on magenta (bold and
// reversed, steadily, under NO_COLOR); WALL_GLYPH drawn by writeChar is
// underlined.
constexpr unsigned char LOOK_BLINK = 1;
constexpr unsigned char LOOK_PLAYER = 2;
constexpr unsigned char LOOK_WALL = 4;
struct ShownCell {
    unsigned char code;  // 0 where cleared; a 0 written shows blank and is kept as a space
    unsigned char look;
};
struct ShownScreen {
    ShownCell cells[SCREEN_ROWS][SCREEN_COLS];
    int row, col;        // the cursor; col 80: a wrap is due before the next glyph
    unsigned char look;  // of the text written next: 0 or LOOK_BLINK
    bool cursorShown;    // the cursor shows only while a prompt waits for the player
};
// The copy as it stands. Called by the tests, which hold it against the
// screen.
const ShownScreen& shownScreen();
// Draws the whole screen again from the copy, over whatever the terminal
// shows: the whole window cleared (the game keeps to its top-left 80 x 25,
// the rest stays clean), every cell written since it was cleared, then the
// cursor and its visibility as they stood. Output not yet sent is dropped,
// as the copy already holds it. Called where something else may have
// spoiled the screen: a return from a suspension, a window that was too
// small.
void repaintScreen();
