// The typing report of the game just played, in the rows that the results
// screen leaves empty below its replay menu, and the game's line in the
// history of games.
#pragma once

#include <cstdint>

struct HistoryEntry;

constexpr int CHAR_NAME_SIZE = 16;  // "[Backspace]" and its NUL, and more
constexpr int SECONDS_TEXT_SIZE = 24;

// Appends the game to the history and, unless the game ended before any
// key, writes the report from two rows below the cursor, saying so when the
// history could not be written; then puts the cursor back where it was, so
// that the replay key's echo lands where it always did. Called by
// replayMenu once its lines are written.
void showTypingReport();

// The game just played as a history entry: now, the player, the board, the
// score, the ghosts and the keys noted. Called by showTypingReport.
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
// The codes of the limit characters of the longest mean time (totals[code] /
// counts[code]) among those counted at least minCount times, slowest first,
// the lower code first among equals; returns how many there are. Called by
// the report and the stats.
int rankByMean(const int32_t* counts, const int64_t* totals, int minCount, int limit, int* ranked);
