// The console services: output through one buffer onto an emulated 80 x 25
// PC text screen with code page 437 glyphs, kept in a copy of the screen that
// can repaint it; the keyboard poll with its pacing over the key decoder of
// keys.h, the tick clock and its pause, and the word read of the number
// prompts. All terminal traffic goes through platform.h.
#include "frame/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/breakguard.h"
#include "frame/cp437.h"
#include "frame/keys.h"
#include "frame/platform.h"

namespace {

constexpr int OUTPUT_SIZE = 16384;              // a whole screen of 3-byte glyphs and then some
constexpr int READ_SIZE = 32;                   // bytes taken from the keyboard at a time
constexpr int LINE_SIZE = 256;                  // a typed line: 255 characters and its line feed
constexpr long long RESYNC_MICROS = 100000;     // a poll clock further behind than this starts afresh
constexpr long long MIN_SLEEP_MICROS = 1000;    // keeps pauseFor from spinning at the end of a tick
constexpr long long EDGE_MARGIN_MICROS = 1000;  // a timed drawing starts at least this long before a tick's end
constexpr long long MICROS_PER_DAY = 86400LL * 1000000;
constexpr long long NO_DEADLINE = -1;  // a wait on the keyboard that only a key or a report ends
constexpr int DRAIN_POLLS = 10;
constexpr long long TICK_NUMERATOR = 1193180;              // ticks per ...
constexpr long long TICK_DENOMINATOR = 65536LL * 1000000;  // ... microseconds
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char ERASE_KEY = 8;               // Backspace, and the terminal's erase key as the decoder gives it
constexpr unsigned char KILL_KEY = 21;               // Ctrl-U
constexpr const char* SCROLL_REGION = "\x1b[1;25r";  // the 25-row screen scrolls alone in a taller window; homes
constexpr const char* WHOLE_WINDOW = "\x1b[r";       // the whole window scrolls again; homes the cursor
constexpr const char* CURSOR_SHOWN = "\x1b[?25h";
constexpr const char* CURSOR_HIDDEN = "\x1b[?25l";
constexpr int TAB_WIDTH = 8;
constexpr int LOOK_BYTES_MAX = 24;

// What the terminal is told for each bit of a look, in colour and without.
struct LookRendition {
    unsigned char look;
    const char* parameters;
    const char* plainParameters;  // under NO_COLOR
};
constexpr LookRendition LOOK_RENDITIONS[] = {
    {LOOK_BLINK, ";5;7", ";5;7"},
    {LOOK_PLAYER, ";1;95", ";1"},
    {LOOK_WALL, ";4", ";4"},
};

// What the platform was last given for a way out: the row it was made from.
struct ExitGiven {
    bool given;
    int lastRow;
};

// The console's whole state.
struct ConsoleState {
    bool open;                 // between consoleOpen and consoleClose
    char output[OUTPUT_SIZE];  // bytes not yet sent to the terminal
    int outputCount;           // bytes used in output
    ShownScreen screen;        // what the terminal shows once output is sent
    unsigned char shownLook;   // the look the terminal is in once output is sent
    int lowestRow;             // lowest row written since the last clear, -1 for none
    bool colour;               // platformColour, kept for each glyph's sake
    ExitGiven exit;            // what platformSetExit was last given
    long scrolls;              // rows the screen has scrolled since consoleOpen
    long long heldMicros;      // real time the console held everything for the terminal

    int pollBatch;        // platformPollBatch, kept here for the empty poll's sake
    int emptyPolls;       // pollKey's empty polls not yet on pollClock
    int untimedPolls;     // pollKeyUntimed's empty polls since its last look at the keyboard
    long long pollClock;  // platformMicros that the empty polls before those stand for, a slice each

    char line[LINE_SIZE];    // typed line that readWord is working through
    int lineCount, linePos;  // bytes in line, next byte to read
};

ConsoleState con;

// ---- Output ----

void publishExit();

void flushOutput() {
    if (con.outputCount > 0) {
        publishExit();
        platformWrite(con.output, con.outputCount);
    }
    con.outputCount = 0;
}

void emit(const char* bytes, int count) {
    if (con.outputCount + count > OUTPUT_SIZE) flushOutput();
    std::memcpy(con.output + con.outputCount, bytes, count);
    con.outputCount += count;
}

void emitText(const char* text) { emit(text, static_cast<int>(std::strlen(text))); }

void emitMove(int row, int col) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, col + 1);
    emitText(move);
}

