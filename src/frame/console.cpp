// The console's screen: output onto an emulated 80 x 25 PC text screen with
// code page 437 glyphs, the formatter of writeText, the looks of the player,
// the walls and blinking text, the copy of the screen, whose changes the
// terminal is sent in the fewest bytes that make it show them and which can
// repaint it, and the way out that leaves the terminal to the shell. The
// console's other parts are the keyboard (keyboard.cpp), the line editor of
// typed answers (lineeditor.cpp) and the clock (clock.cpp); consoleOpen here
// starts them all. All terminal traffic goes through platform.h.
#include "frame/console.h"

#include <algorithm>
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
constexpr int LOOK_PARAMETERS_MAX = 32;  // every attribute left or taken on
constexpr int LOOK_BYTES_MAX = LOOK_PARAMETERS_MAX + 4;

// The attributes of select graphic rendition that the looks are made of,
// each with the parameter that takes it on and the one that leaves it.
struct Attribute {
    const char* on;
    const char* off;
};
constexpr Attribute ATTRIBUTES[] = {
    {";1", ";22"},   // bold
    {";4", ";24"},   // underlined
    {";5", ";25"},   // blinking
    {";7", ";27"},   // reversed
    {";97", ";39"},  // bright white
    {";45", ";49"},  // on magenta
};
constexpr unsigned BOLD = 1, UNDERLINED = 2, BLINKING = 4, REVERSED = 8, BRIGHT_WHITE = 16, ON_MAGENTA = 32;

// The attributes of each bit of a look, in colour and without. The player's
// whole cell stands out, steadily, unlike the ghosts' blinking reverse: bold
// bright white on magenta, or without colour bold reverse. Text that blinks
// is reversed too, where terminals do not blink.
struct LookRendition {
    unsigned char look;
    unsigned attributes;
    unsigned plainAttributes;  // under NO_COLOR
};
constexpr LookRendition LOOK_RENDITIONS[] = {
    {LOOK_BLINK, BLINKING | REVERSED, BLINKING | REVERSED},
    {LOOK_PLAYER, BOLD | BRIGHT_WHITE | ON_MAGENTA, BOLD | REVERSED},
    {LOOK_WALL, UNDERLINED, UNDERLINED},
};

// What the platform was last given for a way out: the row it was made from.
struct ExitGiven {
    bool given;
    int lastRow;
};

// What the terminal shows once the bytes in the output buffer have gone:
// the cells, the cursor and the look it writes in. The copy of the screen
// runs ahead of it: glyphs and cursor moves go into the copy, and the
// changes are sent (sendChanges) before anything that must come after them
// on the terminal (a line feed, a clear, the cursor shown) and before every
// write.
// The cells the copy has taken since its changes were last sent are
// listed, so that a sending of a few looks at them alone; past the list's
// length, or where a whole row is to be sent again, the rows marked are
// looked through.
constexpr int CHANGES_LISTED_MOST = 64;
struct SentScreen {
    ShownCell cells[SCREEN_ROWS][SCREEN_COLS];
    int row, col;                       // the cursor; col SCREEN_COLS: a wrap due; row -1: not known
    unsigned char look;                 // the select graphic rendition in force
    bool rowChanged[SCREEN_ROWS];       // the copy may differ from cells on that row
    short listed[CHANGES_LISTED_MOST];  // row * SCREEN_COLS + col of the cells taken, each once
    int listedCount;                    // above CHANGES_LISTED_MOST: the rows marked are looked through
    bool isListed[SCREEN_ROWS][SCREEN_COLS];
};

constexpr int LOOKS = (LOOK_BLINK | LOOK_PLAYER | LOOK_WALL) + 1;  // every set of them

