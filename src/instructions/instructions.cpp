// The instruction menu, the manual reader that pages through the sections of
// KEYHAUNT.MAN, and the notice of item 9.
#include "instructions/instructions.h"

#include "frame/breakguard.h"
#include "frame/console.h"
#include "frame/files.h"
#include "game/gamestate.h"

namespace {

constexpr const char* MENU_LINES[] = {
    "               Instruction Texts\n\n\n",
    "1 :  The Philosophy of Keyhaunt\n",
    "2 :  Typing Posture\n",
    "3 :  Step by Step Instructions\n",
    "4 :  Which Finger ( a keyboard map )\n",
    "5 :  Board Selection\n",
    "6 :  Scoring\n",
    "7 :  Player Movement\n",
    "8 :  Ghost Movement\n",
    "9 :  User supported software\n",
};
constexpr const char* MENU_PROMPT = "[ select 1 to 9   or  E  to Exit ] : ";
constexpr const char* MENU_KEYS = "123456789Ee";

constexpr const char* MANUAL_NAME = "KEYHAUNT.MAN";
constexpr const char* ONE_MOMENT = "   one moment please ";
constexpr const char* MANUAL_MISSING = "\nKEYHAUNT.MAN is not on this disk !";
constexpr const char* PAGE_PROMPT = "\n[ Space for next page. or E to Exit ]:";
constexpr const char* PAGE_KEYS = " eE";
constexpr const char* SECTION_END_PROMPT = "\n[ Any key to return to Menu ] : ";
constexpr int16_t MISSING_PAUSE = 10000;
constexpr int PAGE_LINES = 23;

constexpr const char* NOTICE_TERMS =
    "\n\n\n   Keyhaunt is free software under the MIT licence: you may copy it,\n"
    "   change it and pass it on, as long as its copyright notice and the\n"
    "   licence go with it.\n";
constexpr const char* NOTICE_SUPPORT =
    "   If Keyhaunt helps your typing, please support the work: report the\n"
    "   problems you meet, contribute fixes, and send in new boards and ideas\n"
    "   for the game to its developers.\n";
constexpr const char* NOTICE_END = "[ Any Key to continue]";

constexpr unsigned char END_OF_TEXT = 26;  // Ctrl-Z: nothing after it is read
constexpr int MANUAL_END = -1;
constexpr int MANUAL_BUFFER_SIZE = 512;

// The manual file open for one choice, read through a fixed buffer so that a
// file of any size or content costs the same small memory.
struct ManualFile {
    int fd;
    bool ended;  // end of file, Ctrl-Z or a read error seen
    int count;   // bytes in buffer
    int next;    // next unread byte of buffer
    int held;    // a byte read ahead after a carriage return, or -1
    unsigned char buffer[MANUAL_BUFFER_SIZE];
};

// The manual in the current directory, else the installed game's copy.
// True when one is open.
bool openManual(ManualFile& file) {
    file.ended = false;
    file.count = 0;
    file.next = 0;
    file.held = -1;
    file.fd = openDataFile(MANUAL_NAME);
    return file.fd >= 0;
}

// The next raw byte, or MANUAL_END; a read error ends the file.
int nextRawByte(ManualFile& file) {
    if (file.ended) return MANUAL_END;
    if (file.next >= file.count) {
        int got = fileRead(file.fd, file.buffer, MANUAL_BUFFER_SIZE);
        if (got <= 0) {
            file.ended = true;
            return MANUAL_END;
        }
        file.count = got;
        file.next = 0;
    }
    unsigned char ch = file.buffer[file.next++];
    if (ch == END_OF_TEXT) {
        file.ended = true;
        return MANUAL_END;
    }
    return ch;
}

// The byte read ahead after a carriage return, else the next raw byte.
int takeByte(ManualFile& file) {
    int ch = file.held;
    if (ch < 0) return nextRawByte(file);
    file.held = -1;
    return ch;
}

// The next character as a text reader sees it: a carriage return directly
// before a line feed is dropped, Ctrl-Z ends the file.
int nextManualChar(ManualFile& file) {
    int ch = takeByte(file);
    if (ch != '\r') return ch;
    int after = takeByte(file);
    if (after == '\n') return after;
    file.held = after;  // MANUAL_END needs no holding: the file stays ended
    return ch;
}

// Passes skips NUL bytes, or stops at the end of the file.
void skipSections(ManualFile& file, int skips) {
    while (skips > 0) {
        int ch = nextManualChar(file);
        if (ch == MANUAL_END) return;
        if (ch == 0) skips--;
    }
}

// The section from the reading position, a page of PAGE_LINES line feeds at a
// time. Bytes from the file are shown as glyphs, so that none can drive the
// terminal.
void showPages(ManualFile& file) {
    writeText(CLEAR_SCREEN);
    int lines = 0;
    for (;;) {
        int ch = nextManualChar(file);
        if (ch == 0 || ch == MANUAL_END) {
            writeText(SECTION_END_PROMPT);
            game.lastKey = awaitKey(nullptr);
            return;
        }
        if (ch != '\n') {
            writeGlyph(static_cast<unsigned char>(ch));
        } else if (++lines < PAGE_LINES) {
            writeChar('\n');
        } else {
            writeText(PAGE_PROMPT);
            game.lastKey = awaitKey(PAGE_KEYS);
            if (game.lastKey != ' ') return;
            writeText(CLEAR_SCREEN);
            lines = 0;
        }
    }
}

}  // namespace

void instructionMenu() {
    releaseBreaks();
    for (;;) {
        writeText(CLEAR_SCREEN);
        drainKeys();
        for (const char* line : MENU_LINES) writeLine(line);
        writeText(MENU_PROMPT);
        game.lastKey = awaitKey(MENU_KEYS);
        unsigned char key = game.lastKey;
        writeChar(key);
        if (key == 'E' || key == 'e') break;
        if (key == '9') {
            showNotice();
        } else if (!showManualSection(key)) {
            break;
        }
    }
    guardBreaks();
}

bool showManualSection(unsigned char key) {
    ManualFile file;
    if (!openManual(file)) {
        writeLine(MANUAL_MISSING);
        pauseFor(MISSING_PAUSE);
        return false;
    }
    writeLine(ONE_MOMENT);
    skipSections(file, key - '1');
    showPages(file);
    fileClose(file.fd);  // what the manual showed stands, closed cleanly or not
    return true;
}

void showNotice() {
    writeText(CLEAR_SCREEN);
    writeLine(NOTICE_TERMS);
    writeLine(NOTICE_SUPPORT);
    writeLine(NOTICE_END);
    game.lastKey = awaitKey(nullptr);
}
