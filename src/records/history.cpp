// The history of games: the line of a game written and read back, the append
// that goes in whole or not at all, and the reading line by line. The file
// calls are the file layer's.
#include "records/history.h"

#include <bit>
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

// Each line is read in one pass, field after field: a field's bytes are
// taken up to the first one its kind cannot hold, which must be the tab
// after it (no field holds a tab) or, after the last, the line's end.

constexpr int TAG_LENGTH = 10;  // both formats' tags

// The value of each byte as a hexadecimal digit, either case, or -1.
struct HexTable {
    signed char values[256];
};

constexpr HexTable makeHexTable() {
    HexTable table = {};
    for (int byte = 0; byte < 256; byte++) {
        int value = -1;
        if (byte >= '0' && byte <= '9') value = byte - '0';
        if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
        if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
        table.values[byte] = static_cast<signed char>(value);
    }
    return table;
}

constexpr HexTable HEX = makeHexTable();

int hexValue(char ch) { return HEX.values[static_cast<unsigned char>(ch)]; }

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool isBoardLetter(char ch) { return (ch >= 'A' && ch <= 'K') || ch == '+'; }

// Decimal digits from at up to end, at most limit, a digit at a time; the
// count taken, 0 when there is no number there or it is above limit.
int readDigits(const char* at, const char* end, int64_t limit, int64_t* value) {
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

// Eight bytes at a time, where eight are there: the bytes that are no
// digit found and the digits added up without a branch on their count,
// the numbers of a line being of every length.
constexpr bool BYTES_AT_ONCE = std::endian::native == std::endian::little;
constexpr uint64_t EACH_BYTE = 0x0101010101010101;
constexpr uint64_t HIGH_BITS = 0x8080808080808080;
constexpr int MOST_AT_ONCE = 8;  // digits a number has at most to be read at once

uint64_t eightBytes(const char* at) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, at, 8);
    return bytes;
}

// The high bit of each of the bytes (the first at the lowest) that is no
// digit: each byte by itself, none carrying into the next. A digit is one
// of 0..9 once 0 is taken away, and nothing above 9 stays below 0x80 with
// 0x76 added.
uint64_t noDigits(uint64_t bytes) {
    uint64_t fromZero = bytes ^ '0' * EACH_BYTE;
    return (((fromZero & ~HIGH_BITS) + (0x7F - 9) * EACH_BYTE) | fromZero) & HIGH_BITS;
}

// Those bits as one bit a byte, in the byte's order.
uint32_t byteBits(uint64_t high) { return static_cast<uint32_t>(((high >> 7) * 0x0102040810204080) >> 56); }

// The value of the count (1..8) digits at at, eight bytes being there: to
// the top, zeros before them, then pairs, fours and the eight added up,
// each step one multiplication that adds a lane times its weight to the
// lane above.
int64_t digitsValue(const char* at, int count) {
    uint64_t digits = (eightBytes(at) & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count));
    digits = (digits * (10 << 8) + digits) >> 8;
    digits = ((digits & 0x00FF00FF00FF00FF) * ((100 << 16) + 1)) >> 16;
    digits = ((digits & 0x0000FFFF0000FFFF) * ((UINT64_C(10000) << 32) + 1)) >> 32;
    return static_cast<int64_t>(digits);
}

// readDigits, at once where it can be.
inline int readNumber(const char* at, const char* end, int64_t limit, int64_t* value) {
    if (BYTES_AT_ONCE && end - at >= 8) {
        uint64_t none = noDigits(eightBytes(at));
        if (none != 0) {
            int taken = std::countr_zero(none) / 8;
            if (taken == 0) return 0;
            int64_t number = digitsValue(at, taken);
            if (number > limit) return 0;
            *value = number;
            return taken;
        }
    }
    return readDigits(at, end, limit, value);
}

// The tab that ends a field at *at, moving past it.
bool takeTab(const char** at, const char* end) {
    if (*at == end || **at != '\t') return false;
    ++*at;
    return true;
}

// A field of digits, at most limit, and its tab.
bool takeCount(const char** at, const char* end, int64_t limit, int32_t* value) {
    int64_t number = 0;
    int taken = readNumber(*at, end, limit, &number);
    if (taken == 0) return false;
    *at += taken;
    *value = static_cast<int32_t>(number);
    return takeTab(at, end);
}

