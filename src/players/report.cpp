// The typing report: keys, hits, misses and the share right, hits a minute,
// the characters slowest to find and those most often typed in vain.
#include "players/report.h"

#include <cstdio>
#include <cstring>

#include "frame/console.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/typing.h"
#include "records/history.h"

namespace {

constexpr int REPORT_GAP = 2;     // rows from the cursor to the report: one left empty
constexpr int16_t LAST_ROW = 23;  // row 24 stays empty, so that nothing scrolls
constexpr int RANKED = 3;         // characters named in each ranking
constexpr int FINDS_TO_RANK = 2;  // a character found once says little about its speed
constexpr int PART_SIZE = 96;     // one ranking or phrase
constexpr int64_t MICROS_PER_MINUTE = 60000000;
constexpr const char* NO_DATE = "0000-00-00T00:00:00";
// A game's keys go into its history entry code for code.
static_assert(KEY_CODES == HISTORY_CODES, "the history counts every key code");

// Where the next report line goes.
struct ReportRows {
    int16_t next;
};

const char* plural(int32_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// The means compared as long double: the sums of a long history multiplied
// could pass 64 bits.
bool slowerThan(const int32_t* counts, const int64_t* totals, int a, int b) {
    long double left = static_cast<long double>(totals[a]) * counts[b];
    long double right = static_cast<long double>(totals[b]) * counts[a];
    return left != right ? left > right : a < b;
}

bool moreOften(const int32_t* counts, int a, int b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; }

// Puts code into ranked[0..*count), kept in order and at most limit long:
// by mean time with totals, by count without.
void insertRanked(const int32_t* counts, const int64_t* totals, int code, int limit, int* ranked, int* count) {
    int at = *count < limit ? (*count)++ : limit;
    while (at > 0 &&
           (totals ? slowerThan(counts, totals, code, ranked[at - 1]) : moreOften(counts, code, ranked[at - 1]))) {
        if (at < limit) ranked[at] = ranked[at - 1];
        at--;
    }
    if (at < limit) ranked[at] = code;
}

// The codes of the limit characters typed most often in vain.
int rankByCount(const int32_t* counts, int limit, int* ranked) {
    int count = 0;
    for (int code = 1; code < KEY_CODES; code++) {
        if (counts[code] > 0) insertRanked(counts, nullptr, code, limit, ranked, &count);
    }
    return count;
}

void reportLine(ReportRows& rows, const char* text) {
    if (rows.next > LAST_ROW) return;
    setCursor(rows.next++, 0);
    writeText(" %s", text);
}

void reportKeys(ReportRows& rows, const KeyTally& tally) {
    char line[PART_SIZE * 2];
    int n = std::snprintf(line, sizeof line, "Your typing: %ld %s, %ld %s, %ld %s", static_cast<long>(tally.keys),
                          plural(tally.keys, "key", "keys"), static_cast<long>(tally.hitCount),
                          plural(tally.hitCount, "hit", "hits"), static_cast<long>(tally.missCount),
                          plural(tally.missCount, "miss", "misses"));
    if (tally.ownCellCount > 0 && n > 0) {
        n += std::snprintf(line + n, sizeof line - n, ", %ld on your own cell", static_cast<long>(tally.ownCellCount));
    }
    if (n > 0) std::snprintf(line + n, sizeof line - n, ".");
    reportLine(rows, line);
}

void reportPace(ReportRows& rows, const KeyTally& tally) {
    int64_t played = microsPlayed();
    if (played < 1) played = 1;
    int64_t tenthsAMinute = (tally.hitCount * MICROS_PER_MINUTE * 10 + played / 2) / played;
    char time[SECONDS_TEXT_SIZE], line[PART_SIZE * 2];
    formatPlayed(played, time);
    std::snprintf(line, sizeof line, "%ld%% right; %lld.%lld hits a minute in %s of play.",
                  static_cast<long>(static_cast<int64_t>(tally.hitCount) * 100 / tally.keys),
                  static_cast<long long>(tenthsAMinute / 10), static_cast<long long>(tenthsAMinute % 10), time);
    reportLine(rows, line);
}

// "Slowest to find: [q] 1.85 s, ..." or "Most often typed in vain: ...".
void reportRanking(ReportRows& rows, const KeyTally& tally, bool slowest) {
    int ranked[RANKED];
    int count = slowest ? rankByMean(tally.hits, tally.findMicros, FINDS_TO_RANK, RANKED, ranked)
                        : rankByCount(tally.misses, RANKED, ranked);
    if (count == 0) return;
    char line[PART_SIZE * 2];
    int length = std::snprintf(line, sizeof line, "%s", slowest ? "Slowest to find:" : "Most often typed in vain:");
    for (int i = 0; i < count; i++) {
        int code = ranked[i];
        char name[CHAR_NAME_SIZE], value[PART_SIZE];
        nameOfChar(static_cast<unsigned char>(code), name);
        if (slowest) {
            formatSeconds(tally.findMicros[code] / tally.hits[code], value);
        } else {
            std::snprintf(value, sizeof value, "%ld %s", static_cast<long>(tally.misses[code]),
                          plural(tally.misses[code], "time", "times"));
        }
        length += std::snprintf(line + length, sizeof line - length, "%s %s %s", i == 0 ? "" : ",", name, value);
    }
    std::snprintf(line + length, sizeof line - length, ".");
    reportLine(rows, line);
}

}  // namespace

void entryOfGame(HistoryEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    readDateTime(entry.dateTime, DATE_TIME_SIZE);
    if (entry.dateTime[0] == 0) std::strcpy(entry.dateTime, NO_DATE);
    for (int i = 0; i < NAME_LONGEST && game.playerName[i] != 0; i++) entry.name[i] = game.playerName[i];
    entry.letter1 = game.boardLetter1;
    entry.letter2 = game.boardLetter2;
    entry.points = game.score;
    entry.ghosts = ghostsCaught();
    const KeyTally& tally = game.typing;
    entry.keys = tally.keys;
    entry.hits = tally.hitCount;
    entry.misses = tally.missCount;
    entry.millisPlayed = (microsPlayed() + 500) / 1000;
    for (int code = 0; code < KEY_CODES; code++) {
        entry.finds[code] = tally.hits[code];
        entry.findMillis[code] = (tally.findMicros[code] + 500) / 1000;
    }
}

void nameOfChar(unsigned char code, char* text) {
    static const char* const NAMED[][2] = {
        {" ", "space"}, {"\b", "Backspace"}, {"\t", "Tab"}, {"\r", "Enter"}, {"\x1b", "Esc"},
    };
    for (const auto& named : NAMED) {
        if (code == static_cast<unsigned char>(named[0][0])) {
            std::snprintf(text, CHAR_NAME_SIZE, "[%s]", named[1]);
            return;
        }
    }
    if (code < 32) {
        std::snprintf(text, CHAR_NAME_SIZE, "[Ctrl-%c]", code + 64);
    } else {
        std::snprintf(text, CHAR_NAME_SIZE, "[%c]", code);
    }
}

void formatSeconds(int64_t micros, char* text) {
    int64_t hundredths = (micros + 5000) / 10000;
    int64_t tenths = (micros + 50000) / 100000;
    if (hundredths < 1000) {
        std::snprintf(text, SECONDS_TEXT_SIZE, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100));
    } else if (tenths < 1000) {
        std::snprintf(text, SECONDS_TEXT_SIZE, "%lld.%lld s", static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
    } else {
        std::snprintf(text, SECONDS_TEXT_SIZE, "%lld s", static_cast<long long>((micros + 500000) / 1000000));
    }
}

void formatPlayed(int64_t micros, char* text) {
    int64_t tenths = (micros + 50000) / 100000;
    if (tenths < 600) {
        std::snprintf(text, SECONDS_TEXT_SIZE, "%lld.%lld s", static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
    } else {
        int64_t seconds = (micros + 500000) / 1000000;
        std::snprintf(text, SECONDS_TEXT_SIZE, "%lld min %lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
}

int rankByMean(const int32_t* counts, const int64_t* totals, int minCount, int limit, int* ranked) {
    int count = 0;
    for (int code = 1; code < KEY_CODES; code++) {
        if (counts[code] >= minCount) insertRanked(counts, totals, code, limit, ranked, &count);
    }
    return count;
}

void showTypingReport() {
    stopPlayClock();
    const KeyTally& tally = game.typing;
    if (tally.keys == 0) return;
    HistoryEntry entry;
    entryOfGame(entry);
    bool kept = appendHistory(entry);
    int16_t row, col;
    getCursor(&row, &col);
    ReportRows rows = {static_cast<int16_t>(row + REPORT_GAP)};
    reportKeys(rows, tally);
    reportPace(rows, tally);
    reportRanking(rows, tally, true);
    reportRanking(rows, tally, false);
    if (!kept) {
        char line[PART_SIZE];
        std::snprintf(line, sizeof line, "(The history file %s could not be written.)", HISTORY_FILE_NAME);
        reportLine(rows, line);
    }
    setCursor(row, col);
}
