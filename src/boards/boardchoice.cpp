// Board choice: the BOARD CHOICES screen, the eleven standard character sets
// A..K, and the player's own additions to a set.
#include "boards/boardchoice.h"

#include <cstring>

#include "boards/boardgen.h"
#include "frame/console.h"
#include "game/gamestate.h"

// Turns one or two menu keys into the set of characters a board is drawn from, then hands over to
// board making. The keys go into the shared game state as two letters, from which chooseBoard
// decides whether to build a standard set, take typed characters, or do both in that order. Both
// builders append to the same character array and its count, so these must be emptied first. The
// array is kept zero-terminated because the duplicate check searches it as text.
const char KEY_GROUPS[11][15] = {
    "asdfjkl; ", "ASDFJKL:", "tyughvbn",   "TYUGHVBN",   "qweriop",          "QWERIOP",
    "zxcm,./",   "ZXCM<>?",  "1234567890", "!@#$%^&*()", "-_=+\\|'\"[]{}~`",
};

namespace {

constexpr const char* MENU_LINES[11] = {
    "   A     the lower case home keys & space",
    "   B     add UPPER case home",
    "   C     add lower case center keys",
    "   D     add UPPER case center keys",
    "   E     add lower case keys above home",
    "   F     add UPPER case keys above home",
    "   G     add lower case keys below home",
    "   H     add UPPER case keys below home",
    "   I     add the numbers",
    "   J     add the Shifted number keys",
    "   K     the full ASCII set of characters",
};

constexpr const char* LETTER_KEYS = "ABCDEFGHIJK+";
constexpr const char* AFTER_PLUS_KEYS = "ABCDEFGHIJK\r";
constexpr const char* AFTER_LETTER_KEYS = "+\r";
constexpr unsigned char FIRST_PRINTABLE = 32;
constexpr unsigned char LAST_PRINTABLE = 126;
constexpr int LIST_WIDTH = 80;
constexpr int ECHO_WIDTH = 80;
// Divided by 80 in pauseFor, this is 125 clock ticks, a little under seven seconds.
constexpr int16_t CHOICE_PAUSE = 10000;

const char* charsetText() { return reinterpret_cast<const char*>(game.charset); }

void showChoices() {
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n        BOARD CHOICES \n\n");
    for (const char* line : MENU_LINES) writeLine(line);
    writeLine("   +     with any of the above that set + a few");
    writeLine("      ...alone a set of at least 9 keys\n");
    writeLine("[ enter 1 character and return or 2 characters ]");
}

// The two keys of the choice, into boardLetter1 and boardLetter2.
void readChoice() {
    game.boardLetter1 = awaitKey(LETTER_KEYS);
    writeText("%c  OK", game.boardLetter1);
    unsigned char second = awaitKey(game.boardLetter1 == '+' ? AFTER_PLUS_KEYS : AFTER_LETTER_KEYS);
    // Return leaves boardLetter2 at the 0 set by chooseBoard, which marks a choice of one
    // character.
    if (second == '\r') return;
    game.boardLetter2 = second;
    writeText(" %c  OK", second);
    pauseFor(CHOICE_PAUSE);
}

// The set so far, 40 characters to a line.
void listCharset() {
    int column = 0;
    for (int i = 0; i < game.charsetSize; i++) {
        writeText("%c ", game.charset[i]);
        column += 2;
        if (column == LIST_WIDTH) {
            writeChar('\n');
            column = 0;
        }
    }
    writeChar('\n');
}

// Every printable character not yet in the set, then carriage return.
void buildAddableKeys(char* keys) {
    int count = 0;
    for (int code = FIRST_PRINTABLE; code <= LAST_PRINTABLE; code++) {
        if (findChar(charsetText(), static_cast<unsigned char>(code)) < 0) keys[count++] = static_cast<char>(code);
    }
    // Return stays acceptable even when the set holds all 95 printable characters and nothing else
    // is left to add.
    keys[count++] = '\r';
    keys[count] = 0;
}

}  // namespace

void chooseBoard() {
    showChoices();
    game.boardLetter1 = 0;
    game.boardLetter2 = 0;
    readChoice();
    game.charsetSize = 0;
    // With "+" alone no standard set is built, so this clearing is what makes the first duplicate
    // search see an empty text.
    std::memset(game.charset, 0, CHARSET_SIZE - 1);
    if (game.boardLetter2 == 0 && game.boardLetter1 == '+') {
        addCharacters();
    } else if (game.boardLetter2 == 0) {
        buildCharset(game.boardLetter1);
    } else {
        // "C+" and "+C" give the same result: the letter, wherever it stands, picks the standard
        // set to be extended.
        buildCharset(game.boardLetter1 == '+' ? game.boardLetter2 : game.boardLetter1);
        addCharacters();
    }
    writeText(CLEAR_SCREEN);
    writeLine("   Watch me make the board");
    makeBoard();
}

void buildCharset(unsigned char letter) {
    // One mark for each character code, so the later pass yields code order and no duplicates
    // whatever the order within the groups. For 'C', groups 0 to 2 mark 9 + 8 + 8 = 25 characters.
    int16_t marks[LAST_PRINTABLE + 1] = {};
    for (int group = 0; group <= letter - 'A' && group < 11; group++) {
        for (const char* p = KEY_GROUPS[group]; *p != 0; p++) marks[static_cast<unsigned char>(*p)] = 1;
    }
    for (int code = FIRST_PRINTABLE; code <= LAST_PRINTABLE; code++) {
        if (marks[code]) game.charset[game.charsetSize++] = static_cast<unsigned char>(code);
    }
    game.charset[game.charsetSize] = 0;
}

void addCharacters() {
    writeText(CLEAR_SCREEN);
    bool listed = game.charsetSize >= MIN_SET_SIZE;
    if (listed) listCharset();
    writeLine(listed ? "  What Characters do you Wish to Add ?\n" : "\n\n At least 9 characters must be Entered.");
    writeLine(" I will check your input for duplications.\n");
    writeLine("Press Carrage Return or Enter key when finished.\n");
    int column = 0;
    game.lastKey = drainKeys();
    // Room for 95 printable characters, the carriage return and the closing zero: 126 - 32 + 3 =
    // 97.
    char keys[LAST_PRINTABLE - FIRST_PRINTABLE + 3];
    for (;;) {
        // Rebuilt for each key, so a character just added is no longer among those offered.
        buildAddableKeys(keys);
        unsigned char key = awaitKey(keys);
        if (key == '\r') {
            if (game.charsetSize >= MIN_SET_SIZE) break;
            continue;
        }
        game.charset[game.charsetSize] = key;
        // The terminator moves along before the next search, which would otherwise run on past the
        // new character.
        game.charset[game.charsetSize + 1] = 0;
        // Each echo takes 3 columns, so 26 fit: the 26th starts at column 75, and at 78 the line
        // is broken.
        if (column + 4 >= ECHO_WIDTH) {
            writeChar('\n');
            column = 0;
        }
        writeText(" %c ", key);
        game.charsetSize++;
        column += 3;
    }
}
