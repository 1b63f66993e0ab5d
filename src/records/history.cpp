// The history of games: the line of a game written and read back, the append
// that goes in whole or not at all, and the reading line by line. The file
// calls are the file layer's.
#include "records/history.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/files.h"
#include "records/playerfile.h"

namespace {

// The formats of a line: its tag and its fields. The first one has no
// field for the characters typed in vain; its lines are still read.
struct LineFormat {
    const char* tag;
    int fields;
};
constexpr LineFormat FIRST_FORMAT = {"keyhaunt-1", 11};
constexpr LineFormat LINE_FORMAT = {"keyhaunt-2", 12};
constexpr int HISTORY_FIELDS = 12;  // the most a line has
constexpr const char* BOARD_LETTERS_ALLOWED = "ABCDEFGHIJK+";
constexpr const char* HEX_DIGITS = "0123456789ABCDEF";
// Far beyond any game, and far enough from overflow that the stats can add
// up a lifetime of games and multiply their sums.
constexpr int64_t POINTS_LIMIT = INT32_MAX;
constexpr int64_t COUNT_LIMIT = 10000000;                 // keys of one game
constexpr int64_t MILLIS_LIMIT = INT64_C(1000000000000);  // some thirty years

// ---- Writing ----

// The line so far in a fixed buffer; full once anything did not fit.
struct LineOut {
    char* text;
    int capacity;
    int length;
    bool full;
};

void put(LineOut& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void put(LineOut& out, const char* format, ...) {
    if (out.full) return;
    va_list args;
    va_start(args, format);
    int room = out.capacity - out.length;
    int n = std::vsnprintf(out.text + out.length, static_cast<size_t>(room), format, args);
    va_end(args);
    if (n < 0 || n >= room) {
        out.full = true;
        return;
    }
    out.length += n;
}

bool escapedInName(unsigned char byte) { return byte < 33 || byte > 126 || byte == '%'; }

void putEscaped(LineOut& out, unsigned char byte) { put(out, "%%%c%c", HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 15]); }

void putName(LineOut& out, const unsigned char* name) {
    for (int i = 0; i < NAME_SIZE && name[i] != 0; i++) {
        if (escapedInName(name[i])) {
            putEscaped(out, name[i]);
        } else {
            put(out, "%c", name[i]);
        }
    }
}

// A board letter: one of the sets' letters as it is, none as "-" (the
// second only), anything else a stored board may hold escaped, so that no
// byte of a damaged record breaks the line or reaches a terminal raw.
void putBoardLetter(LineOut& out, unsigned char letter, bool noneAllowed) {
    if (letter == 0 && noneAllowed) {
        put(out, "-");
    } else if (letter != 0 && std::strchr(BOARD_LETTERS_ALLOWED, letter) != nullptr) {
        put(out, "%c", letter);
    } else {
        putEscaped(out, letter);
    }
}

// code:count:millis (or code:count without millis) for each code counted, by
// code and separated by commas; "-" when none is.
void putCodes(LineOut& out, const int32_t* counts, const int64_t* millis) {
    const char* separator = "";
    for (int code = 1; code < HISTORY_CODES; code++) {
        if (counts[code] == 0) continue;
        put(out, "%s%d:%ld", separator, code, static_cast<long>(counts[code]));
        if (millis != nullptr) put(out, ":%lld", static_cast<long long>(millis[code]));
        separator = ",";
    }
    if (separator[0] == 0) put(out, "-");
}

// ---- Reading ----

// A field of a line: its bytes, not NUL-terminated.
struct Field {
    const char* at;
    int length;
};

// Splits the line at its tabs; the count of fields, or -1 when there are
// more than a line has.
int splitFields(const char* line, int length, Field* fields) {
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

bool fieldIs(const Field& field, const char* text) {
    return field.length == static_cast<int>(std::strlen(text)) && std::memcmp(field.at, text, field.length) == 0;
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Decimal digits from at up to end, at most limit; the count taken, 0 when
// there is no number there or it is above limit.
int readNumber(const char* at, const char* end, int64_t limit, int64_t* value) {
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
bool parseCount(const Field& field, int64_t limit, int32_t* value) {
    int64_t number = 0;
    if (field.length == 0 || readNumber(field.at, field.at + field.length, limit, &number) != field.length) {
        return false;
    }
    *value = static_cast<int32_t>(number);
    return true;
}

// "2026-12-22T10:15:03": digits where the pattern has 9.
bool parseDateTime(const Field& field, char* dateTime) {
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

int hexValue(char ch) {
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    const char* at = std::strchr(HEX_DIGITS, ch);
    return ch != 0 && at != nullptr ? static_cast<int>(at - HEX_DIGITS) : -1;
}

bool parseName(const Field& field, unsigned char* name) {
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
bool parseLetter(const char** at, const char* end, unsigned char* letter, bool noneAllowed) {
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

bool parseBoards(const Field& field, HistoryEntry& entry) {
    const char* at = field.at;
    const char* end = field.at + field.length;
    return parseLetter(&at, end, &entry.letter1, false) && parseLetter(&at, end, &entry.letter2, true) && at == end;
}

// "72.415": seconds with three decimals.
bool parseSeconds(const Field& field, int64_t* millis) {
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
bool parseCodes(const Field& field, int32_t* counts, int64_t* millis, int64_t* total) {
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
bool parseChars(const Field& field, HistoryEntry& entry) {
    std::memset(entry.finds, 0, sizeof entry.finds);
    std::memset(entry.findMillis, 0, sizeof entry.findMillis);
    int64_t total = 0;
    return parseCodes(field, entry.finds, entry.findMillis, &total) && total == entry.hits;
}

// The characters typed in vain, their counts adding up to the misses; none
// kept (nullptr) in a line of the first format.
bool parseVain(const Field* field, HistoryEntry& entry) {
    std::memset(entry.vain, 0, sizeof entry.vain);
    entry.vainKept = field != nullptr;
    if (field == nullptr) return true;
    int64_t total = 0;
    return parseCodes(*field, entry.vain, nullptr, &total) && total == entry.misses;
}

// Moves the next line of the buffer (without its line feed) to line; false when
// the buffer holds no whole line yet.
bool takeLine(HistoryReader& reader, int* length) {
    const char* feed = static_cast<const char*>(std::memchr(reader.buffer, '\n', reader.count));
    if (feed == nullptr) return false;
    int end = static_cast<int>(feed - reader.buffer);
    std::memcpy(reader.line, reader.buffer, end);
    *length = end;
    reader.count -= end + 1;
    std::memmove(reader.buffer, reader.buffer + end + 1, reader.count);
    return true;
}

// Fills the buffer further; a full buffer without a line feed is a line too
// long, dropped up to its end.
void fillBuffer(HistoryReader& reader) {
    if (reader.count == HISTORY_LINE_SIZE) {
        reader.skipping = true;
        reader.count = 0;
    }
    int room = HISTORY_LINE_SIZE - reader.count;
    int wanted = reader.left < room ? static_cast<int>(reader.left) : room;
    int n =
        wanted > 0 ? fileRead(reader.fd, reinterpret_cast<unsigned char*>(reader.buffer + reader.count), wanted) : 0;
    if (n <= 0) {
        reader.ended = true;
        reader.failed = n < 0;
        return;
    }
    reader.count += n;
    reader.left -= n;
}

}  // namespace

int formatHistoryLine(const HistoryEntry& entry, char* line, int capacity) {
    LineOut out = {line, capacity, 0, false};
    put(out, "%s\t%s\t", entry.vainKept ? LINE_FORMAT.tag : FIRST_FORMAT.tag, entry.dateTime);
    putName(out, entry.name);
    put(out, "\t");
    putBoardLetter(out, entry.letter1, false);
    putBoardLetter(out, entry.letter2, true);
    put(out, "\t%ld\t%ld\t%ld\t%ld\t%ld\t%lld.%03lld\t", static_cast<long>(entry.points),
        static_cast<long>(entry.ghosts), static_cast<long>(entry.keys), static_cast<long>(entry.hits),
        static_cast<long>(entry.misses), static_cast<long long>(entry.millisPlayed / 1000),
        static_cast<long long>(entry.millisPlayed % 1000));
    putCodes(out, entry.finds, entry.findMillis);
    if (entry.vainKept) {
        put(out, "\t");
        putCodes(out, entry.vain, nullptr);
    }
    put(out, "\n");
    return out.full ? -1 : out.length;
}

bool appendHistory(const HistoryEntry& entry) {
    // The line, with room before it for a line feed.
    char text[HISTORY_LINE_SIZE + 1];
    int length = formatHistoryLine(entry, text + 1, HISTORY_LINE_SIZE);
    if (length < 0) return false;
    lockPlayerFile();
    int fd = fileOpen(HISTORY_FILE_NAME, FILE_APPEND);
    bool whole = false;
    if (fd >= 0) {
        // Without the size before, a part written could not be taken back.
        long long before = fileEnd(fd);
        if (before >= 0) {
            // A last line cut short (its line feed missing) is ended first,
            // so that the game is not glued onto it and lost with it. A last
            // byte that cannot be read (a file that takes writes alone) is
            // taken for such a line: an empty line is passed over.
            const char* line = text + 1;
            if (before > 0 && fileByteAt(fd, before - 1) != '\n') {
                text[0] = '\n';
                line = text;
                length++;
            }
            int written = fileWrite(fd, reinterpret_cast<const unsigned char*>(line), length);
            whole = written == length;
            if (!whole && written > 0) fileTruncate(fd, before);
        }
        whole = fileClose(fd) && whole;
    }
    unlockPlayerFile();
    return whole;
}

bool parseHistoryLine(const char* line, int length, HistoryEntry& entry) {
    Field fields[HISTORY_FIELDS];
    int count = splitFields(line, length, fields);
    bool vainKept = count == LINE_FORMAT.fields && fieldIs(fields[0], LINE_FORMAT.tag);
    if (!vainKept && !(count == FIRST_FORMAT.fields && fieldIs(fields[0], FIRST_FORMAT.tag))) return false;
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

bool openHistory(HistoryReader& reader) {
    reader.count = 0;
    reader.skipping = false;
    reader.ended = false;
    reader.failed = false;
    // The lock only while the length is noted: what an append adds after it
    // is left for the next reading, and a long reading holds up no game.
    lockPlayerFile();
    reader.fd = fileOpen(HISTORY_FILE_NAME, FILE_READ_ONLY);
    reader.left = reader.fd >= 0 ? fileEnd(reader.fd) : -1;
    unlockPlayerFile();
    if (reader.fd >= 0 && (reader.left < 0 || !fileSeek(reader.fd, 0))) {
        fileRelease(reader.fd);
        reader.fd = -1;
    }
    return reader.fd >= 0;
}

bool readHistoryEntry(HistoryReader& reader, HistoryEntry& entry) {
    for (;;) {
        int length = 0;
        if (takeLine(reader, &length)) {
            if (reader.skipping) {
                reader.skipping = false;
                continue;
            }
            if (parseHistoryLine(reader.line, length, entry)) return true;
            continue;
        }
        if (reader.ended) return false;
        fillBuffer(reader);
    }
}

void closeHistory(HistoryReader& reader) {
    if (reader.fd >= 0) fileClose(reader.fd);
    reader.fd = -1;
}
