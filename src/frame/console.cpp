// The console services: output through one buffer onto an emulated 80 x 25
// PC text screen with code page 437 glyphs, the keyboard poll with its key
// decoder and pacing, the tick clock and its pause, and the word read of the
// number prompts. All terminal traffic goes through platform.h.
#include "frame/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/breakguard.h"
#include "frame/platform.h"
#include "game/gamestate.h"

namespace {

// Unicode code point of each code page 437 glyph (code 0 shows blank).
constexpr uint16_t GLYPH_CODE_POINTS[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Readable ASCII stand-in of each glyph, for terminals without UTF-8.
constexpr char GLYPH_STAND_INS[256] = {
    ' ', '@', '@', '*', '*', '*', '*', '*', 'o', 'o', 'o', '*', '*', '*', '*', '*',
    '>', '<', '|', '!', 'P', 'S', '-', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v',
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', '^',
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '+', '+', '?', '?', '!', '<', '>',
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',
    'a', 'B', 'G', 'p', 'S', 's', 'u', 't', 'F', 'T', 'O', 'd', '?', 'o', 'e', 'n',
    '=', '+', '>', '<', '|', '|', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' ',
};

constexpr int OUTPUT_SIZE = 16384;         // a whole screen of 3-byte glyphs and then some
constexpr int GLYPH_BYTES_MAX = 4;         // UTF-8 bytes of one glyph
constexpr int KEY_QUEUE_SIZE = 8192;       // every key of one large read handed to decodeInput
constexpr int PENDING_SIZE = 32;           // longest sequence kept whole; longer ones are skipped
constexpr int READ_SIZE = 32;              // bytes taken from the keyboard at a time
constexpr int LINE_SIZE = 256;             // bytes of a typed line taken at a time
constexpr long long RESYNC_MICROS = 100000;  // pacing further behind than this starts afresh
constexpr long long MIN_SLEEP_MICROS = 1000; // keeps pauseFor from spinning at the end of a tick
constexpr long long TICK_NUMERATOR = 1193180;              // ticks per ...
constexpr long long TICK_DENOMINATOR = 65536LL * 1000000;  // ... microseconds
constexpr unsigned char ESC = 0x1B;

// The console's whole state.
struct ConsoleState {
    int open;                          // 1 between consoleOpen and consoleClose
    char output[OUTPUT_SIZE];          // bytes not yet sent to the terminal
    int outputCount;                   // bytes used in output
    int row, col;                      // tracked cursor; col 80 = wrap due before the next glyph
    int lowestRow;                     // lowest row written since the last clear, -1 for none
    int holdOutput;                    // 1 while drainKeys discards: the output waits for it

    unsigned char keys[KEY_QUEUE_SIZE];// decoded keys not yet returned, a ring
    int keyHead, keyCount;             // first key in the ring, keys in it
    unsigned char pending[PENDING_SIZE];// start of a key sequence still incomplete
    int pendingCount;                  // bytes in pending
    long long pendingSince;            // platformMicros when pending began
    int skippingSequence;              // 1: inside an over-long CSI, dropped up to its final byte

    int pollBatch;                     // platformPollBatch, kept here for the empty poll's sake
    int emptyPolls;                    // empty polls since the last wait on the keyboard
    long long deadline;                // platformMicros at which the current batch of polls ends

    char line[LINE_SIZE];              // typed line that readWord is working through
    int lineCount, linePos;            // bytes in line, next byte to read
};

ConsoleState con;

// ---- Output ----

void flushOutput() {
    if (con.outputCount > 0) platformWrite(con.output, con.outputCount);
    con.outputCount = 0;
}

void emit(const char* bytes, int count) {
    if (con.outputCount + count > OUTPUT_SIZE) flushOutput();
    std::memcpy(con.output + con.outputCount, bytes, count);
    con.outputCount += count;
}

void emitText(const char* text) { emit(text, static_cast<int>(std::strlen(text))); }

// The tracked cursor goes to column 0 of the next row, scrolling on the last.
void moveDown() {
    if (con.row < SCREEN_ROWS - 1) {
        con.row++;
    } else if (con.lowestRow >= 0) {
        con.lowestRow--;  // the screen scrolled up under the scroll region
    }
    con.col = 0;
}

void lineFeed() {
    emit("\r\n", 2);
    moveDown();
}

void carriageReturn() {
    emit("\r", 1);
    con.col = 0;
}

void bell() { emit("\a", 1); }

int encodeUtf8(unsigned codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
}

// One glyph at the tracked cursor, wrapping first when the row is full.
void putGlyph(unsigned char ch) {
    if (con.col >= SCREEN_COLS) lineFeed();
    char bytes[GLYPH_BYTES_MAX];
    int count = 1;
    if (platformUtf8()) {
        count = encodeUtf8(GLYPH_CODE_POINTS[ch], bytes);
    } else {
        bytes[0] = GLYPH_STAND_INS[ch];
    }
    emit(bytes, count);
    if (con.row > con.lowestRow) con.lowestRow = con.row;
    con.col++;
}

void putGlyphs(const char* text, int count) {
    for (int i = 0; i < count; i++) putGlyph(static_cast<unsigned char>(text[i]));
}

void putPadding(int count) {
    for (int i = 0; i < count; i++) putGlyph(' ');
}

// A field of the given width, right-aligned unless leftAlign.
void putField(const char* text, int count, int width, int leftAlign) {
    int padding = width > count ? width - count : 0;
    if (!leftAlign) putPadding(padding);
    putGlyphs(text, count);
    if (leftAlign) putPadding(padding);
}

// One of the three sequences at text (which starts with ESC); returns the
// bytes it took, 0 when text holds none of them.
int putSequence(const char* text) {
    if (std::strncmp(text, CLEAR_SCREEN, 4) == 0) {
        emitText("\x1b[2J\x1b[H");  // ANSI.SYS homes the cursor; xterm does not
        con.row = 0;
        con.col = 0;
        con.lowestRow = -1;
        return 4;
    }
    if (std::strncmp(text, BLINK_ON, 4) == 0) {
        emitText("\x1b[5;7m");  // reverse video too, where terminals do not blink
        return 4;
    }
    if (std::strncmp(text, ATTR_OFF, 4) == 0) {
        emitText(ATTR_OFF);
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
    int leftAlign = 0;
    if (*p == '-') {
        leftAlign = 1;
        p++;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9' && width < SCREEN_COLS * SCREEN_ROWS) width = width * 10 + (*p++ - '0');
    int isLong = 0;
    if (*p == 'l') {
        isLong = 1;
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

// ---- Key decoding ----

// The cursor and function keys: their sequences and PC scan codes.
struct KeySequence {
    const char* bytes;
    unsigned char scanCode;
};

constexpr KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", 72},   {"\x1bOA", 72},   {"\x1b[B", 80},   {"\x1bOB", 80},
    {"\x1b[D", 75},   {"\x1bOD", 75},   {"\x1b[C", 77},   {"\x1bOC", 77},
    {"\x1b[H", 71},   {"\x1b[1~", 71},  {"\x1b[7~", 71},  {"\x1bOH", 71},
    {"\x1b[F", 79},   {"\x1b[4~", 79},  {"\x1b[8~", 79},  {"\x1bOF", 79},
    {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},
    {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62},
    {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
    {"\x1b[20~", 67}, {"\x1b[21~", 68},
    {"\x1b[[A", 59},  {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},
    {"\x1b[[E", 63},
};

enum Match { MATCH_NONE, MATCH_PARTIAL, MATCH_COMPLETE };

// How the bytes stand against the table; scanCode is set on a complete match.
Match lookUpSequence(const unsigned char* bytes, int count, unsigned char* scanCode) {
    Match best = MATCH_NONE;
    for (const KeySequence& entry : KEY_SEQUENCES) {
        int length = static_cast<int>(std::strlen(entry.bytes));
        if (count > length || std::memcmp(entry.bytes, bytes, count) != 0) continue;
        if (count == length) {
            *scanCode = entry.scanCode;
            return MATCH_COMPLETE;
        }
        best = MATCH_PARTIAL;
    }
    return best;
}

// What the bytes at the front of pending make.
enum Kind { KIND_PARTIAL, KIND_KEY, KIND_SCAN, KIND_SWALLOW };
struct Token {
    Kind kind;
    int length;         // bytes it takes (not for KIND_PARTIAL)
    unsigned char key;  // the key, or the scan code of KIND_SCAN
};

Token makeToken(Kind kind, int length, unsigned char key = 0) { return Token{kind, length, key}; }

// The code page 437 code of a code point, or 0 when the code page lacks it.
// A typed face or arrow gives its code, 1..31, as the PC's Alt and keypad did.
unsigned char cp437Code(unsigned codePoint) {
    for (int code = 1; code < 256; code++) {
        if (GLYPH_CODE_POINTS[code] == codePoint) return static_cast<unsigned char>(code);
    }
    return 0;
}

Token readUtf8(const unsigned char* bytes, int count) {
    unsigned char lead = bytes[0];
    int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return makeToken(KIND_SWALLOW, 1);
    unsigned codePoint = lead & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        if (i >= count) return makeToken(KIND_PARTIAL, 0);
        unsigned char next = bytes[i];
        unsigned char low = 0x80, high = 0xBF;  // overlong forms and surrogates are invalid
        if (i == 1 && lead == 0xE0) low = 0xA0;
        if (i == 1 && lead == 0xED) high = 0x9F;
        if (i == 1 && lead == 0xF0) low = 0x90;
        if (i == 1 && lead == 0xF4) high = 0x8F;
        if (next < low || next > high) return makeToken(KIND_SWALLOW, i);
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    unsigned char code = cp437Code(codePoint);
    return code ? makeToken(KIND_KEY, length, code) : makeToken(KIND_SWALLOW, length);
}

// ESC [ (or ESC O), parameters, intermediates, final byte: swallowed whole
// once complete. A byte that breaks the form ends the sequence before it and
// is read afresh.
Token readControlSequence(const unsigned char* bytes, int count) {
    if (count >= 3 && bytes[2] == '[') {  // the Linux console's F1..F5, always four bytes
        return count >= 4 ? makeToken(KIND_SWALLOW, 4) : makeToken(KIND_PARTIAL, 0);
    }
    int intermediates = 0;
    for (int i = 2; i < count; i++) {
        unsigned char ch = bytes[i];
        if (ch >= 0x30 && ch <= 0x3F && !intermediates) continue;
        if (ch >= 0x20 && ch <= 0x2F) {
            intermediates = 1;
            continue;
        }
        if (ch >= 0x40 && ch <= 0x7E) return makeToken(KIND_SWALLOW, i + 1);
        return makeToken(KIND_SWALLOW, i);
    }
    return makeToken(KIND_PARTIAL, 0);
}

Token readToken(const unsigned char* bytes, int count);

Token readEscape(const unsigned char* bytes, int count) {
    if (count == 1) return makeToken(KIND_PARTIAL, 0);
    unsigned char scanCode = 0;
    Match match = lookUpSequence(bytes, count, &scanCode);
    if (match == MATCH_COMPLETE) return makeToken(KIND_SCAN, count, scanCode);
    if (match == MATCH_PARTIAL) return makeToken(KIND_PARTIAL, 0);
    if (bytes[1] == '[' || bytes[1] == 'O') {
        return readControlSequence(bytes, count);
    }
    if (bytes[1] == ESC) return makeToken(KIND_KEY, 1, 27);
    Token altKey = readToken(bytes + 1, count - 1);  // Alt and one character
    if (altKey.kind == KIND_PARTIAL) return altKey;
    return makeToken(KIND_SWALLOW, altKey.length + 1);
}

Token readToken(const unsigned char* bytes, int count) {
    unsigned char ch = bytes[0];
    if (ch == ESC) return readEscape(bytes, count);
    if (ch >= 0x80) return readUtf8(bytes, count);
    if (ch == platformEraseChar() || ch == 8) return makeToken(KIND_KEY, 1, 8);
    if (ch == 0) return makeToken(KIND_SWALLOW, 1);  // a 0 key would read as no key
    return makeToken(KIND_KEY, 1, ch);
}

void queueKey(unsigned char key) {
    if (con.keyCount == KEY_QUEUE_SIZE) return;  // more type-ahead than a keyboard buffer holds
    con.keys[(con.keyHead + con.keyCount) % KEY_QUEUE_SIZE] = key;
    con.keyCount++;
}

void dropPending(int count) {
    std::memmove(con.pending, con.pending + count, con.pendingCount - count);
    con.pendingCount -= count;
}

// Turns what pending holds into keys, up to a sequence still incomplete.
void decodePending(long long nowMicros) {
    while (con.pendingCount > 0) {
        Token token = readToken(con.pending, con.pendingCount);
        if (token.kind == KIND_PARTIAL) {
            if (con.pendingCount < PENDING_SIZE) return;
            con.skippingSequence = 1;  // too long for any key: drop it to its end
            con.pendingCount = 0;
            return;
        }
        if (token.kind == KIND_SCAN) queueKey(0);
        if (token.kind != KIND_SWALLOW) queueKey(token.key);
        dropPending(token.length);
        con.pendingSince = nowMicros;
    }
}

// Keeps the console's side of the pacing: after a prompt or a pause the
// polls are paced from now on.
void resyncPacing() { con.deadline = platformMicros(); }

// Waits on the keyboard for the rest of this batch of empty polls.
void waitForKeys() {
    if (!con.holdOutput) flushOutput();
    long long now = platformMicros();
    if (con.deadline < now - RESYNC_MICROS) con.deadline = now;
    con.deadline += con.pollBatch * POLL_SLICE_MICROS;
    long long wait = con.deadline - now;
    if (con.pendingCount > 0 && wait > con.pendingSince + ESCAPE_WAIT_MICROS - now) {
        wait = con.pendingSince + ESCAPE_WAIT_MICROS - now;
    }
    if (wait < 0) wait = 0;
    unsigned char bytes[READ_SIZE];
    int count = platformRead(bytes, READ_SIZE, wait);
    now = platformMicros();
    decodeInput(bytes, count, now);
    expireInput(now);
}

// ---- Clock ----

long long ticksAt(long long micros) { return micros * TICK_NUMERATOR / TICK_DENOMINATOR; }

// The first microsecond of the given tick.
long long tickStart(long long tick) { return (tick * TICK_DENOMINATOR + TICK_NUMERATOR - 1) / TICK_NUMERATOR; }

// ---- Word read ----

int isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The terminal echoed a typed line: its cursor went to the next row.
void followEcho(int count) {
    if (count > 0 && con.line[count - 1] == '\n') {
        if (con.row > con.lowestRow) con.lowestRow = con.row;
        moveDown();
    }
}

// Reads lines until one holds more than blanks; 0 when input has ended.
int fillLine() {
    while (con.linePos < con.lineCount && isBlank(con.line[con.linePos])) con.linePos++;
    while (con.linePos >= con.lineCount) {
        flushOutput();
        int count = platformReadLine(con.line, LINE_SIZE);
        resyncPacing();
        if (count <= 0) {
            con.lineCount = con.linePos = 0;
            return 0;
        }
        con.lineCount = count;
        con.linePos = 0;
        followEcho(count);
        while (con.linePos < con.lineCount && isBlank(con.line[con.linePos])) con.linePos++;
    }
    return 1;
}

}  // namespace

void consoleOpen() {
    std::memset(&con, 0, sizeof con);
    con.open = 1;
    con.lowestRow = -1;
    con.pollBatch = platformPollBatch();
    con.deadline = platformMicros();
    emitText("\x1b[1;25r");  // the 25-row screen scrolls alone in a taller window; homes the cursor
}

void consoleClose() {
    if (con.open) {
        emitText(ATTR_OFF);
        emitText("\x1b[r");  // whole window scrolls again; homes the cursor
        int lastRow = con.col > 0 ? con.row : con.row - 1;
        if (con.lowestRow > lastRow) lastRow = con.lowestRow;
        if (lastRow >= 0) {
            char move[32];
            std::snprintf(move, sizeof move, "\x1b[%d;1H\r\n", lastRow + 1);
            emitText(move);  // the shell's prompt comes under what the game left
        }
        flushOutput();
        con.open = 0;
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
    con.row = row < 0 ? 0 : row >= SCREEN_ROWS ? SCREEN_ROWS - 1 : row;
    con.col = col < 0 ? 0 : col >= SCREEN_COLS ? SCREEN_COLS - 1 : col;
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", con.row + 1, con.col + 1);
    emitText(move);
}

// Play makes about 100000 empty polls a second: all but the last of a batch
// touch nothing but the console's own counters.
int pollKey() {
    if (con.keyCount > 0) return nextDecodedKey();
    if (++con.emptyPolls < con.pollBatch) return 0;
    con.emptyPolls = 0;
    waitForKeys();
    int key = nextDecodedKey();
    return key >= 0 ? key : 0;
}

void drainKeys() {
    // The keys typed so far go before the text written so far is sent: a key
    // typed the moment that text shows answers it and must be kept.
    unsigned char bytes[READ_SIZE];
    int count = platformRead(bytes, READ_SIZE, 0);
    long long now = platformMicros();
    decodeInput(bytes, count, now);
    expireInput(now);
    con.holdOutput = 1;
    for (int i = 0; i < 10; i++) game.lastKey = static_cast<unsigned char>(pollKey());
    con.holdOutput = 0;
    flushOutput();
}

int32_t readClock() {
    flushOutput();
    long long ticks = ticksAt(platformMicrosSinceMidnight());
    if (ticks < 0) ticks = 0;
    if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
    return static_cast<int32_t>(ticks);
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
        platformSleep(sleep < MIN_SLEEP_MICROS ? MIN_SLEEP_MICROS : sleep);
    }
    resyncPacing();
}

void pauseBriefly(int milliseconds) {
    flushOutput();
    if (milliseconds > 0) platformSleep(milliseconds * 1000LL);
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
    } else {
        putGlyph(ch);
    }
}

void writeGlyph(unsigned char ch) { putGlyph(ch); }

void readWord(char* buffer, int capacity) {
    buffer[0] = 0;
    if (capacity <= 0 || !fillLine()) return;
    int count = 0;
    while (con.linePos < con.lineCount && !isBlank(con.line[con.linePos])) {
        if (count < capacity - 1) buffer[count++] = con.line[con.linePos];
        con.linePos++;  // the rest of an over-long word is cut off
    }
    buffer[count] = 0;
}

void decodeInput(const unsigned char* bytes, int count, long long nowMicros) {
    for (int i = 0; i < count; i++) {
        unsigned char ch = bytes[i];
        if (con.skippingSequence) {
            if (ch >= 0x20 && ch <= 0x3F) continue;
            con.skippingSequence = 0;
            if (ch >= 0x40 && ch <= 0x7E) continue;
        }
        if (con.pendingCount == 0) con.pendingSince = nowMicros;
        con.pending[con.pendingCount++] = ch;
        decodePending(nowMicros);
    }
}

void expireInput(long long nowMicros) {
    if (con.pendingCount == 0 || nowMicros - con.pendingSince < ESCAPE_WAIT_MICROS) return;
    if (con.pendingCount == 1 && con.pending[0] == ESC) queueKey(27);
    con.pendingCount = 0;  // an incomplete sequence or character is dropped
    con.skippingSequence = 0;
}

int nextDecodedKey() {
    if (con.keyCount == 0) return -1;
    unsigned char key = con.keys[con.keyHead];
    con.keyHead = (con.keyHead + 1) % KEY_QUEUE_SIZE;
    con.keyCount--;
    return key;
}