// "2026-12-22T10:15:03": digits where the pattern has 9.
bool takeDateTime(const char** at, const char* end, char* dateTime) {
    constexpr const char* PATTERN = "9999-99-99T99:99:99";
    constexpr int LENGTH = DATE_TIME_SIZE - 1;
    const char* field = *at;
    if (end - field <= LENGTH) return false;
    if (BYTES_AT_ONCE) {
        // Eight bytes at a time: the bytes no digit only where the
        // pattern has its marks, and those the marks.
        constexpr uint64_t BYTE_4 = UINT64_C(0x80) << 32, BYTE_7 = UINT64_C(0x80) << 56;
        constexpr uint64_t BYTE_2 = UINT64_C(0x80) << 16, BYTE_5 = UINT64_C(0x80) << 40;
        bool digits =
            ((noDigits(eightBytes(field)) ^ (BYTE_4 | BYTE_7)) | (noDigits(eightBytes(field + 8)) ^ (BYTE_2 | BYTE_5)) |
             (noDigits(eightBytes(field + 11)) ^ (BYTE_2 | BYTE_5))) == 0;
        bool marks =
            (field[4] == '-') & (field[7] == '-') & (field[10] == 'T') & (field[13] == ':') & (field[16] == ':');
        if (!(digits & marks)) return false;
    } else {
        for (int i = 0; i < LENGTH; i++) {
            bool fits = PATTERN[i] == '9' ? isDigit(field[i]) : field[i] == PATTERN[i];
            if (!fits) return false;
        }
    }
    std::memcpy(dateTime, field, LENGTH);
    dateTime[LENGTH] = 0;
    *at = field + LENGTH;
    return takeTab(at, end);
}

bool takeName(const char** at, const char* end, unsigned char* name) {
    const char* field = *at;
    int count = 0;
    for (;;) {
        if (field == end) return false;
        unsigned char byte = static_cast<unsigned char>(*field);
        if (byte == '\t') break;
        if (byte == '%') {
            if (end - field < 3) return false;
            int high = hexValue(field[1]), low = hexValue(field[2]);
            if (high < 0 || low < 0) return false;
            byte = static_cast<unsigned char>(high * 16 + low);
            field += 3;
        } else if (escapedInName(byte)) {
            return false;
        } else {
            field++;
        }
        if (byte == 0 || count == NAME_LONGEST) return false;
        name[count++] = byte;
    }
    if (count == 0) return false;
    std::memset(name + count, 0, NAME_SIZE - count);
    *at = field;
    return takeTab(at, end);
}

// The board letter at *at, as putBoardLetter writes it, moving at past it.
bool takeLetter(const char** at, const char* end, unsigned char* letter, bool noneAllowed) {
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
    } else if (isBoardLetter(*shown)) {
        *letter = static_cast<unsigned char>(*shown);
    } else {
        return false;
    }
    *at = shown + 1;
    return true;
}

bool takeBoards(const char** at, const char* end, HistoryEntry& entry) {
    return takeLetter(at, end, &entry.letter1, false) && takeLetter(at, end, &entry.letter2, true) && takeTab(at, end);
}

// "72.415": seconds with three decimals, and the tab.
bool takeSeconds(const char** at, const char* end, int64_t* millis) {
    const char* field = *at;
    int64_t seconds = 0, fraction = 0;
    int whole = readNumber(field, end, MILLIS_LIMIT / 1000, &seconds);
    if (whole == 0 || end - field <= whole || field[whole] != '.') return false;
    if (readNumber(field + whole + 1, end, 999, &fraction) != 3) return false;
    *millis = seconds * 1000 + fraction;
    *at = field + whole + 4;
    return takeTab(at, end);
}

// What a field of codes fills in: the counts, their times (none for the
// characters typed in vain), the list of the codes, and the counts' total.
struct CodeCounts {
    int32_t* counts;
    int64_t* millis;
    unsigned char* codes;
    int* listed;
    int64_t total;
    // The end of the bytes that may be read at once, the line's end or past
    // it where the line is followed by its line feed (no digit) and more.
    const char* readable;
};

// Sets a code's count and time, listing it.
void setCode(CodeCounts& into, int code, int64_t count, int64_t time) {
    into.codes[(*into.listed)++] = static_cast<unsigned char>(code);
    into.counts[code] = static_cast<int32_t>(count);
    if (into.millis != nullptr) into.millis[code] = time;
    into.total += count;
}

// The bytes of a field of codes that are no digit, a window of them at a
// time, so that the walk from one number to the next waits on no
// arithmetic of the bytes.
struct Marks {
    const char* base;  // the window's first byte, nullptr for none yet
    uint64_t bits;     // bit i: the byte at base + i is no digit
};

