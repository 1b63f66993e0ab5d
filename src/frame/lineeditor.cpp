// The console's line editor of typed answers: the word read of the number
// prompts over a line that the game reads itself in its raw mode, with the
// console's echo, Backspace and the terminal's erase key, Ctrl-U and Enter.
#include <cstring>

#include "frame/console.h"
#include "frame/consoleparts.h"
#include "frame/keys.h"

namespace {

constexpr int LINE_SIZE = 256;  // a typed line: 255 characters and its line feed
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char ERASE_KEY = 8;  // Backspace, and the terminal's erase key as the decoder gives it
constexpr unsigned char KILL_KEY = 21;  // Ctrl-U
constexpr int TAB_WIDTH = 8;

// The line editor's whole state.
struct LineEditor {
    char line[LINE_SIZE];    // typed line that readWord is working through
    int lineCount, linePos;  // bytes in line, next byte to read
};

LineEditor editor;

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

// The echo of one typed key: a printable key or a glyph as itself, a tab as
// blanks to the next tab stop, another control key as ^ and its letter.
void echoKey(unsigned char key) {
    if (key == '\t') {
        if (cursorColumn() >= SCREEN_COLS) lineFeed();
        int stop = (cursorColumn() / TAB_WIDTH + 1) * TAB_WIDTH;
        while (cursorColumn() < stop && cursorColumn() < SCREEN_COLS) putGlyph(' ');
    } else if (key < 32) {
        putGlyph('^');
        putGlyph(static_cast<unsigned char>(key ^ 64));
    } else {
        putGlyph(key);
    }
}

// Rubs out the echo from the given cell to the cursor, which goes back there.
void eraseEchoFrom(long cell) {
    long end = cursorCell();
    moveToCell(cell);
    for (long at = cell; at < end; at++) putGlyph(' ');
    moveToCell(cell);
}

// Reads one typed line into editor.line in the game's own raw mode, with the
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
            starts[count] = cursorCell();
            editor.line[count++] = static_cast<char>(ch);
            echoKey(ch);
        }
    }
    editor.line[count++] = '\n';
    lineFeed();
    showCursor(false);
    editor.lineCount = count;
    editor.linePos = 0;
}

// Reads lines until one holds more than blanks.
void fillLine() {
    for (;;) {
        while (editor.linePos < editor.lineCount && isBlank(editor.line[editor.linePos])) editor.linePos++;
        if (editor.linePos < editor.lineCount) return;
        editLine();
        resyncPacing();
    }
}

}  // namespace

void openLineEditor() { std::memset(&editor, 0, sizeof editor); }

void readWord(char* buffer, int capacity) {
    buffer[0] = 0;
    if (capacity <= 0) return;
    fillLine();
    int count = 0;
    while (editor.linePos < editor.lineCount && !isBlank(editor.line[editor.linePos])) {
        if (count < capacity - 1) buffer[count++] = editor.line[editor.linePos];
        editor.linePos++;  // the rest of an over-long word is cut off
    }
    buffer[count] = 0;
}
