// A player's progress board by board, from the history of games: the last
// games of each board, and the rule that says when the player is ready for
// the next board, with its texts for --stats and for the results screen.
#pragma once

#include <cstdint>

struct HistoryEntry;

// The last games of a board that its trend and its progress go by.
constexpr int BOARD_RECENT_GAMES = 20;
// Board letters A..K or +, then none, + or A..K.
constexpr int BOARDS_PLAYED_MAX = 12 * 13;
constexpr int BOARD_NAME_SIZE = 3;  // "C+" and its NUL
constexpr int READINESS_TEXT_SIZE = 96;

// The games of one board: how many, and the last of them.
struct BoardGames {
    unsigned char letter1, letter2;
    int games;
    // Rings: the board's game n at n % BOARD_RECENT_GAMES.
    int32_t hits[BOARD_RECENT_GAMES];
    int32_t keys[BOARD_RECENT_GAMES];
    int64_t millis[BOARD_RECENT_GAMES];
};

// Every board a player has played, in the order of their letters: A..K,
// each alone then with +, and the boards of + last.
struct BoardsPlayed {
    BoardGames boards[BOARDS_PLAYED_MAX];
    int count;
};

// Counts the game on its board, which is added in its place when new.
// Called by the stats for each game of the player.
void noteBoardGame(BoardsPlayed& played, const HistoryEntry& entry);
// The same for a board already chosen: the game counts when its letters
// are the board's. Called by the results' readiness line.
void noteGameOn(BoardGames& board, const HistoryEntry& entry);
// How many of the board's last games are kept: all of them, up to
// BOARD_RECENT_GAMES.
int recentGames(const BoardGames& board);
// The ring's place of the i-th of those, oldest first.
int recentAt(const BoardGames& board, int i);
// Hits a minute in tenths, rounded. Called by the stats.
int64_t tenthsAMinute(int64_t hits, int64_t millis);
// The board as the reports name it: "A", "C+", "+C", "+"; a letter no set
// has (a damaged stored board's) as "?". Called by the stats.
void boardName(unsigned char letter1, unsigned char letter2, char* name);

// What the board's last games show: over them, the median and the best hits
// a minute in tenths, and the share right in whole percent, rounded down.
struct BoardProgress {
    int64_t medianTenths, bestTenths;
    int rightPercent;
};
BoardProgress progressOf(const BoardGames& board);

// The rule: a board's standard letter, how many of its last games are
// judged, and the share right and the hits a minute they must reach
// together, each or more. A board with + goes by its letter's row.
struct ReadinessRule {
    unsigned char board;
    int games;
    int rightPercent;
    int hitsAMinute;
};
constexpr int READINESS_RULES_COUNT = 11;
extern const ReadinessRule READINESS_RULES[READINESS_RULES_COUNT];

enum ReadinessState {
    READINESS_NO_RULE,      // a board of + alone, with no standard set to judge it by
    READINESS_TOO_FEW,      // fewer games than the rule judges
    READINESS_READY,        // both figures reached
    READINESS_NEEDS_RIGHT,  // the share right not yet (whatever the speed)
    READINESS_NEEDS_SPEED,  // the share right reached, the hits a minute not yet
};

struct Readiness {
    ReadinessState state;
    const ReadinessRule* rule;  // nullptr for READINESS_NO_RULE
    unsigned char next;         // the board to go on to, 0 after K
    int gamesLeft;              // READINESS_TOO_FEW: games still to play
    int rightPercent;           // over the rule's games, rounded down
    int64_t rateTenths;         // their hits a minute in tenths, rounded down
};
// Judges the board's last games by the rule: the share right first, as a
// learner is told to make it right before making it fast.
Readiness readinessOf(const BoardGames& board);

// For --stats, a board's note: "ready for board D", "95 % right on C;
// you are at 91 %", "3 more games to judge", ... Fits 40 columns for the
// numbers a game can give.
void formatReadinessNote(const Readiness& readiness, const BoardGames& board, char* text, int capacity);
// For the results screen, one line of at most 78 columns: "Ready for board
// D: your last 5 games on C: 96 % right, 45.2 hits a minute" or "Next: 95 %
// right on board C; you are at 91 %"; false, with nothing, for too few
// games or no rule.
bool formatReadinessLine(const Readiness& readiness, const BoardGames& board, char* text, int capacity);
// The rule as one text from the table: "Ready for the next board: the last
// 5 games on a board at 95 % right or better and at its hits a minute or
// more: A, B 40; ...". Called by the stats, which wraps it.
void formatReadinessRule(char* text, int capacity);
// The results screen's line for the player of that name on the board of
// those letters, from the history of the current directory (this game in
// it); false when there is none to show. Called by the typing report.
bool readinessLineOf(const unsigned char* name, unsigned char letter1, unsigned char letter2, char* line, int capacity);