// The select graphic rendition that takes the terminal from one look to
// another, into out (LOOK_BYTES_MAX bytes); "" when they are the same.
void lookSequence(unsigned char from, unsigned char to, char* out) {
    out[0] = 0;
    if (from == to) return;
    if (to == 0) {
        std::strcpy(out, ATTR_OFF);
        return;
    }
    if (from == 0 && to == LOOK_BLINK) {
        std::strcpy(out, "\x1b[5;7m");  // reverse video too, where terminals do not blink
        return;
    }
    std::strcpy(out, "\x1b[0");
    for (const LookRendition& rendition : LOOK_RENDITIONS) {
        if (to & rendition.look) std::strcat(out, con.colour ? rendition.parameters : rendition.plainParameters);
    }
    std::strcat(out, "m");
}

void showLook(unsigned char look) {
    if (look == con.shownLook) return;  // the case of nearly every glyph
    char sequence[LOOK_BYTES_MAX];
    lookSequence(con.shownLook, look, sequence);
    emitText(sequence);
    con.shownLook = look;
}

// Erasing takes the terminal's current attributes into the cells it
// clears on some terminals: it is done with plain ones.
void plainForErasing() {
    if (con.shownLook != 0) showLook(0);
}

void showCursor(bool shown) {
    if (shown == con.screen.cursorShown) return;
    emitText(shown ? CURSOR_SHOWN : CURSOR_HIDDEN);
    con.screen.cursorShown = shown;
}

void clearCells() {
    std::memset(con.screen.cells, 0, sizeof con.screen.cells);
    con.lowestRow = -1;
}

// The copy scrolls up one row under the scroll region.
void scrollCells() {
    std::memmove(con.screen.cells[0], con.screen.cells[1], sizeof con.screen.cells[0] * (SCREEN_ROWS - 1));
    std::memset(con.screen.cells[SCREEN_ROWS - 1], 0, sizeof con.screen.cells[0]);
    if (con.lowestRow >= 0) con.lowestRow--;
    con.scrolls++;
}

bool onLastRow() { return con.screen.row >= SCREEN_ROWS - 1; }

// The tracked cursor goes to column 0 of the next row, scrolling on the last.
void moveDown() {
    if (!onLastRow()) {
        con.screen.row++;
    } else {
        scrollCells();
    }
    con.screen.col = 0;
}

void lineFeed() {
    if (onLastRow()) plainForErasing();
    emit("\r\n", 2);
    moveDown();
}

void carriageReturn() {
    emit("\r", 1);
    con.screen.col = 0;
}

void bell() { emit("\a", 1); }

// The bytes of one glyph in the look given, at the terminal's cursor.
void emitGlyph(unsigned char ch, unsigned char look) {
    showLook(look);
    char bytes[GLYPH_BYTES_MAX];
    emit(bytes, glyphBytes(ch, platformUtf8(), bytes));
}

// The copy takes a glyph at its cursor, which moves one column on.
void storeCell(unsigned char ch, unsigned char look) {
    con.screen.cells[con.screen.row][con.screen.col] = ShownCell{ch, look};
    if (con.screen.row > con.lowestRow) con.lowestRow = con.screen.row;
    con.screen.col++;
}

// One glyph at the tracked cursor, wrapping first when the row is full, with
// an emphasis on top of the look that text is written in.
void putEmphasised(unsigned char ch, unsigned char emphasis) {
    if (con.screen.col >= SCREEN_COLS) lineFeed();
    unsigned char look = static_cast<unsigned char>(con.screen.look | emphasis);
    emitGlyph(ch, look);
    storeCell(ch, look);
}

void putGlyph(unsigned char ch) { putEmphasised(ch, 0); }

void putGlyphs(const char* text, int count) {
    for (int i = 0; i < count; i++) putGlyph(static_cast<unsigned char>(text[i]));
}

