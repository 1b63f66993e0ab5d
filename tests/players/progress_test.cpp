// A board's progress and the readiness rule: the figures over its last
// games, the rule's judgement as a table of cases with its note for --stats
// and its line for the results screen, the rule's text drawn from its
// table, and the same table in the README and the manual page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "players/progress.h"
#include "records/history.h"
#include "testfiles.h"

namespace {

// One game: its hits, its keys and its seconds of play.
struct Game {
    // Values are given in this order in the tables below, so {225, 234, 300.0} is 225 hits out of
    // 234 keys in five minutes. Keys count the hits too, which makes the share right hits over
    // keys.
    int32_t hits, keys;
    double seconds;
};

// A game whose keys are all hits, at the given hits a minute over a minute.
Game atRate(int32_t hitsAMinute) { return {hitsAMinute, hitsAMinute, 60.0}; }

// Plays the games into a fresh board in the order given, oldest first, since the order decides
// which ones drop out of the last five or twenty. The name needs at least one character: for "A"
// the second one read is the terminating zero, which stands for no second letter, while "" would
// be read past its end.
BoardGames boardOf(const char* letters, const std::vector<Game>& games) {
    static HistoryEntry entry;
    BoardGames board = {static_cast<unsigned char>(letters[0]), static_cast<unsigned char>(letters[1]), 0, {}, {}, {}};
    for (const Game& game : games) {
        // One entry serves all the games, so it is cleared before each: the fields not set below
        // stay zero and nothing is left over from the game before.
        std::memset(&entry, 0, sizeof entry);
        entry.letter1 = board.letter1;
        entry.letter2 = board.letter2;
        entry.hits = game.hits;
        entry.keys = game.keys;
        // The half rounds to the nearest millisecond, where the cast alone would cut off. A
        // product such as 300.1 * 1000 may land just below the whole number and lose a
        // millisecond; 0.001 s becomes 1.5 and so 1 ms.
        entry.millisPlayed = static_cast<int64_t>(game.seconds * 1000 + 0.5);
        noteGameOn(board, entry);
    }
    return board;
}

// The count must not be negative: the cast would turn it into a huge size.
std::vector<Game> times(int count, Game game) { return std::vector<Game>(static_cast<size_t>(count), game); }

// Joins two runs of games, the left one played first. The left one is taken by value, so the
// caller's own list is not changed by the insert.
std::vector<Game> operator+(std::vector<Game> first, const std::vector<Game>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace

// The judgement rests on sums over the games, not on a mean of their shares or speeds. Four games
// of 400 hits in 600 s and one of 5 hits out of 10 keys in 10 s make 1605 of 1610 keys, 99 %, and
// 1605 hits in 2410 s, 39.9 a minute. Figures are shown rounded down: 1000 of 1055 keys is 94.8 %
// and reads 94, so a board that falls short never shows the figure it has missed.
TEST(Readiness, TheRuleJudgesTheLastGamesOfTheBoardTogether) {
    struct Case {
        const char* name;
        const char* letters;  // the board's two letters, "" for a second of none
        std::vector<Game> games;
        ReadinessState state;
        const char* note;  // for --stats
        const char* line;  // for the results screen, "" for none
    } cases[] = {
        {"four games are too few", "A", times(4, atRate(90)), READINESS_TOO_FEW, "1 more game to judge", ""},
        {"one game is four too few", "C", times(1, atRate(90)), READINESS_TOO_FEW, "4 more games to judge", ""},
        {"five games right and fast enough", "A", times(5, {225, 234, 300.0}), READINESS_READY, "ready for board B",
         "Ready for board B: your last 5 games on A: 96 % right, 45.0 hits a minute"},
        {"exactly 95 % and exactly 40 hits a minute are enough", "A", times(5, {200, 210, 300.0}), READINESS_READY,
         "ready for board B", "Ready for board B: your last 5 games on A: 95 % right, 40.0 hits a minute"},
        {"a hair under 95 % is not", "A", times(5, {200, 211, 300.0}), READINESS_NEEDS_RIGHT,
         "95 % right on A; you are at 94 %", "Next: 95 % right on board A; you are at 94 %"},
        {"a hair under 40 hits a minute is not, and shows under it", "A", times(5, {200, 200, 300.1}),
         READINESS_NEEDS_SPEED, "40 hits a minute on A; you are at 39.9",
         "Next: 40 hits a minute on board A; you are at 39.9"},
        {"both short: the share right comes first", "B", times(5, {50, 100, 300.0}), READINESS_NEEDS_RIGHT,
         "95 % right on B; you are at 50 %", "Next: 95 % right on board B; you are at 50 %"},
        {"only the last five count: a bad first game is forgotten", "C",
         std::vector<Game>{{10, 100, 300.0}} + times(5, atRate(36)), READINESS_READY, "ready for board D",
         "Ready for board D: your last 5 games on C: 100 % right, 36.0 hits a minute"},
        {"only the last five count: a bad last game weighs", "C",
         times(5, atRate(36)) + std::vector<Game>{{10, 100, 60.0}}, READINESS_NEEDS_RIGHT,
         "95 % right on C; you are at 63 %", "Next: 95 % right on board C; you are at 63 %"},
        {"taken together: a short bad game among long good ones", "D",
         times(4, {400, 400, 600.0}) + std::vector<Game>{{5, 10, 10.0}}, READINESS_READY, "ready for board E",
         "Ready for board E: your last 5 games on D: 99 % right, 39.9 hits a minute"},
        {"the speed of a larger board is lower", "G", times(5, atRate(26)), READINESS_READY, "ready for board H",
         "Ready for board H: your last 5 games on G: 100 % right, 26.0 hits a minute"},
        {"the same speed is not enough on a smaller one", "A", times(5, atRate(26)), READINESS_NEEDS_SPEED,
         "40 hits a minute on A; you are at 26.0", "Next: 40 hits a minute on board A; you are at 26.0"},
        {"K is the last board", "K", times(5, atRate(60)), READINESS_READY, "board K mastered",
         "Board K mastered: your last 5 games on K: 100 % right, 60.0 hits a minute"},
        {"a board with + goes by its letter, then to that board", "C+", times(5, atRate(35)), READINESS_READY,
         "ready for board C", "Ready for board C: your last 5 games on C+: 100 % right, 35.0 hits a minute"},
        {"+ first the same", "+D", times(5, atRate(34)), READINESS_NEEDS_SPEED,
         "35 hits a minute on +D; you are at 34.0", "Next: 35 hits a minute on board +D; you are at 34.0"},
        {"K+ comes back to K", "K+", times(5, atRate(30)), READINESS_READY, "ready for board K",
         "Ready for board K: your last 5 games on K+: 100 % right, 30.0 hits a minute"},
        {"+ alone has no set to judge by", "+", times(9, atRate(90)), READINESS_NO_RULE, "no standard set to judge by",
         ""},
        {"games of no key and no time", "A", times(5, {0, 0, 0.0}), READINESS_NEEDS_RIGHT,
         "95 % right on A; you are at 0 %", "Next: 95 % right on board A; you are at 0 %"},
    };
    for (const Case& c : cases) {
        BoardGames board = boardOf(c.letters, c.games);
        // Judged once; the note and the line are both worded from this result, so they cannot
        // disagree on the state.
        Readiness readiness = readinessOf(board);
        EXPECT_EQ(readiness.state, c.state) << c.name;
        char note[READINESS_TEXT_SIZE], line[READINESS_TEXT_SIZE];
        formatReadinessNote(readiness, board, note, sizeof note);
        EXPECT_STREQ(note, c.note) << c.name;
        // The note has a bound of its own, 40 characters, tighter than that of the results line.
        EXPECT_LE(std::strlen(note), 40u) << c.name;
        // The return value tells whether there is a line to show. Without one the buffer must
        // still be set to an empty string, as the comparison below reads it either way.
        EXPECT_EQ(formatReadinessLine(readiness, board, line, sizeof line), c.line[0] != 0) << c.name;
        EXPECT_STREQ(line, c.line) << c.name;
        // The results screen puts a blank before the line, so 78 characters end at column 79.
        EXPECT_LE(std::strlen(line), 78u) << c.name;
    }
}

// Ten million hits in a millisecond, a game no one plays but a history
// line may tell: the results line still fits its row, the games left out.
TEST(Readiness, TheLongestFiguresStillFitTheirRow) {
    // Five games make 50,000,000 hits in 5 ms, which is 600,000,000,000 a minute, far past 32
    // bits. With "your last 5 games on +K: " the first line would take 85 characters, over the 78
    // allowed; without it, 60.
    struct Case {
        const char* letters;
        const char* line;
    } cases[] = {
        {"+K", "Ready for board K: 100 % right, 600000000000.0 hits a minute"},
        {"K", "Board K mastered: 100 % right, 600000000000.0 hits a minute"},
    };
    for (const Case& c : cases) {
        BoardGames ready = boardOf(c.letters, times(5, {10000000, 10000000, 0.001}));
        char line[READINESS_TEXT_SIZE];
        // Stops the test when there is no line, as comparing the text would then tell nothing
        // more.
        ASSERT_TRUE(formatReadinessLine(readinessOf(ready), ready, line, sizeof line));
        EXPECT_STREQ(line, c.line);
    }
}

// Speeds are in tenths of a hit a minute, so 30 a minute is 300. With an even count the median is
// the mean of the middle two: 10, 20, 40 and 50 give (200 + 400) / 2 = 300. The share right is
// taken over the keys of all the games together: 59 of 70 is 84.3 %, shown as 84.
TEST(BoardProgress, MedianBestAndShareOverTheLastTwentyGames) {
    struct Case {
        const char* name;
        std::vector<Game> games;
        int64_t median, best;  // tenths
        int right;
    } cases[] = {
        {"no game", {}, 0, 0, 0},
        {"one game", {atRate(30)}, 300, 300, 100},
        {"an odd count: the middle one", {atRate(50), atRate(10), atRate(30)}, 300, 500, 100},
        {"an even count: between the middle two", {atRate(10), atRate(40), atRate(20), atRate(50)}, 300, 500, 100},
        {"the share over all keys, rounded down", {{30, 40, 60.0}, {29, 30, 60.0}}, 295, 300, 84},
        // 25 games: the five slow ones first fall out of the last twenty.
        {"only the last twenty", times(5, {10, 20, 60.0}) + times(20, atRate(30)), 300, 300, 100},
    };
    for (const Case& c : cases) {
        BoardGames board = boardOf("A", c.games);
        BoardProgress progress = progressOf(board);
        // The board's count goes on past twenty: the last case has 25 games here though its
        // figures come from 20.
        EXPECT_EQ(board.games, static_cast<int>(c.games.size())) << c.name;
        EXPECT_EQ(progress.medianTenths, c.median) << c.name;
        EXPECT_EQ(progress.bestTenths, c.best) << c.name;
        EXPECT_EQ(progress.rightPercent, c.right) << c.name;
    }
}

// Games arrive out of order and some boards come twice, so both the sorting and the counting are
// tried. A letter comes before its + board, and the boards that begin with + come last, although
// the code of + is lower than that of any letter.
TEST(BoardProgress, BoardsComeInTheOrderOfTheirLettersAndGamesOnTheirOwn) {
    static BoardsPlayed played;
    static HistoryEntry entry;
    // The static table outlives the test, so a second run in the same process would otherwise add
    // to the first one's counts.
    played.count = 0;
    const char* games[] = {"+C", "C+", "B", "+", "C", "C+", "A", "C"};
    for (const char* letters : games) {
        std::memset(&entry, 0, sizeof entry);
        entry.letter1 = static_cast<unsigned char>(letters[0]);
        entry.letter2 = static_cast<unsigned char>(letters[1]);
        noteBoardGame(played, entry);
    }
    std::string order;
    for (int b = 0; b < played.count; b++) {
        char name[BOARD_NAME_SIZE];
        boardName(played.boards[b].letter1, played.boards[b].letter2, name);
        order += std::string(name) + "=" + std::to_string(played.boards[b].games) + " ";
    }
    EXPECT_EQ(order, "A=1 B=1 C=2 C+=2 +=1 +C=1 ");
}

// The rule's text names every row of the table with its own figures.
TEST(Readiness, TheRuleIsToldFromItsTable) {
    char text[512];
    formatReadinessRule(text, sizeof text);
    std::string rule = text;
    for (const ReadinessRule& row : READINESS_RULES) {
        std::string games = "the last " + std::to_string(row.games) + " games";
        std::string right = std::to_string(row.rightPercent) + " % right";
        EXPECT_NE(rule.find(games), std::string::npos) << rule;
        EXPECT_NE(rule.find(right), std::string::npos) << rule;
        // The letter, then (after any letters of the same figures) its speed.
        size_t at = rule.find(std::string(1, static_cast<char>(row.board)) + (row.board == 'K' ? " " : ""));
        ASSERT_NE(at, std::string::npos) << row.board;
        // Boards of the same figures share one number, so from A the search passes over ", B " to
        // reach 40. The conversion below stops at the first character that is no digit.
        size_t figures = rule.find_first_of("0123456789", at);
        EXPECT_EQ(std::stoi(rule.substr(figures)), row.hitsAMinute) << row.board << " in " << rule;
    }
    // The whole text is compared as well, which fixes the grouping of the boards and the closing
    // sentence on +, neither of which the loop looks at.
    EXPECT_EQ(rule,
              "Ready for the next board: the last 5 games on a board at 95 % right or better and at its hits a "
              "minute or more: A, B 40; C, D 35; E, F 30; G, H, I, J, K 25. A board with + goes by its letter's "
              "figures, and then that board comes next.");
}

// The README and the manual page state the rule in a table, a row a board,
// with the figures of the table the game goes by.
TEST(Readiness, TheReadmeAndTheManualPageGiveTheRulesFigures) {
    std::string readme = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/README.md");
    std::string page = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/doc/keyhaunt.6.in");
    // An empty text ends the test here instead of failing again for each row of the table.
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(page.empty());
    EXPECT_NE(readme.find("| Board | Games | Right | Hits a minute |\n"), std::string::npos);
    EXPECT_NE(page.find("Board\tGames\tRight\tHits a minute\n"), std::string::npos);
    for (const ReadinessRule& row : READINESS_RULES) {
        std::string board(1, static_cast<char>(row.board));
        std::string games = std::to_string(row.games), right = std::to_string(row.rightPercent) + " %",
                    speed = std::to_string(row.hitsAMinute);
        // The line feeds at both ends make the match a whole row, so a row with a further column
        // or other figures does not pass.
        EXPECT_NE(readme.find("\n| " + board + " | " + games + " | " + right + " | " + speed + " |\n"),
                  std::string::npos)
            << "README, board " << board;
        EXPECT_NE(page.find("\n" + board + "\t" + games + "\t" + right + "\t" + speed + "\n"), std::string::npos)
            << "manual page, board " << board;
    }
}