constexpr int WINDOW = 64;
static_assert(WINDOW + MOST_AT_ONCE <= HISTORY_READ_AHEAD, "a window at a line's end is read within the buffer");
constexpr int ENTRY_MOST = 28;  // the longest entry read at once: numbers of eight digits

void markWindow(Marks& marks, const char* at) {
    uint64_t bits = 0;
    for (int i = 0; i < WINDOW / 8; i++) {
        bits |= static_cast<uint64_t>(byteBits(noDigits(eightBytes(at + 8 * i)))) << (8 * i);
    }
    marks.base = at;
    marks.bits = bits;
}

// One code:count:millis (code:count) from field, its separators (the first
// bytes after each number that are no digit) taken from the window, and
// its numbers, of at most eight digits, each added up at once. The place
// of the byte after it, or nullptr where the entry is to be read a number
// at a time; bad when it cannot be read.
const char* takeCodeAtOnce(const char* field, Marks& marks, CodeCounts& into, int* lastCode, bool* bad) {
    if (!BYTES_AT_ONCE || into.readable - field < WINDOW + MOST_AT_ONCE) return nullptr;
    if (marks.base == nullptr || field - marks.base > WINDOW - ENTRY_MOST) markWindow(marks, field);
    int offset = static_cast<int>(field - marks.base);
    uint64_t bits = marks.bits >> offset;
    int first = std::countr_zero(bits);
    bits &= bits - 1;
    int second = std::countr_zero(bits);
    bits &= bits - 1;
    bool timed = into.millis != nullptr;
    int last = timed ? std::countr_zero(bits) : second;
    // Numbers of 1 to 8 digits, the last one's separator in the window;
    // anything else is for the reading a number at a time to take or
    // refuse. The tests go together, none of them alone being likely.
    unsigned codeLength = static_cast<unsigned>(first), countLength = static_cast<unsigned>(second - first - 1),
             timeLength = timed ? static_cast<unsigned>(last - second - 1) : 1;
    bool atOnce = (last < WINDOW - offset) & (codeLength - 1 < MOST_AT_ONCE) & (countLength - 1 < MOST_AT_ONCE) &
                  (timeLength - 1 < MOST_AT_ONCE);
    if (!atOnce) return nullptr;
    int64_t code = digitsValue(field, first);
    int64_t count = digitsValue(field + first + 1, static_cast<int>(countLength));
    int64_t time = timed ? digitsValue(field + second + 1, static_cast<int>(timeLength)) : 0;
    bool fine = (code < HISTORY_CODES) & (code > *lastCode) & (field[first] == ':') & (count != 0) &
                (count <= COUNT_LIMIT) & (!timed | (field[second] == ':'));
    if (!fine) {
        *bad = true;
        return nullptr;
    }
    *lastCode = static_cast<int>(code);
    setCode(into, static_cast<int>(code), count, time);
    return field + last;
}

// code:count:millis,... (code:count,... without millis) by rising code from
// 1, no count 0, or "-" for none; up to the field's end, which the caller
// looks at. Each code is listed as soon as anything of it is set, so that
// a line that fails half way is cleared as well as a whole one.
bool takeCodes(const char** at, const char* end, CodeCounts& into) {
    into.total = 0;
    const char* field = *at;
    if (field < end && *field == '-') {
        *at = field + 1;
        return true;
    }
    int lastCode = 0;
    Marks marks = {nullptr, 0};
    for (;;) {
        bool bad = false;
        const char* after = takeCodeAtOnce(field, marks, into, &lastCode, &bad);
        if (bad) return false;
        if (after != nullptr) {
            field = after;
        } else {
            int64_t code = 0, count = 0, time = 0;
            int taken = readNumber(field, end, HISTORY_CODES - 1, &code);
            if (taken == 0 || code <= lastCode || end - field <= taken || field[taken] != ':') return false;
            field += taken + 1;
            taken = readNumber(field, end, COUNT_LIMIT, &count);
            if (taken == 0 || count == 0) return false;
            field += taken;
            if (into.millis != nullptr) {
                if (field == end || *field != ':') return false;
                taken = readNumber(field + 1, end, MILLIS_LIMIT, &time);
                if (taken == 0) return false;
                field += taken + 1;
            }
            lastCode = static_cast<int>(code);
            setCode(into, lastCode, count, time);
        }
        if (field == end || *field == '\t') break;
        if (*field != ',') return false;
        field++;
    }
    *at = field;
    return true;
}