void putPadding(int count) {
    for (int i = 0; i < count; i++) putGlyph(' ');
}

// A field of the given width, right-aligned unless leftAlign.
void putField(const char* text, int count, int width, bool leftAlign) {
    int padding = width > count ? width - count : 0;
    if (!leftAlign) putPadding(padding);
    putGlyphs(text, count);
    if (leftAlign) putPadding(padding);
}

// One of the three sequences at text (which starts with ESC); returns the
// bytes it took, 0 when text holds none of them.
int putSequence(const char* text) {
    if (std::strncmp(text, CLEAR_SCREEN, 4) == 0) {
        plainForErasing();
        emitText("\x1b[2J\x1b[H");  // ANSI.SYS homes the cursor; xterm does not
        con.screen.row = 0;
        con.screen.col = 0;
        clearCells();
        return 4;
    }
    if (std::strncmp(text, BLINK_ON, 4) == 0) {
        // Sent at once, as the game's sequences always are.
        if (con.shownLook == LOOK_BLINK) con.shownLook = 0;
        showLook(LOOK_BLINK);
        con.screen.look = LOOK_BLINK;
        return 4;
    }
    if (std::strncmp(text, ATTR_OFF, 4) == 0) {
        emitText(ATTR_OFF);
        con.shownLook = 0;
        con.screen.look = 0;
        return 4;
    }
    return 0;
}

// One byte of the program's own text (not of a value); returns the bytes taken.
int putOwnText(const char* text) {
    unsigned char ch = static_cast<unsigned char>(*text);
    if (ch == ESC) {
        int taken = putSequence(text);
        if (taken > 0) return taken;
    }
    if (ch == '\n') {
        lineFeed();
    } else if (ch == '\r') {
        carriageReturn();
    } else if (ch == '\a') {
        bell();
    } else {
        putGlyph(ch);
    }
    return 1;
}

