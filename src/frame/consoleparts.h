// The four parts of the console, and what each gives the others: the
// screen (console.cpp), the keyboard (keyboard.cpp), the line editor of
// typed answers (lineeditor.cpp) and the clock (clock.cpp). Each keeps its
// own small state record. Only the parts include this; the game's console
// header is console.h.
#pragma once

// ---- The screen ----

// Sends the terminal what it does not show yet of the copy of the screen,
// its cursor where the copy's is, and what is buffered, with the way out
// for it given to the platform first.
void flushOutput();
// Forgets what is buffered: the copy of the screen holds it, and a repaint
// sends it. Called by the wait for a larger window.
void dropOutput();
// A line feed at the tracked cursor, scrolling on the last row; sent after
// what was written before it, as a carriage return and a line feed.
void lineFeed();
// One glyph at the tracked cursor in the look of the text, wrapping first
// when the row is full.
void putGlyph(unsigned char ch);
// Shows or hides the cursor: it shows only while a prompt waits.
void showCursor(bool shown);
// The tracked cursor's column; SCREEN_COLS when a wrap is due.
int cursorColumn();
// The tracked cursor as a count of cells from the top of the screen as it
// stood at consoleOpen, so that it holds across scrolling; a wrap that is
// due counts as the next row's first cell. Called by the line editor.
long cursorCell();
// Puts the tracked cursor and the terminal's on the cell of that count.
void moveToCell(long cell);
// The request for a larger window, alone on the window as it is.
void showWindowRequest(int rows, int cols);

// ---- The keyboard ----

// A wait on the keyboard that only a key or a report ends.
constexpr long long NO_DEADLINE = -1;
// Starts the keyboard afresh: no key pending, the poll clock at now.
// Called by consoleOpen.
void openKeyboard();
// Microseconds on the console's clock, which paces the polls: real time
// less the time the console held everything for the terminal.
long long consoleMicros();
// After a prompt or a pause the polls stand for time from now on.
void resyncPacing();
// Waits on the keyboard until deadline (consoleMicros, or NO_DEADLINE), or
// until bytes come, and decodes what came; the bytes read.
int readKeyboard(long long deadline);
// While the window is too small, shows the request and waits; true when it
// waited, the screen then to be painted again.
bool waitForWindow();
// Answers what the terminal reported (a stop, a resize): the wait for the
// window and the repaint, standing for no time on the console's clock.
void answerTerminal();

// ---- The line editor ----

// Forgets any line typed before. Called by consoleOpen.
void openLineEditor();