// Sets back to 0 the counts that the entry's last line set.
void clearCounts(HistoryEntry& entry) {
    for (int i = 0; i < entry.foundCount; i++) {
        entry.finds[entry.foundCodes[i]] = 0;
        entry.findMillis[entry.foundCodes[i]] = 0;
    }
    for (int i = 0; i < entry.vainCount; i++) entry.vain[entry.vainCodes[i]] = 0;
    entry.foundCount = 0;
    entry.vainCount = 0;
}

// The line from at to end into entry, whose counts are all 0; readable as
// for CodeCounts.
bool parseLine(const char* at, const char* end, const char* readable, HistoryEntry& entry) {
    if (end - at <= TAG_LENGTH || at[TAG_LENGTH] != '\t') return false;
    bool vainKept = std::memcmp(at, LINE_FORMAT.tag, TAG_LENGTH) == 0;
    if (!vainKept && std::memcmp(at, FIRST_FORMAT.tag, TAG_LENGTH) != 0) return false;
    at += TAG_LENGTH + 1;
    if (!takeDateTime(&at, end, entry.dateTime) || !takeName(&at, end, entry.name) || !takeBoards(&at, end, entry)) {
        return false;
    }
    if (!takeCount(&at, end, POINTS_LIMIT, &entry.points) || !takeCount(&at, end, POINTS_LIMIT, &entry.ghosts) ||
        !takeCount(&at, end, COUNT_LIMIT, &entry.keys) || !takeCount(&at, end, COUNT_LIMIT, &entry.hits) ||
        !takeCount(&at, end, COUNT_LIMIT, &entry.misses)) {
        return false;
    }
    if (static_cast<int64_t>(entry.hits) + entry.misses > entry.keys) return false;
    if (!takeSeconds(&at, end, &entry.millisPlayed)) return false;
    CodeCounts found = {entry.finds, entry.findMillis, entry.foundCodes, &entry.foundCount, 0, readable};
    if (!takeCodes(&at, end, found) || found.total != entry.hits) return false;
    entry.vainKept = vainKept;
    if (!vainKept) return at == end;
    CodeCounts vain = {entry.vain, nullptr, entry.vainCodes, &entry.vainCount, 0, readable};
    return takeTab(&at, end) && takeCodes(&at, end, vain) && vain.total == entry.misses && at == end;
}

// Fills the buffer further: what is left of the last block goes to its
// start and a block is read after it.
void fillBuffer(HistoryReader& reader) {
    int left = reader.count - reader.start;
    std::memmove(reader.buffer, reader.buffer + reader.start, static_cast<size_t>(left));
    reader.start = 0;
    reader.count = left;
    int wanted = reader.left < HISTORY_BLOCK_SIZE ? static_cast<int>(reader.left) : HISTORY_BLOCK_SIZE;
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
    std::memset(&entry, 0, sizeof entry);
    return parseLine(line, line + length, line + length, entry);
}

bool openHistory(HistoryReader& reader) {
    reader.start = 0;
    reader.count = 0;
    reader.skipping = false;
    reader.ended = false;
    reader.failed = false;
    reader.entryCleared = false;
    // What lies past the bytes read may be read with them, never taken.
    std::memset(reader.buffer, 0, sizeof reader.buffer);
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
    if (!reader.entryCleared) {
        std::memset(&entry, 0, sizeof entry);
        reader.entryCleared = true;
    }
    for (;;) {
        const char* line = reader.buffer + reader.start;
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', reader.count - reader.start));
        if (feed != nullptr) {
            int length = static_cast<int>(feed - line);
            reader.start += length + 1;
            if (reader.skipping) {
                reader.skipping = false;
                continue;
            }
            if (length >= HISTORY_LINE_SIZE) continue;
            clearCounts(entry);
            if (parseLine(line, feed, reader.buffer + sizeof reader.buffer, entry)) return true;
            continue;
        }
        // A line as long as the buffer for one, with no end in sight, is
        // dropped up to its end.
        if (reader.count - reader.start >= HISTORY_LINE_SIZE) {
            reader.skipping = true;
            reader.start = reader.count;
        }
        if (reader.ended) return false;
        fillBuffer(reader);
    }
}

void closeHistory(HistoryReader& reader) {
    if (reader.fd >= 0) fileClose(reader.fd);
    reader.fd = -1;
}