// One conversion at format (just after its '%'); returns the bytes it took.
int putConversion(const char* format, va_list* args) {
    const char* p = format;
    bool leftAlign = false;
    if (*p == '-') {
        leftAlign = true;
        p++;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9' && width < SCREEN_COLS * SCREEN_ROWS) width = width * 10 + (*p++ - '0');
    bool isLong = false;
    if (*p == 'l') {
        isLong = true;
        p++;
    }
    char number[24];
    if (*p == 'd') {
        // %ld is a 32-bit value, whether the caller passed an int32_t or a long.
        long value = isLong ? static_cast<int32_t>(va_arg(*args, long)) : va_arg(*args, int);
        int count = std::snprintf(number, sizeof number, "%ld", value);
        putField(number, count, width, leftAlign);
    } else if (*p == 'c') {
        char value = static_cast<char>(va_arg(*args, int));
        putField(&value, 1, width, leftAlign);
    } else if (*p == 's') {
        const char* value = va_arg(*args, const char*);
        if (value == nullptr) value = "";
        putField(value, static_cast<int>(std::strlen(value)), width, leftAlign);
    } else if (*p == '%') {
        putGlyph('%');
    } else {
        putGlyph('%');  // not a conversion: shown as written
        return 1;
    }
    return static_cast<int>(p + 1 - format) + 1;
}

// ---- Keyboard ----

void answerTerminal();

// Microseconds on the console's clock, which paces the polls: real time
// less the time the console held everything for the terminal (a window too
// small, a repaint), which stands for no time in play.
long long consoleMicros() { return platformMicros() - con.heldMicros; }

// The poll clock with pollKey's empty polls on it. A clock further behind
// than RESYNC_MICROS (the game stopped, or the machine did) starts afresh
// from now: the time lost is not made up with a rush of polls. A wait sets
// the clock once it is over (setPollClock).
long long pollClockNow() {
    long long now = consoleMicros();
    long long clock = con.pollClock < now - RESYNC_MICROS ? now : con.pollClock;
    return clock + con.emptyPolls * POLL_SLICE_MICROS;
}

void setPollClock(long long clock) {
    con.pollClock = clock;
    con.emptyPolls = 0;
}

// After a prompt or a pause the polls stand for time from now on.
void resyncPacing() { setPollClock(consoleMicros()); }

// Whole slices from start to now, at most most.
int64_t slicesSince(long long start, int64_t most) {
    long long now = consoleMicros();
    if (now <= start) return 0;
    int64_t passed = (now - start) / POLL_SLICE_MICROS;
    return passed < most ? passed : most;
}

// Waits on the keyboard until deadline (consoleMicros, or NO_DEADLINE), or
// until bytes come or a sequence cut short has waited its time, and decodes
// what came. A deadline passed already makes it a look without a wait.
// Returns the bytes read. What the terminal reports meanwhile is answered,
// and the wait goes on.
int readKeyboard(long long deadline) {
    for (;;) {
        long long now = consoleMicros();
        long long wait = deadline == NO_DEADLINE ? -1 : deadline > now ? deadline - now : 0;
        long long expiry = pendingExpiry();
        if (expiry >= 0) {
            long long left = expiry - platformMicros();  // the escape wait is in real time
            if (left < 0) left = 0;
            if (wait < 0 || left < wait) wait = left;
        }
        unsigned char bytes[READ_SIZE];
        int count = platformRead(bytes, READ_SIZE, wait);
        if (count == PLATFORM_INTERRUPTED) {
            answerTerminal();
            continue;
        }
        now = platformMicros();
        decodeInput(bytes, count, now, platformEraseChar());
        expireInput(now);
        return count;
    }
}

// Takes decoded keys as polls would, while fewer than most empty polls are
// counted in empty: a cursor key's leading 0 is one. Returns the first other
// key, or 0 when none is left or the count is full.
int takeDecodedKey(int64_t most, int64_t* empty) {
    while (*empty < most) {
        int key = nextDecodedKey();
        if (key < 0) return 0;
        if (key != 0) return key;
        ++*empty;
    }
    return 0;
}

// Waits on the keyboard for the rest of this batch of empty polls, the one
// making the wait included, or until a key comes; bytes that make no key yet
// wait on. A key that cuts the wait short leaves that poll standing for no
// slice: the next one starts from where real time is. The cursor is hidden:
// these are play's polls.
void waitForKeys() {
    showCursor(false);
    flushOutput();
    long long deadline = pollClockNow() + POLL_SLICE_MICROS;
    while (readKeyboard(deadline) > 0 && decodedKeys.count == 0) {}
    setPollClock(decodedKeys.count > 0 && consoleMicros() < deadline ? deadline - POLL_SLICE_MICROS : deadline);
}

// ---- Prompts ----

unsigned char upperCase(unsigned char key) {
    return key >= 'a' && key <= 'z' ? static_cast<unsigned char>(key - ('a' - 'A')) : key;
}

// The loop of awaitKey and awaitKeyAnyCase. The cursor is hidden again
// before what the key brings is drawn.
unsigned char awaitMatching(const char* accepted, bool anyCase) {
    unsigned char key;
    for (;;) {
        int64_t passed = 0;
        key = static_cast<unsigned char>(awaitKeyCounting(&passed));
        if (anyCase) key = upperCase(key);
        if (accepted == nullptr || findChar(accepted, key) >= 0) break;
    }
    resyncPacing();
    showCursor(false);
    return key;
}

// ---- Clock ----

long long ticksAt(long long micros) { return micros * TICK_NUMERATOR / TICK_DENOMINATOR; }

// The first microsecond of the given tick.
long long tickStart(long long tick) { return (tick * TICK_DENOMINATOR + TICK_NUMERATOR - 1) / TICK_NUMERATOR; }

int32_t tickOf(long long micros) {
    long long ticks = ticksAt(micros);
    if (ticks < 0) ticks = 0;
    if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
    return static_cast<int32_t>(ticks);
}

// The microsecond since midnight at which the given tick gives way to the
// next; the day's last tick lasts until midnight.
long long tickEnd(int32_t tick) { return tick + 1 >= TICKS_PER_DAY ? MICROS_PER_DAY : tickStart(tick + 1); }

// ---- Word read ----

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The next key, with no time limit; the cursor shows meanwhile.
int awaitAnyKey() {
    for (;;) {
        int key = nextDecodedKey();
        if (key >= 0) return key;
        showCursor(true);
        flushOutput();
        readKeyboard(NO_DEADLINE);
    }
}

// The tracked cursor as a count of cells from the top of the screen as it
// stood at consoleOpen, so that it holds across scrolling; a wrap that is
// due counts as the next row's first cell.
long echoCell() { return (con.scrolls + con.screen.row) * SCREEN_COLS + con.screen.col; }

void moveToCell(long cell) {
    long index = cell - con.scrolls * SCREEN_COLS;
    if (index < 0) index = 0;
    if (index >= SCREEN_ROWS * SCREEN_COLS) {
        // After the last cell: the wrap that is due comes with the next glyph.
        con.screen.row = SCREEN_ROWS - 1;
        con.screen.col = SCREEN_COLS;
        emitMove(SCREEN_ROWS - 1, SCREEN_COLS - 1);
        return;
    }
    con.screen.row = static_cast<int>(index / SCREEN_COLS);
    con.screen.col = static_cast<int>(index % SCREEN_COLS);
    emitMove(con.screen.row, con.screen.col);
}

// The echo of one typed key: a printable key or a glyph as itself, a tab as
// blanks to the next tab stop, another control key as ^ and its letter.
void echoKey(unsigned char key) {
    if (key == '\t') {
        if (con.screen.col >= SCREEN_COLS) lineFeed();
        int stop = (con.screen.col / TAB_WIDTH + 1) * TAB_WIDTH;
        while (con.screen.col < stop && con.screen.col < SCREEN_COLS) putGlyph(' ');
    } else if (key < 32) {
        putGlyph('^');
        putGlyph(static_cast<unsigned char>(key ^ 64));
    } else {
        putGlyph(key);
    }
}

// Rubs out the echo from the given cell to the cursor, which goes back there.
void eraseEchoFrom(long cell) {
    long end = echoCell();
    moveToCell(cell);
    for (long at = cell; at < end; at++) putGlyph(' ');
    moveToCell(cell);
}

// Reads one typed line into con.line in the game's own raw mode, with the
// console's echo at the cursor: Backspace and the terminal's erase key rub
// out the last character, Ctrl-U the whole line, Enter ends it (a line feed
// is stored and echoed). Escape and the cursor and function keys are passed
// over without echo; past 255 characters only those keys are taken. Keys
// typed before the read began come first, as they were typed.
void editLine() {
    long starts[LINE_SIZE];  // the cell where each character's echo begins
    int count = 0;
    for (;;) {
        int key = awaitAnyKey();
        if (key == 0) {
            awaitAnyKey();  // the scan code of a cursor or function key
            continue;
        }
        unsigned char ch = static_cast<unsigned char>(key);
        if (ch == '\r' || ch == '\n') break;
        if (ch == ERASE_KEY) {
            if (count > 0) eraseEchoFrom(starts[--count]);
        } else if (ch == KILL_KEY) {
            if (count > 0) eraseEchoFrom(starts[0]);
            count = 0;
        } else if (ch != ESC && count < LINE_SIZE - 1) {
            starts[count] = echoCell();
            con.line[count++] = static_cast<char>(ch);
            echoKey(ch);
        }
    }
    con.line[count++] = '\n';
    lineFeed();
    showCursor(false);
    con.lineCount = count;
    con.linePos = 0;
}

// Reads lines until one holds more than blanks.
void fillLine() {
    for (;;) {
        while (con.linePos < con.lineCount && isBlank(con.line[con.linePos])) con.linePos++;
        if (con.linePos < con.lineCount) return;
        editLine();
        resyncPacing();
    }
}

// ---- Ways out ----

// The last row the game has used: the lowest row written, or the cursor's
// row when it stands lower with something on its left; -1 for none.
int lastUsedRow() {
    int last = con.screen.col > 0 ? con.screen.row : con.screen.row - 1;
    return con.lowestRow > last ? con.lowestRow : last;
}

// What leaves the terminal to the shell, into out (EXIT_BYTES_MAX bytes):
// plain attributes, the whole window scrolling, the cursor shown, and the
// shell's prompt under what the game left. Returns the count.
int leaveBytes(char* out) {
    int lastRow = lastUsedRow();
    if (lastRow < 0) return std::snprintf(out, EXIT_BYTES_MAX, "%s%s%s", ATTR_OFF, WHOLE_WINDOW, CURSOR_SHOWN);
    return std::snprintf(out, EXIT_BYTES_MAX, "%s%s\x1b[%d;1H\r\n%s", ATTR_OFF, WHOLE_WINDOW, lastRow + 1,
                         CURSOR_SHOWN);
}

// Gives the platform the way-out bytes for the output about to be sent,
// when they have changed since it was last given them.
void publishExit() {
    int lastRow = lastUsedRow();
    if (con.exit.given && con.exit.lastRow == lastRow) return;
    char leave[EXIT_BYTES_MAX];
    platformSetExit(leave, leaveBytes(leave));
    con.exit = ExitGiven{true, lastRow};
}

// ---- Repaint ----

// One cell of the copy sent again at the terminal's cursor.
void emitCell(const ShownCell& cell) { emitGlyph(cell.code, cell.look); }

// A cell that a clear leaves as it is.
bool isBlankCell(const ShownCell& cell) { return (cell.code == 0 || cell.code == ' ') && cell.look == 0; }

// ---- The window ----

// A window that does not know its size is played in as it is.
bool windowTooSmall(int* rows, int* cols) {
    return platformWindowSize(rows, cols) && (*rows < SCREEN_ROWS || *cols < SCREEN_COLS);
}

// The request for a larger window, alone on the window as it is: written
// past the copy, which the repaint that follows brings back.
void showWindowRequest(int rows, int cols) {
    char request[160];
    int count = std::snprintf(request, sizeof request,
                              "%s%s%s\x1b[H\x1b[2JPlease make the window at least %d x %d; it is now %d x %d.",
                              WHOLE_WINDOW, ATTR_OFF, CURSOR_HIDDEN, SCREEN_COLS, SCREEN_ROWS, cols, rows);
    platformWrite(request, count);
    con.shownLook = 0;
}

// While the window is smaller than the screen, the request shows and
// nothing else runs: the wait ends only when the window is large enough,
// and keys typed meanwhile are dropped. Returns true when it waited; the
// screen is then to be painted again.
bool waitForWindow() {
    int rows = 0, cols = 0;
    if (!windowTooSmall(&rows, &cols)) return false;
    con.outputCount = 0;  // the copy holds it, and the repaint sends it
    showWindowRequest(rows, cols);
    for (;;) {
        unsigned char dropped[READ_SIZE];
        if (platformRead(dropped, READ_SIZE, NO_DEADLINE) != PLATFORM_INTERRUPTED) continue;
        platformTakeEvents();
        if (!windowTooSmall(&rows, &cols)) return true;
        showWindowRequest(rows, cols);
    }
}

// What the terminal reported: after a stop the screen may hold anything
// (the shell's lines, what was typed there), and a resized window may have
// moved or lost rows; either way the screen is painted again from the copy
// once the window is large enough. The time this takes stands for none on
// the console's clock: no ghost step is made up afterwards.
void answerTerminal() {
    if (platformTakeEvents() == 0) return;
    long long start = platformMicros();
    waitForWindow();
    repaintScreen();
    flushOutput();
    con.heldMicros += platformMicros() - start;
}

}  // namespace

