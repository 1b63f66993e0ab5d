// Progress board by board: the last games of each board in rings, what they
// show, and the readiness rule with its one table of figures and its texts.
#include "players/progress.h"

#include <cstdio>
#include <cstring>

#include "players/lockwait.h"
#include "records/history.h"

// The rule's figures, one row a standard board: ready for the next board
// when the board's last games, taken together, are at the share right and
// the hits a minute of its row or better. Accuracy is asked alike on every
// board; speed less as the boards grow, since a larger set gives more to
// look for around the player.
const ReadinessRule READINESS_RULES[READINESS_RULES_COUNT] = {
    {'A', 5, 95, 40}, {'B', 5, 95, 40}, {'C', 5, 95, 35}, {'D', 5, 95, 35}, {'E', 5, 95, 30}, {'F', 5, 95, 30},
    {'G', 5, 95, 25}, {'H', 5, 95, 25}, {'I', 5, 95, 25}, {'J', 5, 95, 25}, {'K', 5, 95, 25},
};

namespace {

static_assert(READINESS_RULES_COUNT == 'K' - 'A' + 1, "a row for each standard board");

constexpr int64_t MILLIS_PER_MINUTE = 60000;
constexpr int RATE_TEXT_SIZE = 32;

// The notes and lines of the readiness, one text for each state.
constexpr const char* NOTE_TOO_FEW = "%d more %s to judge";
constexpr const char* NOTE_READY = "ready for board %c";
constexpr const char* NOTE_MASTERED = "board %c mastered";
constexpr const char* NOTE_RIGHT = "%d %% right on %s; you are at %d %%";
constexpr const char* NOTE_SPEED = "%d hits a minute on %s; you are at %s";
constexpr const char* NOTE_NO_RULE = "no standard set to judge by";
constexpr const char* LINE_READY = "Ready for board %c: your last %d games on %s: %d %% right, %s hits a minute";
constexpr const char* LINE_MASTERED = "Board %c mastered: your last %d games on %s: %d %% right, %s hits a minute";
// The same without the games when a rate of no real game would not fit.
constexpr const char* LINE_READY_SHORT = "Ready for board %c: %d %% right, %s hits a minute";
constexpr const char* LINE_MASTERED_SHORT = "Board %c mastered: %d %% right, %s hits a minute";
constexpr int LINE_WIDTH = 78;  // the row's 79 columns after its leading blank
constexpr const char* LINE_RIGHT = "Next: %d %% right on board %s; you are at %d %%";
constexpr const char* LINE_SPEED = "Next: %d hits a minute on board %s; you are at %s";

bool standardLetter(unsigned char letter) { return letter >= 'A' && letter <= 'K'; }

// A board letter as the reports show it: a damaged stored board's, which
// may be any byte, as "?".
char boardShown(unsigned char letter) {
    return standardLetter(letter) || letter == '+' ? static_cast<char>(letter) : '?';
}

// The standard set a board is judged by: its letter, alone or with +.
unsigned char letterOf(const BoardGames& board) {
    if (standardLetter(board.letter1)) return board.letter1;
    return board.letter1 == '+' && standardLetter(board.letter2) ? board.letter2 : 0;
}

// Boards in the order of their letters: A..K, each alone then with +, and
// the boards of + last.
int boardOrder(unsigned char letter1, unsigned char letter2) {
    return (letter1 == '+' ? 1 << 16 : 0) | letter1 << 8 | letter2;
}

void putRate(int64_t tenths, char* text) {
    std::snprintf(text, RATE_TEXT_SIZE, "%lld.%lld", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
}

}  // namespace

void noteGameOn(BoardGames& board, const HistoryEntry& entry) {
    if (entry.letter1 != board.letter1 || entry.letter2 != board.letter2) return;
    int at = board.games % BOARD_RECENT_GAMES;
    board.hits[at] = entry.hits;
    board.keys[at] = entry.keys;
    board.millis[at] = entry.millisPlayed;
    board.games++;
}

void noteBoardGame(BoardsPlayed& played, const HistoryEntry& entry) {
    int order = boardOrder(entry.letter1, entry.letter2);
    int at = 0;
    while (at < played.count && boardOrder(played.boards[at].letter1, played.boards[at].letter2) < order) at++;
    if (at == played.count || boardOrder(played.boards[at].letter1, played.boards[at].letter2) != order) {
        if (played.count == BOARDS_PLAYED_MAX) return;
        std::memmove(&played.boards[at + 1], &played.boards[at], (played.count - at) * sizeof played.boards[0]);
        played.count++;
        played.boards[at] = {entry.letter1, entry.letter2, 0, {}, {}, {}};
    }
    noteGameOn(played.boards[at], entry);
}

int recentGames(const BoardGames& board) { return board.games < BOARD_RECENT_GAMES ? board.games : BOARD_RECENT_GAMES; }

int recentAt(const BoardGames& board, int i) { return (board.games - recentGames(board) + i) % BOARD_RECENT_GAMES; }

int64_t tenthsAMinute(int64_t hits, int64_t millis) { return millis > 0 ? (hits * 600000 + millis / 2) / millis : 0; }

void boardName(unsigned char letter1, unsigned char letter2, char* name) {
    name[0] = boardShown(letter1);
    name[1] = letter2 == 0 ? '\0' : boardShown(letter2);
    name[2] = 0;
}

BoardProgress progressOf(const BoardGames& board) {
    int64_t rates[BOARD_RECENT_GAMES];
    int count = recentGames(board);
    int64_t hits = 0, keys = 0;
    BoardProgress progress = {0, 0, 0};
    for (int i = 0; i < count; i++) {
        int at = recentAt(board, i);
        int64_t rate = tenthsAMinute(board.hits[at], board.millis[at]);
        // In order as they come: a short insertion, twenty at most.
        int place = i;
        while (place > 0 && rates[place - 1] > rate) {
            rates[place] = rates[place - 1];
            place--;
        }
        rates[place] = rate;
        hits += board.hits[at];
        keys += board.keys[at];
    }
    if (count == 0) return progress;
    progress.medianTenths = count % 2 == 1 ? rates[count / 2] : (rates[count / 2 - 1] + rates[count / 2]) / 2;
    progress.bestTenths = rates[count - 1];
    progress.rightPercent = keys > 0 ? static_cast<int>(hits * 100 / keys) : 0;
    return progress;
}

Readiness readinessOf(const BoardGames& board) {
    Readiness readiness = {READINESS_NO_RULE, nullptr, 0, 0, 0, 0};
    unsigned char letter = letterOf(board);
    if (letter == 0) return readiness;
    const ReadinessRule& rule = READINESS_RULES[letter - 'A'];
    readiness.rule = &rule;
    // A board with + is the letter's set with keys of the player's own, or
    // taken from it for practice: once it is mastered, the letter's board
    // comes next.
    readiness.next = letter != board.letter1 || board.letter2 != 0 ? letter : letter < 'K' ? letter + 1 : 0;
    if (board.games < rule.games) {
        readiness.state = READINESS_TOO_FEW;
        readiness.gamesLeft = rule.games - board.games;
        return readiness;
    }
    int64_t hits = 0, keys = 0, millis = 0;
    for (int i = recentGames(board) - rule.games; i < recentGames(board); i++) {
        int at = recentAt(board, i);
        hits += board.hits[at];
        keys += board.keys[at];
        millis += board.millis[at];
    }
    readiness.rightPercent = keys > 0 ? static_cast<int>(hits * 100 / keys) : 0;
    readiness.rateTenths = millis > 0 ? hits * MILLIS_PER_MINUTE * 10 / millis : 0;
    // Exact comparisons: a figure shown rounded down never reads as reached
    // when it is not.
    bool right = keys > 0 && hits * 100 >= static_cast<int64_t>(rule.rightPercent) * keys;
    bool fast = millis > 0 && hits * MILLIS_PER_MINUTE >= static_cast<int64_t>(rule.hitsAMinute) * millis;
    readiness.state = !right ? READINESS_NEEDS_RIGHT : !fast ? READINESS_NEEDS_SPEED : READINESS_READY;
    return readiness;
}

void formatReadinessNote(const Readiness& readiness, const BoardGames& board, char* text, int capacity) {
    char name[BOARD_NAME_SIZE], rate[RATE_TEXT_SIZE];
    boardName(board.letter1, board.letter2, name);
    putRate(readiness.rateTenths, rate);
    size_t room = static_cast<size_t>(capacity);
    switch (readiness.state) {
    case READINESS_NO_RULE:
        std::snprintf(text, room, "%s", NOTE_NO_RULE);
        break;
    case READINESS_TOO_FEW:
        std::snprintf(text, room, NOTE_TOO_FEW, readiness.gamesLeft, readiness.gamesLeft == 1 ? "game" : "games");
        break;
    case READINESS_READY:
        std::snprintf(text, room, readiness.next != 0 ? NOTE_READY : NOTE_MASTERED,
                      readiness.next != 0 ? readiness.next : readiness.rule->board);
        break;
    case READINESS_NEEDS_RIGHT:
        std::snprintf(text, room, NOTE_RIGHT, readiness.rule->rightPercent, name, readiness.rightPercent);
        break;
    case READINESS_NEEDS_SPEED:
        std::snprintf(text, room, NOTE_SPEED, readiness.rule->hitsAMinute, name, rate);
        break;
    }
}

bool formatReadinessLine(const Readiness& readiness, const BoardGames& board, char* text, int capacity) {
    char name[BOARD_NAME_SIZE], rate[RATE_TEXT_SIZE];
    boardName(board.letter1, board.letter2, name);
    putRate(readiness.rateTenths, rate);
    size_t room = static_cast<size_t>(capacity);
    switch (readiness.state) {
    case READINESS_NO_RULE:
    case READINESS_TOO_FEW:
        if (capacity > 0) text[0] = 0;
        return false;
    case READINESS_READY: {
        unsigned char next = readiness.next != 0 ? readiness.next : readiness.rule->board;
        int length = std::snprintf(text, room, readiness.next != 0 ? LINE_READY : LINE_MASTERED, next,
                                   readiness.rule->games, name, readiness.rightPercent, rate);
        if (length > LINE_WIDTH) {
            std::snprintf(text, room, readiness.next != 0 ? LINE_READY_SHORT : LINE_MASTERED_SHORT, next,
                          readiness.rightPercent, rate);
        }
        return true;
    }
    case READINESS_NEEDS_RIGHT:
        std::snprintf(text, room, LINE_RIGHT, readiness.rule->rightPercent, name, readiness.rightPercent);
        return true;
    case READINESS_NEEDS_SPEED:
        std::snprintf(text, room, LINE_SPEED, readiness.rule->hitsAMinute, name, rate);
        return true;
    }
    return false;
}

void formatReadinessRule(char* text, int capacity) {
    size_t room = static_cast<size_t>(capacity);
    const ReadinessRule& first = READINESS_RULES[0];
    bool alike = true;
    for (const ReadinessRule& rule : READINESS_RULES) {
        alike = alike && rule.games == first.games && rule.rightPercent == first.rightPercent;
    }
    int length = alike ? std::snprintf(text, room,
                                       "Ready for the next board: the last %d games on a board at %d %% right or "
                                       "better and at its hits a minute or more:",
                                       first.games, first.rightPercent)
                       : std::snprintf(text, room, "Ready for the next board: the last games on a board at:");
    // Boards of the same figures together: "A, B 40; C, D 35".
    for (int i = 0; i < READINESS_RULES_COUNT && length >= 0 && length < capacity;) {
        const ReadinessRule& rule = READINESS_RULES[i];
        int end = i;
        while (end + 1 < READINESS_RULES_COUNT && READINESS_RULES[end + 1].games == rule.games &&
               READINESS_RULES[end + 1].rightPercent == rule.rightPercent &&
               READINESS_RULES[end + 1].hitsAMinute == rule.hitsAMinute) {
            end++;
        }
        length += std::snprintf(text + length, room - static_cast<size_t>(length), "%s", i == 0 ? " " : "; ");
        for (int k = i; k <= end && length < capacity; k++) {
            length += std::snprintf(text + length, room - static_cast<size_t>(length), "%s%c", k > i ? ", " : "",
                                    READINESS_RULES[k].board);
        }
        if (length >= capacity) break;
        if (alike) {
            length += std::snprintf(text + length, room - static_cast<size_t>(length), " %d", rule.hitsAMinute);
        } else {
            length += std::snprintf(text + length, room - static_cast<size_t>(length),
                                    ": %d games, %d %% right, %d hits a minute", rule.games, rule.rightPercent,
                                    rule.hitsAMinute);
        }
        i = end + 1;
    }
    if (length >= 0 && length < capacity) {
        std::snprintf(text + length, room - static_cast<size_t>(length),
                      ". A board with + goes by its letter's figures, and then that board comes next.");
    }
}

bool readinessLineOf(const unsigned char* name, unsigned char letter1, unsigned char letter2, char* line,
                     int capacity) {
    static BoardGames board;
    static HistoryEntry entry;
    static HistoryReader reader;
    board = {letter1, letter2, 0, {}, {}, {}};
    if (capacity > 0) line[0] = 0;
    // A wait for the lock is seen on the screen, as at the game's other
    // accesses.
    holdPlayerFile();
    bool opened = openHistory(reader);
    releasePlayerFile();
    if (!opened) return false;
    while (readHistoryEntry(reader, entry)) {
        if (std::strcmp(reinterpret_cast<const char*>(entry.name), reinterpret_cast<const char*>(name)) == 0) {
            noteGameOn(board, entry);
        }
    }
    closeHistory(reader);
    // Readiness judged from part of the games would be no judgement.
    if (reader.failed) return false;
    return formatReadinessLine(readinessOf(board), board, line, capacity);
}