// The screen's whole state.
struct ConsoleState {
    bool open;                                         // between consoleOpen and consoleClose
    char output[OUTPUT_SIZE];                          // bytes not yet sent to the terminal
    int outputCount;                                   // bytes used in output
    ShownScreen screen;                                // what the terminal shows once the changes and output are sent
    SentScreen sent;                                   // what it shows once output is sent
    int lowestRow;                                     // lowest row written since the last clear, -1 for none
    bool colour;                                       // platformColour, kept for each glyph's sake
    ExitGiven exit;                                    // what platformSetExit was last given
    long scrolls;                                      // rows the screen has scrolled since consoleOpen
    char lookSequences[LOOKS][LOOKS][LOOK_BYTES_MAX];  // lookSequence from one to another, made once
    unsigned char lookBytes[LOOKS][LOOKS];             // their lengths
    char note[SCREEN_COLS];                            // the note standing over the last row, "" for none
};

ConsoleState con;

// ---- Output ----

void publishExit();
void takeNoteAway();

// Gives the platform what the buffer holds.
void sendOutput() {
    if (con.outputCount > 0) {
        publishExit();
        platformWrite(con.output, con.outputCount);
    }
    con.outputCount = 0;
}

void emit(const char* bytes, int count) {
    if (con.outputCount + count > OUTPUT_SIZE) sendOutput();
    std::memcpy(con.output + con.outputCount, bytes, count);
    con.outputCount += count;
}

void emitText(const char* text) { emit(text, static_cast<int>(std::strlen(text))); }

// ---- Looks ----

// The attributes that show a look.
unsigned attributesOf(unsigned char look) {
    unsigned attributes = 0;
    for (const LookRendition& rendition : LOOK_RENDITIONS) {
        if (look & rendition.look) attributes |= con.colour ? rendition.attributes : rendition.plainAttributes;
    }
    return attributes;
}

// The parameters that leave the attributes of off and take on those of on,
// each after a ';', into out; returns their length.
int lookParameters(unsigned on, unsigned off, char* out) {
    out[0] = 0;
    for (unsigned i = 0; i < sizeof ATTRIBUTES / sizeof ATTRIBUTES[0]; i++) {
        if (off & (1u << i)) std::strcat(out, ATTRIBUTES[i].off);
    }
    for (unsigned i = 0; i < sizeof ATTRIBUTES / sizeof ATTRIBUTES[0]; i++) {
        if (on & (1u << i)) std::strcat(out, ATTRIBUTES[i].on);
    }
    return static_cast<int>(std::strlen(out));
}

// The select graphic rendition that takes the terminal from one look to
// another, into out (LOOK_BYTES_MAX bytes); "" when they are the same: to
// plain at once, otherwise the shorter of leaving and taking on only the
// bits that differ, and starting from plain.
void lookSequence(unsigned char from, unsigned char to, char* out) {
    out[0] = 0;
    if (from == to) return;
    if (to == 0) {
        std::strcpy(out, "\x1b[m");
        return;
    }
    // An attribute that two bits of a look share stays while either stands.
    unsigned was = attributesOf(from), wanted = attributesOf(to);
    if (was == wanted) return;
    char changes[LOOK_PARAMETERS_MAX], whole[LOOK_PARAMETERS_MAX];
    int changed = lookParameters(wanted & ~was, was & ~wanted, changes);
    int fresh = 1 + lookParameters(wanted, 0, whole);  // after a 0
    if (changed <= fresh) {
        std::snprintf(out, LOOK_BYTES_MAX, "\x1b[%sm", changes + 1);
    } else {
        std::snprintf(out, LOOK_BYTES_MAX, "\x1b[0%sm", whole);
    }
}

void showLook(unsigned char look) {
    if (look == con.sent.look) return;  // the case of nearly every glyph
    emit(con.lookSequences[con.sent.look][look], con.lookBytes[con.sent.look][look]);
    con.sent.look = look;
}

// Erasing takes the terminal's current attributes into the cells it
// clears on some terminals: it is done with plain ones.
void plainForErasing() { showLook(0); }

// ---- Cursor moves ----

constexpr int MOVE_BYTES_MAX = 24;
constexpr int FILL_CELLS_MOST = 8;  // a move is never longer than this many glyphs
constexpr int BACKSPACES_MOST = 3;  // fewer bytes than a move back
constexpr int LINE_FEEDS_MOST = 3;  // fewer bytes than a move down

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Control sequence introducer, a number left out when it is 1, a final.
int sequenceBytes(int number) { return number == 1 ? 3 : 3 + digits(number); }