void consoleOpen() {
    std::memset(&con, 0, sizeof con);
    resetKeys();
    con.open = true;
    con.lowestRow = -1;
    con.screen.cursorShown = true;  // as a terminal starts
    con.colour = platformColour();
    con.pollBatch = platformPollBatch();
    con.pollClock = platformMicros();
    emitText(SCROLL_REGION);
    if (waitForWindow()) repaintScreen();
}

void consoleClose() {
    if (con.open) {
        char leave[EXIT_BYTES_MAX];
        emit(leave, leaveBytes(leave));
        flushOutput();
        con.open = false;
    }
    platformRestore();
}

void endProgram(int status) {
    releaseBreaks();
    consoleClose();
    platformExit(status);
}

void consoleFlush() { flushOutput(); }

void setCursor(int16_t row, int16_t col) {
    con.screen.row = row < 0 ? 0 : row >= SCREEN_ROWS ? SCREEN_ROWS - 1 : row;
    con.screen.col = col < 0 ? 0 : col >= SCREEN_COLS ? SCREEN_COLS - 1 : col;
    emitMove(con.screen.row, con.screen.col);
}

void getCursor(int16_t* row, int16_t* col) {
    *row = static_cast<int16_t>(con.screen.row);
    *col = static_cast<int16_t>(con.screen.col >= SCREEN_COLS ? SCREEN_COLS - 1 : con.screen.col);
}

