// The reading of a history line as it was before the line was read in one
// pass, field by field as split at its tabs: the reference that the
// reading of today is held to, line for line, accepted or not and what it
// reads, so that no line is read otherwise than before.
#pragma once

#include <cstdint>
#include <cstring>

#include "records/history.h"

namespace reference {

constexpr int HISTORY_FIELDS = 12;
constexpr const char* FIRST_TAG = "keyhaunt-1";
constexpr const char* LINE_TAG = "keyhaunt-2";
constexpr const char* BOARD_LETTERS_ALLOWED = "ABCDEFGHIJK+";
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
constexpr int64_t POINTS_LIMIT = INT32_MAX;
constexpr int64_t COUNT_LIMIT = 10000000;
constexpr int64_t MILLIS_LIMIT = INT64_C(1000000000000);

inline bool escapedInName(unsigned char byte) { return byte < 33 || byte > 126 || byte == '%'; }

// A field of a line: its bytes, not NUL-terminated.
struct Field {
    const char* at;
    int length;
};

// Splits the line at its tabs; the count of fields, or -1 when there are
// more than a line has.
inline int splitFields(const char* line, int length, Field* fields) {
    int count = 0;
    int start = 0;
    for (int i = 0; i <= length; i++) {
        if (i < length && line[i] != '\t') continue;
        if (count == HISTORY_FIELDS) return -1;
        fields[count++] = Field{line + start, i - start};
        start = i + 1;
    }
    return count;
}

inline bool fieldIs(const Field& field, const char* text) {
    return field.length == static_cast<int>(std::strlen(text)) && std::memcmp(field.at, text, field.length) == 0;
}

inline bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Decimal digits from at up to end, at most limit; the count taken, 0 when
// there is no number there or it is above limit.
inline int readNumber(const char* at, const char* end, int64_t limit, int64_t* value) {
    int taken = 0;
    int64_t number = 0;
    while (at + taken < end && isDigit(at[taken])) {
        number = number * 10 + (at[taken] - '0');
        if (number > limit) return 0;
        taken++;
    }
    *value = number;
    return taken;
}

// A whole field of digits, at most limit.
inline bool parseCount(const Field& field, int64_t limit, int32_t* value) {
    int64_t number = 0;
    if (field.length == 0 || readNumber(field.at, field.at + field.length, limit, &number) != field.length) {
        return false;
    }
    *value = static_cast<int32_t>(number);
    return true;
}

// "2026-12-22T10:15:03": digits where the pattern has 9.
inline bool parseDateTime(const Field& field, char* dateTime) {
    constexpr const char* PATTERN = "9999-99-99T99:99:99";
    if (field.length != DATE_TIME_SIZE - 1) return false;
    for (int i = 0; i < field.length; i++) {
        bool fits = PATTERN[i] == '9' ? isDigit(field.at[i]) : field.at[i] == PATTERN[i];
        if (!fits) return false;
    }
    std::memcpy(dateTime, field.at, field.length);
    dateTime[field.length] = 0;
    return true;
}

inline int hexValue(char ch) {
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    const char* at = std::strchr(HEX_DIGITS, ch);
    return ch != 0 && at != nullptr ? static_cast<int>(at - HEX_DIGITS) : -1;
}

inline bool parseName(const Field& field, unsigned char* name) {
    int count = 0;
    for (int i = 0; i < field.length; i++) {
        unsigned char byte = static_cast<unsigned char>(field.at[i]);
        if (byte == '%') {
            if (i + 2 >= field.length) return false;
            int high = hexValue(field.at[i + 1]), low = hexValue(field.at[i + 2]);
            if (high < 0 || low < 0) return false;
            byte = static_cast<unsigned char>(high * 16 + low);
            i += 2;
        } else if (escapedInName(byte)) {
            return false;
        }
        if (byte == 0 || count == NAME_LONGEST) return false;
        name[count++] = byte;
    }
    if (count == 0) return false;
    std::memset(name + count, 0, NAME_SIZE - count);
    return true;
}

// The board letter at *at, as putBoardLetter writes it, moving at past it.
inline bool parseLetter(const char** at, const char* end, unsigned char* letter, bool noneAllowed) {
    const char* shown = *at;
    if (shown == end) return false;
    if (*shown == '%') {
        if (end - shown < 3) return false;
        int high = hexValue(shown[1]), low = hexValue(shown[2]);
        if (high < 0 || low < 0) return false;
        *letter = static_cast<unsigned char>(high * 16 + low);
        *at = shown + 3;
        return true;
    }
    if (*shown == '-' && noneAllowed) {
        *letter = 0;
    } else if (*shown != 0 && std::strchr(BOARD_LETTERS_ALLOWED, *shown) != nullptr) {
        *letter = static_cast<unsigned char>(*shown);
    } else {
        return false;
    }
    *at = shown + 1;
    return true;
}

inline bool parseBoards(const Field& field, HistoryEntry& entry) {
    const char* at = field.at;
    const char* end = field.at + field.length;
    return parseLetter(&at, end, &entry.letter1, false) && parseLetter(&at, end, &entry.letter2, true) && at == end;
}

// "72.415": seconds with three decimals.
inline bool parseSeconds(const Field& field, int64_t* millis) {
    const char* end = field.at + field.length;
    int64_t seconds = 0, fraction = 0;
    int whole = readNumber(field.at, end, MILLIS_LIMIT / 1000, &seconds);
    if (whole == 0 || field.length != whole + 4 || field.at[whole] != '.') return false;
    if (readNumber(field.at + whole + 1, end, 999, &fraction) != 3) return false;
    *millis = seconds * 1000 + fraction;
    return true;
}

// code:count:millis,... (code:count,... when millis is nullptr) by rising
// code from 1, no count 0, or "-" for none; the counts added up into total.
inline bool parseCodes(const Field& field, int32_t* counts, int64_t* millis, int64_t* total) {
    *total = 0;
    if (fieldIs(field, "-")) return true;
    const char* at = field.at;
    const char* end = field.at + field.length;
    int lastCode = 0;
    for (;;) {
        int64_t code = 0, count = 0, time = 0;
        int taken = readNumber(at, end, HISTORY_CODES - 1, &code);
        if (taken == 0 || code <= lastCode || at + taken >= end || at[taken] != ':') return false;
        at += taken + 1;
        taken = readNumber(at, end, COUNT_LIMIT, &count);
        if (taken == 0 || count == 0) return false;
        at += taken;
        if (millis != nullptr) {
            if (at >= end || *at != ':') return false;
            taken = readNumber(at + 1, end, MILLIS_LIMIT, &time);
            if (taken == 0) return false;
            at += taken + 1;
            millis[code] = time;
        }
        lastCode = static_cast<int>(code);
        counts[code] = static_cast<int32_t>(count);
        *total += count;
        if (at == end) return true;
        if (*at != ',') return false;
        at++;
    }
}

// The characters found, their counts adding up to the hits.
inline bool parseChars(const Field& field, HistoryEntry& entry) {
    std::memset(entry.finds, 0, sizeof entry.finds);
    std::memset(entry.findMillis, 0, sizeof entry.findMillis);
    int64_t total = 0;
    return parseCodes(field, entry.finds, entry.findMillis, &total) && total == entry.hits;
}

// The characters typed in vain, their counts adding up to the misses; none
// kept (nullptr) in a line of the first format.
inline bool parseVain(const Field* field, HistoryEntry& entry) {
    std::memset(entry.vain, 0, sizeof entry.vain);
    entry.vainKept = field != nullptr;
    if (field == nullptr) return true;
    int64_t total = 0;
    return parseCodes(*field, entry.vain, nullptr, &total) && total == entry.misses;
}

inline bool parseLine(const char* line, int length, HistoryEntry& entry) {
    Field fields[HISTORY_FIELDS];
    int count = splitFields(line, length, fields);
    bool vainKept = count == 12 && fieldIs(fields[0], LINE_TAG);
    if (!vainKept && !(count == 11 && fieldIs(fields[0], FIRST_TAG))) return false;
    if (!parseDateTime(fields[1], entry.dateTime) || !parseName(fields[2], entry.name) ||
        !parseBoards(fields[3], entry)) {
        return false;
    }
    if (!parseCount(fields[4], POINTS_LIMIT, &entry.points) || !parseCount(fields[5], POINTS_LIMIT, &entry.ghosts) ||
        !parseCount(fields[6], COUNT_LIMIT, &entry.keys) || !parseCount(fields[7], COUNT_LIMIT, &entry.hits) ||
        !parseCount(fields[8], COUNT_LIMIT, &entry.misses)) {
        return false;
    }
    if (static_cast<int64_t>(entry.hits) + entry.misses > entry.keys) return false;
    return parseSeconds(fields[9], &entry.millisPlayed) && parseChars(fields[10], entry) &&
           parseVain(vainKept ? &fields[11] : nullptr, entry);
}

}  // namespace reference
