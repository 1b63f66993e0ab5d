// The key decoder over what a terminal sends: its cursor and function key
// sequences, UTF-8 characters and Alt-keys turned into the PC's key codes.
#include "frame/keys.h"

#include <cstring>

#include "frame/cp437.h"

DecodedKeys decodedKeys;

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

Token readToken(const unsigned char* bytes, int count, unsigned char eraseChar);

// The key of ESC O and the byte after it on the application keypad, or 0.
unsigned char keypadKey(unsigned char final) {
    for (const KeypadKey& entry : KEYPAD_KEYS) {
        if (static_cast<unsigned char>(entry.final) == final) return entry.key;
    }
    return 0;
}

Token readEscape(const unsigned char* bytes, int count, unsigned char eraseChar) {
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
    Token altKey = readToken(bytes + 1, count - 1, eraseChar);  // Alt and one character
    if (altKey.kind == KIND_PARTIAL) return altKey;
    return makeToken(KIND_SWALLOW, altKey.length + 1);
}

Token readToken(const unsigned char* bytes, int count, unsigned char eraseChar) {
    unsigned char ch = bytes[0];
    if (ch == ESC) return readEscape(bytes, count, eraseChar);
    if (ch >= 0x80) return readUtf8(bytes, count);
    if (ch == eraseChar || ch == 8) return makeToken(KIND_KEY, 1, 8);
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
void decodePending(long long nowMicros, unsigned char eraseChar) {
    while (dec.pendingCount > 0) {
        Token token = readToken(dec.pending, dec.pendingCount, eraseChar);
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

void decodeInput(const unsigned char* bytes, int count, long long nowMicros, unsigned char eraseChar) {
    for (int i = 0; i < count; i++) {
        unsigned char ch = bytes[i];
        if (dec.skippingSequence) {
            if (ch >= 0x20 && ch <= 0x3F) continue;
            dec.skippingSequence = false;
            if (ch >= 0x40 && ch <= 0x7E) continue;
        }
        if (dec.pendingCount == 0) dec.pendingSince = nowMicros;
        dec.pending[dec.pendingCount++] = ch;
        decodePending(nowMicros, eraseChar);
    }
}

void expireInput(long long nowMicros) {
    if (dec.pendingCount == 0 || nowMicros - dec.pendingSince < ESCAPE_WAIT_MICROS) return;
    if (dec.pendingCount == 1 && dec.pending[0] == ESC) queueKey(27);
    dec.pendingCount = 0;  // an incomplete sequence or character is dropped
    dec.skippingSequence = false;
}