// All but the last empty poll of a batch touch nothing but the console's
// own counters.
int pollKey() {
    int key = nextDecodedKey();
    if (key >= 0) return key;
    if (con.emptyPolls + 1 < con.pollBatch) {
        ++con.emptyPolls;
        return 0;
    }
    waitForKeys();
    key = nextDecodedKey();
    return key >= 0 ? key : 0;
}

int pollKeyUntimed() {
    int key = nextDecodedKey();
    if (key >= 0) return key;
    if (++con.untimedPolls < con.pollBatch) return 0;
    con.untimedPolls = 0;
    readKeyboard(consoleMicros());  // a look, with no wait
    key = nextDecodedKey();
    return key >= 0 ? key : 0;
}

int pollIdle(int32_t maxEmpty, int32_t* emptyPolls) {
    int64_t empty = 0;
    int key = takeDecodedKey(maxEmpty, &empty);
    bool typed = true;  // a wait that ends with nothing typed ends the call
    while (key == 0 && empty < maxEmpty && typed) {
        showCursor(false);  // play's wait
        flushOutput();
        long long start = pollClockNow();
        int64_t left = maxEmpty - empty;
        typed = readKeyboard(start + left * POLL_SLICE_MICROS) > 0;
        // Only the slices that have passed count: a key that ends the wait
        // early leaves the clock where real time is.
        int64_t passed = slicesSince(start, left);
        setPollClock(start + passed * POLL_SLICE_MICROS);
        empty += passed;
        key = takeDecodedKey(maxEmpty, &empty);
    }
    *emptyPolls = static_cast<int32_t>(empty);
    return key;
}