// The digits of n (below 1000) into out; returns their count. Moves are
// written by hand: a formatter's code, cold after each wait, would cost
// more than the move itself.
int writeDigits(int n, char* out) {
    int count = digits(n);
    for (int at = count - 1; at >= 0; at--, n /= 10) out[at] = static_cast<char>('0' + n % 10);
    return count;
}

int writeSequence(int number, char final, char* out) {
    out[0] = static_cast<char>(ESC);
    out[1] = '[';
    int count = 2;
    if (number != 1) count += writeDigits(number, out + count);
    out[count++] = final;
    return count;
}

// The ways the cursor goes along a column (keeping its column) and along a
// row, each the fewest bytes of its kind.
enum class Vertical { NONE, DOWN, UP, REVERSE_INDEX, TO_ROW, LINE_FEEDS };
enum class Horizontal { NONE, FORWARD, BACK, BACKSPACES, TO_COLUMN, RETURN };
struct VerticalWay {
    Vertical how;
    int bytes;
};
struct HorizontalWay {
    Horizontal how;
    int bytes;
};

// Up or down, the column kept. A line feed is the terminal's own move one
// row down: the game's output is sent as it stands, with no carriage
// return added, and terminals keep their new-line mode off unless told
// otherwise, as the programs that move the cursor down by line feeds
// expect. Neither it nor a reverse index scrolls here: one scrolls only on
// the last row and the other only on the top row, which they never leave.
VerticalWay alongColumn(int from, int row) {
    if (from == row) return {Vertical::NONE, 0};
    VerticalWay best = {Vertical::TO_ROW, sequenceBytes(row + 1)};
    int rows = row > from ? row - from : from - row;
    if (sequenceBytes(rows) < best.bytes) best = {row > from ? Vertical::DOWN : Vertical::UP, sequenceBytes(rows)};
    if (row > from && rows <= LINE_FEEDS_MOST && rows < best.bytes) best = {Vertical::LINE_FEEDS, rows};
    if (row < from && 2 * rows < best.bytes) best = {Vertical::REVERSE_INDEX, 2 * rows};
    return best;
}

// Along the row from a known column. A carriage return and a move forward
// count too.
HorizontalWay alongRow(int from, int col) {
    if (from == col) return {Horizontal::NONE, 0};
    HorizontalWay best = {Horizontal::TO_COLUMN, sequenceBytes(col + 1)};
    int cols = col > from ? col - from : from - col;
    if (sequenceBytes(cols) < best.bytes)
        best = {col > from ? Horizontal::FORWARD : Horizontal::BACK, sequenceBytes(cols)};
    if (col < from && cols <= BACKSPACES_MOST && cols < best.bytes) best = {Horizontal::BACKSPACES, cols};
    int returning = 1 + (col == 0 ? 0 : sequenceBytes(col));
    if (returning < best.bytes) best = {Horizontal::RETURN, returning};
    return best;
}

int writeVertical(VerticalWay way, int from, int row, char* out) {
    int rows = row > from ? row - from : from - row;
    switch (way.how) {
    case Vertical::DOWN:
        return writeSequence(rows, 'B', out);
    case Vertical::UP:
        return writeSequence(rows, 'A', out);
    case Vertical::REVERSE_INDEX:
        for (int i = 0; i < rows; i++) std::memcpy(out + 2 * i, "\x1bM", 2);
        return 2 * rows;
    case Vertical::TO_ROW:
        return writeSequence(row + 1, 'd', out);
    case Vertical::LINE_FEEDS:
        std::memset(out, '\n', static_cast<size_t>(rows));
        return rows;
    case Vertical::NONE:
        break;
    }
    return 0;
}

int writeHorizontal(HorizontalWay way, int from, int col, char* out) {
    int cols = col > from ? col - from : from - col;
    switch (way.how) {
    case Horizontal::FORWARD:
        return writeSequence(cols, 'C', out);
    case Horizontal::BACK:
        return writeSequence(cols, 'D', out);
    case Horizontal::BACKSPACES:
        std::memset(out, '\b', static_cast<size_t>(cols));
        return cols;
    case Horizontal::TO_COLUMN:
        return writeSequence(col + 1, 'G', out);
    case Horizontal::RETURN:
        out[0] = '\r';
        return 1 + (col == 0 ? 0 : writeSequence(col, 'C', out + 1));
    case Horizontal::NONE:
        break;
    }
    return 0;
}

