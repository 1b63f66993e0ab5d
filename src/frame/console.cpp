// The console's screen: output through one buffer onto an emulated 80 x 25
// PC text screen with code page 437 glyphs, the formatter of writeText,
// the looks of the player, the walls and blinking text, the copy of the
// screen that can repaint it, and the way out that leaves the terminal to
// the shell. The console's other parts are the keyboard (keyboard.cpp), the
// line editor of typed answers (lineeditor.cpp) and the clock (clock.cpp);
// consoleOpen here starts them all. All terminal traffic goes through
// platform.h.
#include "frame/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/breakguard.h"
#include "frame/consoleparts.h"
#include "frame/cp437.h"
#include "frame/platform.h"

namespace {

constexpr int OUTPUT_SIZE = 16384;  // a whole screen of 3-byte glyphs and then some
constexpr unsigned char ESC = 0x1B;
constexpr const char* SCROLL_REGION = "\x1b[1;25r";  // the 25-row screen scrolls alone in a taller window; homes
constexpr const char* WHOLE_WINDOW = "\x1b[r";       // the whole window scrolls again; homes the cursor
constexpr const char* CURSOR_SHOWN = "\x1b[?25h";
constexpr const char* CURSOR_HIDDEN = "\x1b[?25l";
constexpr int LOOK_BYTES_MAX = 24;

// What the terminal is told for each bit of a look, in colour and without.
// The player's whole cell stands out, steadily, unlike the ghosts' blinking
// reverse: bold bright white on magenta, or without colour bold reverse.
struct LookRendition {
    unsigned char look;
    const char* parameters;
    const char* plainParameters;  // under NO_COLOR
};
constexpr LookRendition LOOK_RENDITIONS[] = {
    {LOOK_BLINK, ";5;7", ";5;7"},
    {LOOK_PLAYER, ";1;97;45", ";1;7"},
    {LOOK_WALL, ";4", ";4"},
};

// What the platform was last given for a way out: the row it was made from.
struct ExitGiven {
    bool given;
    int lastRow;
};

// The screen's whole state.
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
    char note[SCREEN_COLS];    // the note standing over the last row, "" for none
};

ConsoleState con;

// ---- Output ----

void publishExit();
void takeNoteAway();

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
    if (con.note[0] != 0 && onLastRow()) takeNoteAway();
    unsigned char look = static_cast<unsigned char>(con.screen.look | emphasis);
    emitGlyph(ch, look);
    storeCell(ch, look);
}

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
        con.note[0] = 0;  // cleared with the rest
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

// ---- Ways out ----

// The last row the game has used: the lowest row written, or the cursor's
// row when it stands lower with something on its left; -1 for none.
int lastUsedRow() {
    if (con.note[0] != 0) return SCREEN_ROWS - 1;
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

// The copy's row sent again up to its last cell that a clear would not
// leave, over a row that is blank; nothing for a blank row.
void emitRow(int row) {
    const ShownCell* cells = con.screen.cells[row];
    int end = SCREEN_COLS;
    while (end > 0 && isBlankCell(cells[end - 1])) end--;
    if (end == 0) return;
    emitMove(row, 0);
    for (int col = 0; col < end; col++) emitCell(cells[col]);
}

// The terminal's cursor and look put back where the copy has them.
void emitCursorAndLook() {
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
}

// The note over the last row as it stands, in plain text.
void emitNote() {
    emitMove(SCREEN_ROWS - 1, 0);
    showLook(0);
    emitText("\x1b[2K");
    emitText(con.note);
}

// The last row as the copy has it, where a note stood: before anything is
// written there, so that the copy and the screen stay one.
void takeNoteAway() {
    con.note[0] = 0;
    plainForErasing();
    emitMove(SCREEN_ROWS - 1, 0);
    emitText("\x1b[2K");
    emitRow(SCREEN_ROWS - 1);
    emitCursorAndLook();
}

}  // namespace

// ---- What the other parts use ----

void flushOutput() {
    if (con.outputCount > 0) {
        publishExit();
        platformWrite(con.output, con.outputCount);
    }
    con.outputCount = 0;
}

void dropOutput() { con.outputCount = 0; }

void lineFeed() {
    if (con.note[0] != 0 && onLastRow()) takeNoteAway();
    if (onLastRow()) plainForErasing();
    emit("\r\n", 2);
    moveDown();
}

void putGlyph(unsigned char ch) { putEmphasised(ch, 0); }

void showCursor(bool shown) {
    if (shown == con.screen.cursorShown) return;
    emitText(shown ? CURSOR_SHOWN : CURSOR_HIDDEN);
    con.screen.cursorShown = shown;
}

int cursorColumn() { return con.screen.col; }

long cursorCell() { return (con.scrolls + con.screen.row) * SCREEN_COLS + con.screen.col; }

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

// ---- The game's ----

void consoleOpen() {
    std::memset(&con, 0, sizeof con);
    con.open = true;
    con.lowestRow = -1;
    con.screen.cursorShown = true;  // as a terminal starts
    con.colour = platformColour();
    openKeyboard();
    openLineEditor();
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

const ShownScreen& shownScreen() { return con.screen; }

void repaintScreen() {
    con.outputCount = 0;
    emitText(SCROLL_REGION);
    emitText(ATTR_OFF);  // whatever the terminal was left in
    con.shownLook = 0;
    emitText("\x1b[2J");
    for (int row = 0; row < SCREEN_ROWS; row++) emitRow(row);
    if (con.note[0] != 0) emitNote();
    emitCursorAndLook();
    emitText(con.screen.cursorShown ? CURSOR_SHOWN : CURSOR_HIDDEN);
}

void showLastRowNote(const char* text) {
    int length = 0;
    // Plain ASCII whatever the locale; the last column is left, so that
    // nothing wraps or scrolls.
    while (text[length] != 0 && length < SCREEN_COLS - 1) {
        char ch = text[length];
        con.note[length++] = ch >= 32 && ch <= 126 ? ch : '?';
    }
    con.note[length] = 0;
    emitNote();
    emitCursorAndLook();
    flushOutput();
}

void clearLastRowNote() {
    if (con.note[0] == 0) return;
    takeNoteAway();
    flushOutput();
}