unsigned char awaitKey(const char* accepted) { return awaitMatching(accepted, false); }

unsigned char awaitKeyAnyCase(const char* accepted) { return awaitMatching(accepted, true); }

int awaitKeyCounting(int64_t* emptyPolls) {
    int64_t empty = 0;
    for (;;) {
        int key = takeDecodedKey(INT64_MAX, &empty);
        if (key != 0) {
            *emptyPolls = empty;
            return key;
        }
        showCursor(true);  // a prompt waits for the player
        flushOutput();
        long long start = pollClockNow();
        readKeyboard(NO_DEADLINE);
        int64_t passed = slicesSince(start, INT64_MAX);
        setPollClock(start + passed * POLL_SLICE_MICROS);
        empty += passed;
    }
}

unsigned char awaitControlKey(const char* accepted) {
    platformBreakKeysAsKeys(true);
    unsigned char key = awaitMatching(accepted, false);
    platformBreakKeysAsKeys(false);
    return key;
}

unsigned char drainKeys() {
    // None of these polls waits: the text written so far, a full drawing
    // perhaps with a move's echo, goes out right after them. They look at
    // the keyboard before it is sent, since a key typed the moment that
    // text shows answers it and must be kept.
    unsigned char last = 0;
    for (int i = 0; i < DRAIN_POLLS; i++) {
        int key = nextDecodedKey();
        if (key < 0) {
            readKeyboard(consoleMicros());
            key = nextDecodedKey();
        }
        last = static_cast<unsigned char>(key > 0 ? key : 0);
    }
    flushOutput();
    return last;
}

int32_t readClock() {
    flushOutput();
    return tickOf(platformMicrosSinceMidnight());
}