int absoluteBytes(int row, int col) {
    if (col == 0) return sequenceBytes(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}

int writeAbsolute(int row, int col, char* out) {
    if (col == 0) return writeSequence(row + 1, 'H', out);
    out[0] = static_cast<char>(ESC);
    out[1] = '[';
    int count = 2 + writeDigits(row + 1, out + 2);
    out[count++] = ';';
    count += writeDigits(col + 1, out + count);
    out[count++] = 'H';
    return count;
}

// The fewest bytes that take the terminal's cursor to (row, col): an
// absolute move; a move along the column and one along the row; or a
// carriage return first, then along the column, then forward. A window
// wider than the screen does not wrap at its last column, so the
// terminal's own wrap is never relied on, and after a row's last column
// only the last two, which start with a carriage return or are absolute,
// are sure to start from where the terminal stands. Writes them into out
// (MOVE_BYTES_MAX) with write; returns their count.
int cursorMove(int row, int col, char* out, bool write = true) {
    const SentScreen& sent = con.sent;
    if (sent.row == row && sent.col == col) return 0;
    int best = absoluteBytes(row, col);
    int way = 0;  // 0 absolute, 1 along the column and the row, 2 from the row's start
    VerticalWay vertical = {Vertical::NONE, 0}, fromStart = {Vertical::NONE, 0};
    HorizontalWay horizontal = {Horizontal::NONE, 0};
    if (sent.row >= 0) {
        if (sent.col < SCREEN_COLS) {
            vertical = alongColumn(sent.row, row);
            horizontal = alongRow(sent.col, col);
            if (vertical.bytes + horizontal.bytes < best) best = vertical.bytes + horizontal.bytes, way = 1;
        }
        fromStart = alongColumn(sent.row, row);
        int bytes = 1 + fromStart.bytes + (col == 0 ? 0 : sequenceBytes(col));
        if (bytes < best) best = bytes, way = 2;
    }
    if (!write) return best;
    if (way == 0) return writeAbsolute(row, col, out);
    if (way == 1) {
        int count = writeVertical(vertical, sent.row, row, out);
        return count + writeHorizontal(horizontal, sent.col, col, out + count);
    }
    out[0] = '\r';
    int count = 1 + writeVertical(fromStart, sent.row, row, out + 1);
    return count + (col == 0 ? 0 : writeSequence(col, 'C', out + count));
}

// ---- Sending the copy ----

bool sameCell(const ShownCell& a, const ShownCell& b) { return a.code == b.code && a.look == b.look; }

bool changed(int row, int col) { return !sameCell(con.screen.cells[row][col], con.sent.cells[row][col]); }

// One glyph at the terminal's cursor, in the look in force, which goes to
// the terminal's cell (row, col).
void emitCell(int row, int col, unsigned char code) {
    char bytes[GLYPH_BYTES_MAX];
    emit(bytes, glyphBytes(code, platformUtf8(), bytes));
    con.sent.cells[row][col] = ShownCell{code, con.sent.look};
    con.sent.row = row;
    con.sent.col = col + 1;
}

// Glyphs written over the cells from the terminal's cursor to (row, col)
// on its row instead of a move, when they are fewer bytes: a cell that
// already shows its glyph in the look in force is written again as it is,
// and one whose change is sent in a later look (rank above) takes a blank
// meanwhile. Returns their bytes, or -1 when some cell cannot be written
// over or there are too many; with send, writes them.
int fillTo(int row, int col, const int* rank, bool send) {
    int atCol = con.sent.col;
    if (con.sent.row != row || atCol > col || col - atCol > FILL_CELLS_MOST) return -1;
    int bytes = 0;
    for (; atCol < col; atCol++) {
        const ShownCell& wanted = con.screen.cells[row][atCol];
        const ShownCell& shown = con.sent.cells[row][atCol];
        unsigned char code;
        if (sameCell(wanted, shown) && shown.look == con.sent.look && shown.code != 0) {
            code = shown.code;
        } else if (!sameCell(wanted, shown) && rank[wanted.look] > rank[con.sent.look]) {
            code = ' ';
        } else {
            return -1;
        }
        char glyph[GLYPH_BYTES_MAX];
        bytes += glyphBytes(code, platformUtf8(), glyph);
        if (send) emitCell(row, atCol, code);
    }
    return bytes;
}

// The bytes that bring the cursor to (row, col): a move or a fill.
int wayBytes(int row, int col, const int* rank) {
    int count = cursorMove(row, col, nullptr, false);
    if (count == 0) return 0;
    int fill = fillTo(row, col, rank, false);
    return fill >= 0 && fill < count ? fill : count;
}

// The cell (row, col) of the copy sent, in the look in force, after the
// fewest bytes that bring the cursor there.
void sendCell(int row, int col, const int* rank) {
    char move[MOVE_BYTES_MAX];
    int count = cursorMove(row, col, move);
    if (count > 0) {
        int fill = fillTo(row, col, rank, false);
        if (fill >= 0 && fill < count) {
            fillTo(row, col, rank, true);
        } else {
            emit(move, count);
            con.sent.row = row;
            con.sent.col = col;
        }
    }
    emitCell(row, col, con.screen.cells[row][col].code);
}

// Looks in one sending whose orders are all tried for the fewest bytes of
// select graphic rendition; with more, the order is by their cells alone.
constexpr int LOOKS_ORDERED_MOST = 5;
// Changes of one look that are sent nearest first; more go row by row.
constexpr int NEAREST_MOST = 16;

// The looks of the changes in the order they are sent: by their cells, the
// most first, unless another order switches between them in fewer bytes
// from the look in force. Returns their count.
int orderLooks(const int* counts, int* order) {
    int looks = 0;
    for (int look = 0; look < LOOKS; look++) {
        if (counts[look] == 0) continue;
        int at = looks++;
        while (at > 0 && counts[order[at - 1]] < counts[look]) {
            order[at] = order[at - 1];
            at--;
        }
        order[at] = look;
    }
    if (looks > LOOKS_ORDERED_MOST) return looks;
    int tried[LOOKS] = {}, best[LOOKS] = {}, bestBytes = -1;
    for (int i = 0; i < looks; i++) tried[i] = i;
    do {
        int bytes = 0;
        unsigned char from = con.sent.look;
        for (int i = 0; i < looks; i++) {
            unsigned char to = static_cast<unsigned char>(order[tried[i]]);
            bytes += con.lookBytes[from][to];
            from = to;
        }
        if (bestBytes < 0 || bytes < bestBytes) {
            bestBytes = bytes;
            std::memcpy(best, tried, sizeof best);
        }
    } while (std::next_permutation(tried, tried + looks));
    int chosen[LOOKS];
    for (int i = 0; i < looks; i++) chosen[i] = order[best[i]];
    std::memcpy(order, chosen, sizeof(int) * static_cast<size_t>(looks));
    return looks;
}

// The changed cells, row * SCREEN_COLS + col in the order of the screen.
struct Changes {
    short cells[SCREEN_ROWS * SCREEN_COLS];
    int count;
};

// The changes of one look: a few, each the nearest to the cursor of those
// left; many, row by row.
void sendLook(unsigned char look, int count, const Changes& changes, const int* rank) {
    if (count > NEAREST_MOST) {
        for (int i = 0; i < changes.count; i++) {
            int row = changes.cells[i] / SCREEN_COLS, col = changes.cells[i] % SCREEN_COLS;
            if (changed(row, col) && con.screen.cells[row][col].look == look) sendCell(row, col, rank);
        }
        return;
    }
    int rows[NEAREST_MOST], cols[NEAREST_MOST], left = 0;
    for (int i = 0; i < changes.count; i++) {
        int row = changes.cells[i] / SCREEN_COLS, col = changes.cells[i] % SCREEN_COLS;
        if (changed(row, col) && con.screen.cells[row][col].look == look) {
            rows[left] = row;
            cols[left++] = col;
        }
    }
    while (left > 0) {
        int nearest = 0, fewest = -1;
        for (int i = 0; i < left; i++) {
            int bytes = wayBytes(rows[i], cols[i], rank);
            if (fewest < 0 || bytes < fewest) fewest = bytes, nearest = i;
        }
        sendCell(rows[nearest], cols[nearest], rank);
        left--;
        rows[nearest] = rows[left];
        cols[nearest] = cols[left];
    }
}

// The cells that the copy holds and the terminal does not show yet, into
// changes, from the list or from the rows marked; the last row's wait
// while a note stands over it.
void findChanges(Changes* changes) {
    SentScreen& sent = con.sent;
    int lastRow = con.note[0] != 0 ? SCREEN_ROWS - 2 : SCREEN_ROWS - 1;
    changes->count = 0;
    if (sent.listedCount <= CHANGES_LISTED_MOST) {
        for (int i = 0; i < sent.listedCount; i++) {
            int cell = sent.listed[i], row = cell / SCREEN_COLS, col = cell % SCREEN_COLS;
            sent.isListed[row][col] = false;
            if (row > lastRow || !changed(row, col)) continue;
            int at = changes->count++;
            for (; at > 0 && changes->cells[at - 1] > cell; at--) changes->cells[at] = changes->cells[at - 1];
            changes->cells[at] = static_cast<short>(cell);
        }
    } else {
        std::memset(sent.isListed, 0, sizeof sent.isListed);
        for (int row = 0; row <= lastRow; row++) {
            if (!sent.rowChanged[row]) continue;
            for (int col = 0; col < SCREEN_COLS; col++) {
                if (changed(row, col)) changes->cells[changes->count++] = static_cast<short>(row * SCREEN_COLS + col);
            }
        }
    }
    sent.listedCount = 0;
    std::memset(sent.rowChanged, 0, sizeof sent.rowChanged);
}

// Sends what the copy holds and the terminal does not show yet: the changed
// cells of one look after another (orderLooks), each look's set once. The
// last row waits while a note stands over it.
void sendChanges() {
    Changes changes;
    findChanges(&changes);
    int counts[LOOKS] = {};
    for (int i = 0; i < changes.count; i++) {
        counts[con.screen.cells[changes.cells[i] / SCREEN_COLS][changes.cells[i] % SCREEN_COLS].look]++;
    }
    if (changes.count > 0) {
        int order[LOOKS];
        int looks = orderLooks(counts, order);
        int rank[LOOKS] = {};
        for (int i = 0; i < looks; i++) rank[order[i]] = i;
        for (int i = 0; i < looks; i++) {
            unsigned char look = static_cast<unsigned char>(order[i]);
            showLook(look);
            sendLook(look, counts[look], changes, rank);
        }
    }
}

// A row whose every cell may differ from what the terminal shows.
void rowToSend(int row) {
    con.sent.rowChanged[row] = true;
    con.sent.listedCount = CHANGES_LISTED_MOST + 1;
}

// The terminal's cursor to (row, col) of the screen.
void sendCursorTo(int row, int col) {
    char move[MOVE_BYTES_MAX];
    emit(move, cursorMove(row, col, move));
    con.sent.row = row;
    con.sent.col = col;
}

// The terminal's cursor to the last row's start by an absolute move, for
// the note, which is rare and is told apart in what is sent by that move.
void sendToLastRow() {
    char move[MOVE_BYTES_MAX];
    emit(move, std::snprintf(move, sizeof move, "\x1b[%d;1H", SCREEN_ROWS));
    con.sent.row = SCREEN_ROWS - 1;
    con.sent.col = 0;
}

// The terminal's cursor to the copy's; a wrap that is due there is left to
// the copy, which makes it itself.
void sendCursor() {
    int col = con.screen.col >= SCREEN_COLS ? SCREEN_COLS - 1 : con.screen.col;
    if (con.sent.row == con.screen.row && con.sent.col == con.screen.col) return;
    sendCursorTo(con.screen.row, col);
}

// The note over the last row as it stands, in plain text, over whatever
// the terminal shows there.
void sendNote() {
    sendToLastRow();
    plainForErasing();
    emitText("\x1b[2K");
    int length = static_cast<int>(std::strlen(con.note));
    emit(con.note, length);
    ShownCell* cells = con.sent.cells[SCREEN_ROWS - 1];
    std::memset(cells, 0, sizeof con.sent.cells[0]);
    for (int col = 0; col < length; col++) cells[col] = ShownCell{static_cast<unsigned char>(con.note[col]), 0};
    con.sent.col = length;
    rowToSend(SCREEN_ROWS - 1);  // again when the note goes
}

// The last row as the copy has it, where a note stood: before anything is
// written there, so that the copy and the screen stay one. The row is
// erased at once and its cells sent with the other changes.
void takeNoteAway() {
    con.note[0] = 0;
    sendToLastRow();
    plainForErasing();
    emitText("\x1b[2K");
    std::memset(con.sent.cells[SCREEN_ROWS - 1], 0, sizeof con.sent.cells[0]);
    rowToSend(SCREEN_ROWS - 1);
}

// The whole copy to be sent again over a terminal that shows nothing.
void sentCleared() {
    std::memset(con.sent.cells, 0, sizeof con.sent.cells);
    for (int row = 0; row < SCREEN_ROWS; row++) rowToSend(row);
}

// ---- The copy ----

void clearCells() {
    std::memset(con.screen.cells, 0, sizeof con.screen.cells);
    con.lowestRow = -1;
}

// The copy scrolls up one row under the scroll region, and so does the
// terminal's screen.
void scrollCells() {
    std::memmove(con.screen.cells[0], con.screen.cells[1], sizeof con.screen.cells[0] * (SCREEN_ROWS - 1));
    std::memset(con.screen.cells[SCREEN_ROWS - 1], 0, sizeof con.screen.cells[0]);
    std::memmove(con.sent.cells[0], con.sent.cells[1], sizeof con.sent.cells[0] * (SCREEN_ROWS - 1));
    std::memset(con.sent.cells[SCREEN_ROWS - 1], 0, sizeof con.sent.cells[0]);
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

void carriageReturn() { con.screen.col = 0; }

void bell() { emit("\a", 1); }

// The copy takes a glyph at its cursor, which moves one column on. Code 0
// shows blank, as a space: it is kept as one, 0 being a cell cleared.
void storeCell(unsigned char ch, unsigned char look) {
    int row = con.screen.row, col = con.screen.col;
    con.screen.cells[row][col] = ShownCell{ch == 0 ? static_cast<unsigned char>(' ') : ch, look};
    SentScreen& sent = con.sent;
    sent.rowChanged[row] = true;
    if (sent.listedCount < CHANGES_LISTED_MOST && !sent.isListed[row][col]) {
        sent.isListed[row][col] = true;
        sent.listed[sent.listedCount++] = static_cast<short>(row * SCREEN_COLS + col);
    } else if (!sent.isListed[row][col]) {
        sent.listedCount = CHANGES_LISTED_MOST + 1;  // too many: the rows marked
    }
    if (con.screen.row > con.lowestRow) con.lowestRow = con.screen.row;
    con.screen.col++;
}

// One glyph at the tracked cursor, wrapping first when the row is full, with
// an emphasis on top of the look that text is written in. The terminal
// wraps a full row by itself; only on the last row, where that scrolls, is
// it a line feed.
void putEmphasised(unsigned char ch, unsigned char emphasis) {
    if (con.screen.col >= SCREEN_COLS) {
        if (onLastRow()) {
            lineFeed();
        } else {
            moveDown();
        }
    }
    if (con.note[0] != 0 && onLastRow()) takeNoteAway();
    storeCell(ch, static_cast<unsigned char>(con.screen.look | emphasis));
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
// bytes it took, 0 when text holds none of them. The looks go with the
// glyphs written after them.
int putSequence(const char* text) {
    if (std::strncmp(text, CLEAR_SCREEN, 4) == 0) {
        sendChanges();
        plainForErasing();
        emitText("\x1b[2J\x1b[H");  // ANSI.SYS homes the cursor; xterm does not
        con.screen.row = con.sent.row = 0;
        con.screen.col = con.sent.col = 0;
        con.note[0] = 0;  // cleared with the rest
        clearCells();
        std::memset(con.sent.cells, 0, sizeof con.sent.cells);
        return 4;
    }
    if (std::strncmp(text, BLINK_ON, 4) == 0) {
        con.screen.look = LOOK_BLINK;
        return 4;
    }
    if (std::strncmp(text, ATTR_OFF, 4) == 0) {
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

}  // namespace

// ---- What the other parts use ----

void flushOutput() {
    sendChanges();
    sendCursor();
    sendOutput();
}

// The copy holds it; the sent screen is not known until a repaint.
void dropOutput() {
    con.outputCount = 0;
    con.sent.row = -1;
}

// A line feed is sent where the copy has the cursor, after what was written
// before it.
void lineFeed() {
    if (con.note[0] != 0 && onLastRow()) takeNoteAway();
    sendChanges();
    if (con.sent.row != con.screen.row) sendCursor();
    if (onLastRow()) plainForErasing();
    emit("\r\n", 2);
    if (!onLastRow()) con.sent.row++;
    con.sent.col = 0;
    moveDown();
}

void putGlyph(unsigned char ch) { putEmphasised(ch, 0); }

// The cursor shows once what comes before it has been drawn.
void showCursor(bool shown) {
    if (shown == con.screen.cursorShown) return;
    if (shown) {
        sendChanges();
        sendCursor();
    }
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
        return;
    }
    con.screen.row = static_cast<int>(index / SCREEN_COLS);
    con.screen.col = static_cast<int>(index % SCREEN_COLS);
}

// The request for a larger window, alone on the window as it is: written
// past the copy, which the repaint that follows brings back.
void showWindowRequest(int rows, int cols) {
    char request[160];
    int count = std::snprintf(request, sizeof request,
                              "%s%s%s\x1b[H\x1b[2JPlease make the window at least %d x %d; it is now %d x %d.",
                              WHOLE_WINDOW, ATTR_OFF, CURSOR_HIDDEN, SCREEN_COLS, SCREEN_ROWS, cols, rows);
    platformWrite(request, count);
    con.sent.look = 0;
    con.sent.row = -1;
}

// ---- The game's ----

void consoleOpen() {
    std::memset(&con, 0, sizeof con);
    con.open = true;
    con.lowestRow = -1;
    con.screen.cursorShown = true;  // as a terminal starts
    con.colour = platformColour();
    for (int from = 0; from < LOOKS; from++) {
        for (int to = 0; to < LOOKS; to++) {
            char* sequence = con.lookSequences[from][to];
            lookSequence(static_cast<unsigned char>(from), static_cast<unsigned char>(to), sequence);
            con.lookBytes[from][to] = static_cast<unsigned char>(std::strlen(sequence));
        }
    }
    openKeyboard();
    openLineEditor();
    emitText(SCROLL_REGION);  // which homes the cursor
    if (waitForWindow()) repaintScreen();
}

void consoleClose() {
    if (con.open) {
        sendChanges();
        char leave[EXIT_BYTES_MAX];
        emit(leave, leaveBytes(leave));
        sendOutput();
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
    emitText(SCROLL_REGION);  // which homes the cursor
    emitText(ATTR_OFF);       // whatever the terminal was left in
    emitText("\x1b[2J");
    con.sent.look = 0;
    con.sent.row = 0;
    con.sent.col = 0;
    sentCleared();
    sendChanges();
    if (con.note[0] != 0) sendNote();
    sendCursor();
    emitText(con.screen.cursorShown ? CURSOR_SHOWN : CURSOR_HIDDEN);
}

void showLastRowNote(const char* text) {
    sendChanges();
    int length = 0;
    // Plain ASCII whatever the locale; the last column is left, so that
    // nothing wraps or scrolls.
    while (text[length] != 0 && length < SCREEN_COLS - 1) {
        char ch = text[length];
        con.note[length++] = ch >= 32 && ch <= 126 ? ch : '?';
    }
    con.note[length] = 0;
    sendNote();
    flushOutput();
}

void clearLastRowNote() {
    if (con.note[0] == 0) return;
    takeNoteAway();
    flushOutput();
}
