// The typing report of the game just played, in the rows that the results
// screen leaves empty below its replay menu, and the game's line in the
// history of games.
#pragma once

#include <cstdint>

struct HistoryEntry;

constexpr int CHAR_NAME_SIZE = 16;  // "[Backspace]" and its NUL, and more
constexpr int SECONDS_TEXT_SIZE = 24;
constexpr int RANKED_ITEM_SIZE = 48;  // "[Backspace] 2147483647 times" and its NUL
constexpr int REPORT_WIDTH = 79;      // columns of a report line, the last of 80 left empty

// Appends the game to the history and, unless the game ended before any
// key, writes the report from two rows below the cursor, saying so when the
// history could not be written, and, once the player has played the board
// as often as the readiness rule judges, its line below the report (one row
// left empty where the screen has it); then puts the cursor back where it
// was, so
// that the replay key's echo lands where it always did. Called by
// replayMenu once its lines are written.
void showTypingReport();

// Appends the game just played to the history, unless it ended before any
// key; false when it could not be written. Called by showTypingReport and,
// before a failure of the score update ends the program, by the results.
bool keepGameInHistory();

// The game just played as a history entry: now, the player, the board, the
// score, the ghosts and the keys noted. Called by keepGameInHistory.
void entryOfGame(HistoryEntry& entry);

// A character as the reports name it, in brackets as on a key top:
// "[q]", "[space]", "[Enter]", "[Ctrl-C]". Called by the report and the stats.
void nameOfChar(unsigned char code, char* text);
// A mean time as "1.85 s", "12.3 s" or "123 s". Called by the report and the
// stats.
void formatSeconds(int64_t micros, char* text);
// A time of play as "42.5 s" or "3 min 5 s". Called by the report and the
// stats.
void formatPlayed(int64_t micros, char* text);
// What a ranking of characters goes by, each table indexed by code.
struct KeyRanking {
    const int32_t* counts;
    const int64_t* totals;     // summed times: the longest mean first; nullptr: the largest count first
    const int32_t* lastTyped;  // when each was last typed, the later larger
};
// Puts the codes of the first limit characters counted at least minCount
// times into ranked, in the ranking's order; among equals the larger count,
// then the later typed, then the lower code first. Returns how many
// characters were counted that often, those past limit included. Called by
// the report and the stats.
int rankKeys(const KeyRanking& by, int minCount, int limit, int* ranked);
// Joins head and as many of the count items as fit in width columns,
// separated by separator, into line; the items left out, there or in the
// total past count, are told by "and N more"; end closes it. Called by the
// report and the stats.
void joinRanked(char* line, int capacity, int width, const char* head, const char* separator, const char* end,
                const char (*items)[RANKED_ITEM_SIZE], int count, int total);