int32_t readClockForTiming() {
    flushOutput();
    for (;;) {
        long long now = platformMicrosSinceMidnight();
        int32_t tick = tickOf(now);
        long long left = tickEnd(tick) - now;
        if (left >= EDGE_MARGIN_MICROS) return tick;
        platformSleep(left);
    }
}

void pauseFor(int16_t units) {
    int16_t ticks = static_cast<int16_t>(units / 80);
    if (ticks <= 0) return;
    int32_t start = readClock();
    for (;;) {
        int32_t reading = readClock();
        int32_t elapsed = reading - start;
        if (elapsed < 0) elapsed += TICKS_PER_DAY;  // the count restarted at midnight
        if (elapsed >= ticks) break;
        long long sleep = tickStart(reading + ticks - elapsed) - platformMicrosSinceMidnight();
        if (platformSleep(sleep < MIN_SLEEP_MICROS ? MIN_SLEEP_MICROS : sleep)) answerTerminal();
    }
    resyncPacing();
}

long long readMicros() { return consoleMicros(); }

void readDateTime(char* text, int capacity) { platformLocalDateTime(text, capacity); }

void pauseBriefly(int milliseconds) {
    flushOutput();
    long long end = platformMicros() + milliseconds * 1000LL;
    while (milliseconds > 0 && platformSleep(end - platformMicros())) answerTerminal();
    resyncPacing();
}

int16_t findChar(const char* text, unsigned char ch) {
    if (ch == 0) return -1;
    for (int i = 0; text[i] != 0; i++) {
        if (static_cast<unsigned char>(text[i]) == ch) return static_cast<int16_t>(i);
    }
    return -1;
}

void writeText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* p = format;
    while (*p != 0) {
        if (*p == '%') {
            p += putConversion(p + 1, &args);
        } else {
            p += putOwnText(p);
        }
    }
    va_end(args);
}

void writeLine(const char* text) {
    for (const char* p = text; *p != 0;) p += putOwnText(p);
    lineFeed();
}

void writeChar(unsigned char ch) {
    if (ch == 7) {
        bell();
    } else if (ch == 10) {
        lineFeed();
    } else if (ch == 13) {
        carriageReturn();
    } else if (ch == PLAYER_GLYPH) {
        putEmphasised(ch, LOOK_PLAYER);
    } else if (ch == WALL_GLYPH) {
        putEmphasised(ch, LOOK_WALL);
    } else {
        putGlyph(ch);
    }
}

void writeGlyph(unsigned char ch) { putGlyph(ch); }

void readWord(char* buffer, int capacity) {
    buffer[0] = 0;
    if (capacity <= 0) return;
    fillLine();
    int count = 0;
    while (con.linePos < con.lineCount && !isBlank(con.line[con.linePos])) {
        if (count < capacity - 1) buffer[count++] = con.line[con.linePos];
        con.linePos++;  // the rest of an over-long word is cut off
    }
    buffer[count] = 0;
}

const ShownScreen& shownScreen() { return con.screen; }

void repaintScreen() {
    con.outputCount = 0;
    emitText(SCROLL_REGION);
    emitText(ATTR_OFF);  // whatever the terminal was left in
    con.shownLook = 0;
    emitText("\x1b[2J");
    for (int row = 0; row < SCREEN_ROWS; row++) {
        const ShownCell* cells = con.screen.cells[row];
        int end = SCREEN_COLS;
        while (end > 0 && isBlankCell(cells[end - 1])) end--;
        if (end == 0) continue;
        emitMove(row, 0);
        for (int col = 0; col < end; col++) emitCell(cells[col]);
    }
    int row = con.screen.row;
    if (con.screen.col >= SCREEN_COLS) {
        // The last column written again leaves the cursor as it stood, in a
        // window of any width: the console makes the wrap itself.
        emitMove(row, SCREEN_COLS - 1);
        emitCell(con.screen.cells[row][SCREEN_COLS - 1]);
    } else {
        emitMove(row, con.screen.col);
    }
    showLook(con.screen.look);
    emitText(con.screen.cursorShown ? CURSOR_SHOWN : CURSOR_HIDDEN);
}
