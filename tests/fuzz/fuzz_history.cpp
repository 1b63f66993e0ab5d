// Fuzzes the reading of the history of games and the stats over it with
// arbitrary file contents: every line read must write back as a line that
// reads the same, hold together (hits and misses within the keys, the
// characters' counts adding up to the hits, and in a line of the second
// format those typed in vain adding up to the misses), and the stats of its
// player must fit their buffer; and each line must be read as the reading
// field by field read it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fakeconsole.h"
#include "historyreference.h"
#include "players/layouts.h"
#include "players/stats.h"
#include "records/history.h"
#include "scratch.h"

namespace {

void checkEntry(const HistoryEntry& entry) {
    static char line[HISTORY_LINE_SIZE];
    static HistoryEntry back;
    if (static_cast<int64_t>(entry.hits) + entry.misses > entry.keys) abort();
    int64_t finds = 0;
    for (int code = 0; code < HISTORY_CODES; code++) finds += entry.finds[code];
    if (finds != entry.hits || entry.finds[0] != 0) abort();
    int64_t vain = 0;
    for (int code = 0; code < HISTORY_CODES; code++) vain += entry.vain[code];
    if (vain != (entry.vainKept ? entry.misses : 0) || entry.vain[0] != 0) abort();
    size_t nameLength = strnlen(reinterpret_cast<const char*>(entry.name), NAME_SIZE);
    if (nameLength == 0 || nameLength > NAME_LONGEST) abort();
    int length = formatHistoryLine(entry, line, HISTORY_LINE_SIZE);
    if (length <= 0 || line[length - 1] != '\n') abort();
    if (!parseHistoryLine(line, length - 1, back)) abort();
    static char again[HISTORY_LINE_SIZE];
    if (formatHistoryLine(back, again, HISTORY_LINE_SIZE) != length || memcmp(line, again, length) != 0) abort();
}

// Each line of the file read as the field-by-field reading read it: taken
// or passed over alike, and what is taken the same.
void checkAsBefore(const char* line, int length) {
    static HistoryEntry before, now;
    static char written[HISTORY_LINE_SIZE], again[HISTORY_LINE_SIZE];
    std::memset(&before, 0, sizeof before);
    bool was = reference::parseLine(line, length, before);
    if (parseHistoryLine(line, length, now) != was) abort();
    if (!was) return;
    int a = formatHistoryLine(before, written, HISTORY_LINE_SIZE), b = formatHistoryLine(now, again, HISTORY_LINE_SIZE);
    if (a != b || (a > 0 && memcmp(written, again, a) != 0) || memcmp(before.name, now.name, NAME_SIZE) != 0) abort();
    if (memcmp(before.vain, now.vain, sizeof now.vain) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        std::string dir = scratch::makeDir("keyhaunt-fuzz-history");
        if (dir.empty() || chdir(dir.c_str()) != 0) abort();
        fakeReset();
        ready = true;
    }
    // The first byte chooses the style of the stats and its layout, the rest
    // is the file.
    if (size < 1) return 0;
    StatsStyle style = {(data[0] & 1) != 0,
                        data[0] & 2   ? 256
                        : data[0] & 4 ? 8
                                      : 0,
                        &LAYOUTS[(data[0] >> 3) % LAYOUT_COUNT]};
    const char* text = reinterpret_cast<const char*>(data + 1);
    for (size_t start = 0; start < size - 1;) {
        const char* feed = static_cast<const char*>(memchr(text + start, '\n', size - 1 - start));
        size_t end = feed != nullptr ? static_cast<size_t>(feed - text) : size - 1;
        checkAsBefore(text + start, static_cast<int>(end - start));
        start = end + 1;
    }
    int fd = open(HISTORY_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) abort();
    close(fd);

    static HistoryReader reader;
    static HistoryEntry entry;
    static char firstName[NAME_SIZE];
    firstName[0] = 0;
    if (!openHistory(reader)) abort();
    while (readHistoryEntry(reader, entry)) {
        checkEntry(entry);
        if (firstName[0] == 0) memcpy(firstName, entry.name, NAME_SIZE);
    }
    closeHistory(reader);
    if (firstName[0] != 0) {
        static StatsText out;
        if (formatStats(firstName, style, out) != STATS_SHOWN) abort();
        if (out.length <= 0 || out.length >= STATS_TEXT_SIZE) abort();
    }
    return 0;
}
