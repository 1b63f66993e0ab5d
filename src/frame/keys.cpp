// The key decoder over what a terminal sends: its cursor and function key
// sequences, UTF-8 characters and Alt-keys turned into the PC's key codes,
// and the code page 437 tables that map each code to its glyph.
#include "frame/keys.h"

#include <cstring>

#include "frame/platform.h"

// clang-format off
const uint16_t GLYPH_CODE_POINTS[256] = {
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
// clang-format on

// clang-format off
const char GLYPH_STAND_INS[256] = {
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
// clang-format on

DecodedKeys decodedKeys;

int glyphBytes(unsigned char code, bool utf8, char* out) {
    unsigned codePoint = GLYPH_CODE_POINTS[code];
    if (!utf8) {
        out[0] = GLYPH_STAND_INS[code];
        return 1;
    }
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

// A typed face or arrow gives its code, 1..31, as the PC's Alt and keypad did.
unsigned char cp437Code(unsigned codePoint) {
    for (int code = 1; code < 256; code++) {
        if (GLYPH_CODE_POINTS[code] == codePoint) return static_cast<unsigned char>(code);
    }
    return 0;
}

namespace {

constexpr int PENDING_SIZE = 32;  // longest sequence kept whole; longer ones are skipped
constexpr unsigned char ESC = 0x1B;

// The decoder's state beside the decoded keys.
struct KeyDecoder {
    unsigned char pending[PENDING_SIZE];  // start of a key sequence still incomplete
    int pendingCount;                     // bytes in pending
    long long pendingSince;               // platformMicros when pending began
    bool skippingSequence;                // inside an over-long CSI, dropped up to its final byte
};

KeyDecoder dec;

// The cursor and function keys: their sequences and PC scan codes.
struct KeySequence {
    const char* bytes;
    unsigned char scanCode;
};

// clang-format off
constexpr KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", 72},   {"\x1bOA", 72},   {"\x1b[B", 80},   {"\x1bOB", 80},
    {"\x1b[D", 75},   {"\x1bOD", 75},   {"\x1b[C", 77},   {"\x1bOC", 77},
    {"\x1b[H", 71},   {"\x1b[1~", 71},  {"\x1b[7~", 71},  {"\x1bOH", 71},
    {"\x1b[F", 79},   {"\x1b[4~", 79},  {"\x1b[8~", 79},  {"\x1bOF", 79},
    {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},
    {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62},
    {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
    {"\x1b[20~", 67}, {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134},
    {"\x1b[[A", 59},  {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},
    {"\x1b[[E", 63},
    {"\x1b[4h", 82},  {"\x1b[P", 83},
};
// clang-format on

// The keypad in application mode, which a terminal may have been left in:
// its keys are read as what they show, as in numeric mode.
struct KeypadKey {
    char final;  // of ESC O final
    unsigned char key;
};

// clang-format off
constexpr KeypadKey KEYPAD_KEYS[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'}, {'y', '9'}, {'n', '.'}, {'l', ','}, {'M', 13},  {'k', '+'}, {'m', '-'}, {'j', '*'},
    {'o', '/'}, {'X', '='}, {'I', 9},   {' ', ' '},
};
// clang-format on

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

Token readUtf8(const unsigned char* bytes, int count) {
    unsigned char lead = bytes[0];
    int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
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
    bool intermediates = false;
    for (int i = 2; i < count; i++) {
        unsigned char ch = bytes[i];
        if (ch >= 0x30 && ch <= 0x3F && !intermediates) continue;
        if (ch >= 0x20 && ch <= 0x2F) {
            intermediates = true;
            continue;
        }
        if (ch >= 0x40 && ch <= 0x7E) return makeToken(KIND_SWALLOW, i + 1);
        return makeToken(KIND_SWALLOW, i);
    }
    return makeToken(KIND_PARTIAL, 0);
}

Token readToken(const unsigned char* bytes, int count);

// The key of ESC O and the byte after it on the application keypad, or 0.
unsigned char keypadKey(unsigned char final) {
    for (const KeypadKey& entry : KEYPAD_KEYS) {
        if (static_cast<unsigned char>(entry.final) == final) return entry.key;
    }
    return 0;
}

Token readEscape(const unsigned char* bytes, int count) {
    if (count == 1) return makeToken(KIND_PARTIAL, 0);
    if (count >= 3 && bytes[1] == 'O') {
        unsigned char key = keypadKey(bytes[2]);
        if (key != 0) return makeToken(KIND_KEY, 3, key);
    }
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
    if (decodedKeys.count == DECODED_KEYS_SIZE) return;  // more type-ahead than a keyboard buffer holds
    decodedKeys.keys[(decodedKeys.head + decodedKeys.count) % DECODED_KEYS_SIZE] = key;
    decodedKeys.count++;
}

void dropPending(int count) {
    std::memmove(dec.pending, dec.pending + count, dec.pendingCount - count);
    dec.pendingCount -= count;
}

// Turns what pending holds into keys, up to a sequence still incomplete.
void decodePending(long long nowMicros) {
    while (dec.pendingCount > 0) {
        Token token = readToken(dec.pending, dec.pendingCount);
        if (token.kind == KIND_PARTIAL) {
            if (dec.pendingCount < PENDING_SIZE) return;
            dec.skippingSequence = true;  // too long for any key: drop it to its end
            dec.pendingCount = 0;
            return;
        }
        if (token.kind == KIND_SCAN) queueKey(0);
        if (token.kind != KIND_SWALLOW) queueKey(token.key);
        dropPending(token.length);
        dec.pendingSince = nowMicros;
    }
}

}  // namespace

void resetKeys() {
    std::memset(&decodedKeys, 0, sizeof decodedKeys);
    std::memset(&dec, 0, sizeof dec);
}

long long pendingExpiry() { return dec.pendingCount > 0 ? dec.pendingSince + ESCAPE_WAIT_MICROS : -1; }

void decodeInput(const unsigned char* bytes, int count, long long nowMicros) {
    for (int i = 0; i < count; i++) {
        unsigned char ch = bytes[i];
        if (dec.skippingSequence) {
            if (ch >= 0x20 && ch <= 0x3F) continue;
            dec.skippingSequence = false;
            if (ch >= 0x40 && ch <= 0x7E) continue;
        }
        if (dec.pendingCount == 0) dec.pendingSince = nowMicros;
        dec.pending[dec.pendingCount++] = ch;
        decodePending(nowMicros);
    }
}

void expireInput(long long nowMicros) {
    if (dec.pendingCount == 0 || nowMicros - dec.pendingSince < ESCAPE_WAIT_MICROS) return;
    if (dec.pendingCount == 1 && dec.pending[0] == ESC) queueKey(27);
    dec.pendingCount = 0;  // an incomplete sequence or character is dropped
    dec.skippingSequence = false;
}
