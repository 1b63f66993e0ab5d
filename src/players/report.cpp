// The typing report: keys, hits, misses and the share right, hits a minute,
// the characters slowest to find and those most often typed in vain; and
// below it what the player's last games on the board make of the readiness
// for the next.
#include "players/report.h"

#include <cstdio>
#include <cstring>

#include "frame/console.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/typing.h"
#include "players/lockwait.h"
#include "players/progress.h"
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
int compareMeans(const int32_t* counts, const int64_t* totals, int a, int b) {
    long double left = static_cast<long double>(totals[a]) * counts[b];
    long double right = static_cast<long double>(totals[b]) * counts[a];
    return left > right ? 1 : left < right ? -1 : 0;
}

// True when a comes before b in the ranking.
bool rankedBefore(const KeyRanking& by, int a, int b) {
    int means = by.totals ? compareMeans(by.counts, by.totals, a, b) : 0;
    if (means != 0) return means > 0;
    if (by.counts[a] != by.counts[b]) return by.counts[a] > by.counts[b];
    if (by.lastTyped[a] != by.lastTyped[b]) return by.lastTyped[a] > by.lastTyped[b];
    return a < b;
}

// Puts code into ranked[0..*count), kept in order and at most limit long.
void insertRanked(const KeyRanking& by, int code, int limit, int* ranked, int* count) {
    int at = *count < limit ? (*count)++ : limit;
    while (at > 0 && rankedBefore(by, code, ranked[at - 1])) {
        if (at < limit) ranked[at] = ranked[at - 1];
        at--;
    }
    if (at < limit) ranked[at] = code;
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

// "Slowest to find: [q] 1.85 s, ..." or "Most often typed in vain: ...",
// as many as fit the row.
void reportRanking(ReportRows& rows, const KeyTally& tally, bool slowest) {
    int ranked[RANKED];
    KeyRanking by = {slowest ? tally.hits : tally.misses, slowest ? tally.findMicros : nullptr, tally.lastTyped};
    int total = rankKeys(by, slowest ? FINDS_TO_RANK : 1, RANKED, ranked);
    if (total == 0) return;
    int count = total < RANKED ? total : RANKED;
    char items[RANKED][RANKED_ITEM_SIZE];
    for (int i = 0; i < count; i++) {
        int code = ranked[i];
        char name[CHAR_NAME_SIZE], value[SECONDS_TEXT_SIZE];
        nameOfChar(static_cast<unsigned char>(code), name);
        if (slowest) {
            formatSeconds(tally.findMicros[code] / tally.hits[code], value);
            std::snprintf(items[i], RANKED_ITEM_SIZE, "%s %s", name, value);
        } else {
            std::snprintf(items[i], RANKED_ITEM_SIZE, "%s %ld %s", name, static_cast<long>(tally.misses[code]),
                          plural(tally.misses[code], "time", "times"));
        }
    }
    char line[PART_SIZE * 2];
    // The row starts with a blank.
    joinRanked(line, sizeof line, REPORT_WIDTH - 1, slowest ? "Slowest to find: " : "Most often typed in vain: ", ", ",
               ".", items, count, total);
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
    entry.vainKept = true;
    for (int code = 0; code < KEY_CODES; code++) {
        entry.finds[code] = tally.hits[code];
        entry.findMillis[code] = (tally.findMicros[code] + 500) / 1000;
        entry.vain[code] = tally.misses[code];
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

int rankKeys(const KeyRanking& by, int minCount, int limit, int* ranked) {
    int count = 0, total = 0;
    for (int code = 1; code < KEY_CODES; code++) {
        if (by.counts[code] >= minCount && by.counts[code] > 0) {
            insertRanked(by, code, limit, ranked, &count);
            total++;
        }
    }
    return total;
}

void joinRanked(char* line, int capacity, int width, const char* head, const char* separator, const char* end,
                const char (*items)[RANKED_ITEM_SIZE], int count, int total) {
    int length = std::snprintf(line, static_cast<size_t>(capacity), "%s", head);
    int shown = 0;
    for (; shown < count; shown++) {
        // What must still fit after this item: the end, or the count of those left out.
        char rest[PART_SIZE];
        int left = total - shown - 1;
        std::snprintf(rest, sizeof rest, left > 0 ? "%sand %d more%s" : "%s", left > 0 ? separator : end, left, end);
        int itemLength = static_cast<int>(std::strlen(items[shown]));
        int separatorLength = shown > 0 ? static_cast<int>(std::strlen(separator)) : 0;
        if (shown > 0 && length + separatorLength + itemLength + static_cast<int>(std::strlen(rest)) > width) break;
        length += std::snprintf(line + length, static_cast<size_t>(capacity - length), "%s%s",
                                shown > 0 ? separator : "", items[shown]);
    }
    int left = total - shown;
    if (left > 0) {
        std::snprintf(line + length, static_cast<size_t>(capacity - length), "%sand %d more%s", separator, left, end);
    } else {
        std::snprintf(line + length, static_cast<size_t>(capacity - length), "%s", end);
    }
}

bool keepGameInHistory() {
    stopPlayClock();
    if (game.typing.keys == 0) return true;
    HistoryEntry entry;
    entryOfGame(entry);
    holdPlayerFile();
    bool kept = appendHistory(entry);
    releasePlayerFile();
    return kept;
}

void showTypingReport() {
    stopPlayClock();
    const KeyTally& tally = game.typing;
    if (tally.keys == 0) return;
    bool kept = keepGameInHistory();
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
    // What the readiness rule makes of the player's last games on this
    // board, below the report with a row left empty where there is room.
    char readiness[READINESS_TEXT_SIZE];
    if (readinessLineOf(game.playerName, game.boardLetter1, game.boardLetter2, readiness, sizeof readiness)) {
        if (rows.next < LAST_ROW) rows.next++;
        reportLine(rows, readiness);
    }
    setCursor(row, col);
}
