// The typing report below the replay menu, from whole games played on the
// scripted terminal with known keys at known moments of its virtual clock:
// the report's lines, the pauses left out, the results screen's own rows and
// the echo of the replay key where they always were, and the game's line in
// the history.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../game/gamefixture.h"
#include "frame/files.h"
#include "players/progress.h"
#include "players/report.h"
#include "records/history.h"
#include "testfiles.h"

namespace {

const std::string CONTROL(1, static_cast<char>(TEST_CONTROL));
constexpr long long MILLIS = 1000;

// Types a game from steps separated by blanks, each a letter and a wait in
// milliseconds before its key: r and l hit the neighbour to the right and to
// the left, o names the player's own cell, z and y miss, n is Enter (a miss
// too); x300,8 is the key of code 8 (Backspace) after 300 ms, a miss; p300,5000
// and e300,5000 are the control character after 300 ms and,
// 5000 ms later in the pause menu, P (play resumes) or E (the game ends).
// Returns the keys of the hits in order.
std::string typeGame(const std::string& steps) {
    int col = game.playerCol;
    std::string hits;
    size_t at = 0;
    while (at < steps.size()) {
        size_t end = steps.find(' ', at);
        std::string step = steps.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? steps.size() : end + 1;
        char kind = step[0];
        long wait = std::stol(step.substr(1));
        fakeWait(wait * MILLIS);
        if (kind == 'r' || kind == 'l') {
            col += kind == 'r' ? 1 : -1;
            hits += static_cast<char>(boardChar(game.playerRow, col));
            fakeType(hits.substr(hits.size() - 1));
        } else if (kind == 'o') {
            fakeType(std::string(1, static_cast<char>(boardChar(game.playerRow, col))));
        } else if (kind == 'z' || kind == 'y') {
            fakeType(std::string(1, kind));
        } else if (kind == 'n') {
            fakeType("\r");
        } else if (kind == 'x') {
            fakeType(std::string(1, static_cast<char>(std::stoi(step.substr(step.find(',') + 1)))));
        } else {
            fakeType(CONTROL);
            fakeWait(std::stol(step.substr(step.find(',') + 1)) * MILLIS);
            fakeType(kind == 'p' ? "P" : "E");
        }
    }
    return hits;
}

// A game set up as sign-in leaves it, for Ann on board A, in a fresh
// directory.
void prepareAnnsGame() {
    fakeReset();
    prepareGame();
    std::strcpy(reinterpret_cast<char*>(game.playerName), "Ann");
    game.boardLetter1 = 'A';
    game.currentRecord.savedLetter1 = '+';  // no high scores: the menu ends on row 15
}

// Plays the session until the replay menu waits for its key.
void playUntilTheReplayMenu() { EXPECT_THROW(playSession(), ScriptEnded); }

std::string trimmedRow(int row) {
    std::string line = screenRow(row);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The history's lines, each without its line feed.
std::vector<std::string> historyLines() {
    std::vector<std::string> lines;
    std::string bytes = fileBytes(HISTORY_FILE_NAME);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Field i (from 0) of a history line.
std::string field(const std::string& line, int i) {
    size_t at = 0;
    for (int n = 0; n < i; n++) at = line.find('\t', at) + 1;
    return line.substr(at, line.find('\t', at) - at);
}

struct ReportCase {
    const char* name;
    const char* steps;
    std::vector<std::string> report;  // rows 17 on
    const char* chars;                // the history's chars field; nullptr: no history line
    const char* keysHitsMisses;       // the history's fields 6 to 8, tab-separated
    const char* seconds;
    const char* vain;  // the history's characters typed in vain
};

TEST(TypingReport, FromScriptedGames) {
    const ReportCase cases[] = {
        {"a game ended before any key says nothing and keeps nothing",
         "e300,500",
         {},
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"hits, a miss and the slowest characters",
         "r400 l600 r400 l600 z300 e500,2000",
         {" Your typing: 5 keys, 4 hits, 1 miss.", " 80% right; 85.7 hits a minute in 2.8 s of play.",
          " Slowest to find: [o] 0.60 s, [d] 0.40 s.", " Most often typed in vain: [z] 1 time."},
         "100:2:800,111:2:1200",
         "5\t4\t1",
         "2.800",
         "122:1"},
        {"only misses, Enter among them, the lower code first among equals",
         "z300 y300 n300 z300 e200,100",
         {" Your typing: 4 keys, 0 hits, 4 misses.", " 0% right; 0.0 hits a minute in 1.4 s of play.",
          " Most often typed in vain: [z] 2 times, [Enter] 1 time, [y] 1 time."},
         "-",
         "4\t0\t4",
         "1.400",
         "13:1,121:1,122:2"},
        {"keys on the player's own cell are no hits and no misses; one find ranks nothing",
         "o200 r400 o300 e100,100",
         {" Your typing: 3 keys, 1 hit, 0 misses, 2 on your own cell.",
          " 33% right; 60.0 hits a minute in 1.0 s of play."},
         "100:1:400",
         "3\t1\t0",
         "1.000",
         "-"},
        {"equal means and counts: the later typed first",
         "r400 l400 r400 l400 z300 y300 y300 z300 e200,100",
         {" Your typing: 8 keys, 4 hits, 4 misses.", " 50% right; 80.0 hits a minute in 3.0 s of play.",
          " Slowest to find: [o] 0.40 s, [d] 0.40 s.", " Most often typed in vain: [z] 2 times, [y] 2 times."},
         "100:2:800,111:2:800",
         "8\t4\t4",
         "3.000",
         "121:2,122:2"},
        {"equal means: the more often found first; more misses first, however recent",
         "r400 l400 r400 l400 r400 z300 z300 z300 y300 y300 e200,100",
         {" Your typing: 10 keys, 5 hits, 5 misses.", " 50% right; 81.1 hits a minute in 3.7 s of play.",
          " Slowest to find: [d] 0.40 s, [o] 0.40 s.", " Most often typed in vain: [z] 3 times, [y] 2 times."},
         "100:3:1200,111:2:800",
         "10\t5\t5",
         "3.700",
         "121:2,122:3"},
        {"the pause menu's time is left out, the time before it kept",
         "r400 p300,5000 l500 r400 l600 e200,3000",
         {" Your typing: 4 keys, 4 hits, 0 misses.", " 100% right; 100.0 hits a minute in 2.4 s of play.",
          " Slowest to find: [o] 0.70 s, [d] 0.40 s."},
         "100:2:800,111:2:1400",
         "4\t4\t0",
         "2.400",
         "-"},
    };
    for (const ReportCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        prepareAnnsGame();
        typeGame(row.steps);

        playUntilTheReplayMenu();

        EXPECT_EQ(trimmedRow(13), "  or E to End the program.");
        EXPECT_EQ(cursorRow(), 15) << "the echo of the replay key goes where it always did";
        EXPECT_EQ(cursorCol(), 0);
        for (int r = 15; r < 25; r++) {
            size_t i = static_cast<size_t>(r - 17);
            std::string expected = r >= 17 && i < row.report.size() ? row.report[i] : "";
            EXPECT_EQ(trimmedRow(r), expected) << "row " << r;
        }
        std::vector<std::string> lines = historyLines();
        if (row.chars == nullptr) {
            EXPECT_TRUE(lines.empty()) << fileBytes(HISTORY_FILE_NAME);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(field(lines[0], 0), "keyhaunt-2");
        EXPECT_EQ(field(lines[0], 2), "Ann");
        EXPECT_EQ(field(lines[0], 3), "A-");
        EXPECT_EQ(field(lines[0], 6) + "\t" + field(lines[0], 7) + "\t" + field(lines[0], 8), row.keysHitsMisses);
        EXPECT_EQ(field(lines[0], 9), row.seconds);
        EXPECT_EQ(field(lines[0], 10), row.chars);
        EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), row.vain) << "the last field";
    }
}

// With the high-score line the menu ends a row lower; the report follows it
// down, and the replay key's echo still lands under the menu, not in it.
TEST(TypingReport, TheResultsScreenKeepsItsRowsAndTheEchoItsCell) {
    TempDir dir;
    prepareAnnsGame();
    game.currentRecord.savedLetter1 = 'A';
    game.currentRecord.bestScore[0] = 999;
    game.currentRecord.mostGhosts[0] = 99;
    typeGame("r400 l600 r400 e300,100");
    fakeWait(100 * MILLIS);
    fakeType("E");

    playSession();

    const std::vector<std::string> expected = {
        " Congradulations Ann",
        " You earned 3 Points and",
        "  And killed 0 Ghosts !",
        "",
        "",
        "Your high score in this level was 999.",
        " Do you wish to",
        "",
        "     P  Play the same board again",
        "",
        "     A  setup Another board",
        "",
        "     S  Stop and allow another person to play",
        "",
        "  or E to End the program.",
        "",
        "E",
        "",
        " Your typing: 3 keys, 3 hits, 0 misses.",
        " 100% right; 105.9 hits a minute in 1.7 s of play.",
        " Slowest to find: [d] 0.40 s.",
        "",
        "",
        "",
        "",
    };
    for (int r = 0; r < 25; r++) EXPECT_EQ(trimmedRow(r), expected[r]) << "row " << r;
    EXPECT_EQ(cursorRow(), 16);
    EXPECT_EQ(cursorCol(), 1) << "just right of the echo";
    EXPECT_FALSE(game.programActive);
}

// A game of the history: its hits all on a, its misses all on z.
std::string pastGame(const char* name, const char* boards, int hits, int keys, int seconds) {
    std::string chars = hits > 0 ? "97:" + std::to_string(hits) + ":" + std::to_string(seconds * 1000) : "-";
    std::string vain = keys > hits ? "122:" + std::to_string(keys - hits) : "-";
    return std::string("keyhaunt-2\t2026-12-20T09:00:00\t") + name + "\t" + boards + "\t10\t0\t" +
           std::to_string(keys) + "\t" + std::to_string(hits) + "\t" + std::to_string(keys - hits) + "\t" +
           std::to_string(seconds) + ".000\t" + chars + "\t" + vain + "\n";
}

std::string repeated(int count, const std::string& line) {
    std::string lines;
    for (int i = 0; i < count; i++) lines += line;
    return lines;
}

// Below the report, one row left empty, the readiness rule's line for the
// board just played, once the history holds as many games of the player on
// it as the rule judges, this one among them; the report's rows and the
// replay key's echo stay where they were.
TEST(TypingReport, TheReadinessLineOfTheBoardJustPlayed) {
    const std::vector<std::string> report = {
        " Your typing: 5 keys, 4 hits, 1 miss.", " 80% right; 85.7 hits a minute in 2.8 s of play.",
        " Slowest to find: [o] 0.60 s, [d] 0.40 s.", " Most often typed in vain: [z] 1 time."};
    struct Case {
        const char* name;
        std::string history;  // before the game
        const char* line;     // on row 22, "" for none
    } cases[] = {
        {"no history before: nothing", "", ""},
        {"three games before make four: nothing", repeated(3, pastGame("Ann", "A-", 400, 400, 600)), ""},
        {"four before make five: ready", repeated(4, pastGame("Ann", "A-", 400, 400, 600)),
         " Ready for board B: your last 5 games on A: 99 % right, 40.0 hits a minute"},
        {"the share right to work on", repeated(4, pastGame("Ann", "A-", 100, 200, 600)),
         " Next: 95 % right on board A; you are at 50 %"},
        {"the speed to work on", repeated(4, pastGame("Ann", "A-", 300, 300, 600)),
         " Next: 40 hits a minute on board A; you are at 30.0"},
        {"only the last five: older slow games are forgotten",
         repeated(6, pastGame("Ann", "A-", 10, 100, 600)) + repeated(4, pastGame("Ann", "A-", 400, 400, 600)),
         " Ready for board B: your last 5 games on A: 99 % right, 40.0 hits a minute"},
        {"other players' games and other boards do not count",
         repeated(4, pastGame("Bob", "A-", 400, 400, 600)) + repeated(4, pastGame("Ann", "A+", 400, 400, 600)) +
             repeated(4, pastGame("Ann", "B-", 400, 400, 600)) + repeated(4, pastGame("Anna", "A-", 400, 400, 600)),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.history.empty()) writeFileBytes(HISTORY_FILE_NAME, c.history);
        prepareAnnsGame();
        typeGame("r400 l600 r400 l600 z300 e500,2000");

        playUntilTheReplayMenu();

        EXPECT_EQ(trimmedRow(13), "  or E to End the program.");
        EXPECT_EQ(cursorRow(), 15) << "the echo of the replay key goes where it always did";
        EXPECT_EQ(cursorCol(), 0);
        for (int r = 15; r < 25; r++) {
            size_t i = static_cast<size_t>(r - 17);
            std::string expected = r >= 17 && i < report.size() ? report[i] : r == 22 ? c.line : "";
            EXPECT_EQ(trimmedRow(r), expected) << "row " << r;
        }
    }
}

// A read of the history that fails gives no readiness line: judged from part
// of the games it could say ready when the last ones say otherwise.
TEST(TypingReport, AFailedReadOfTheHistoryGivesNoReadinessLine) {
    for (int nth : {0, 1, 2}) {
        SCOPED_TRACE(nth);
        TempDir dir;
        fakeReset();
        // Ann's games first, then enough of Bob's that the file spans many
        // reads.
        writeFileBytes(HISTORY_FILE_NAME, repeated(5, pastGame("Ann", "A-", 400, 400, 600)) +
                                              repeated(8000, pastGame("Bob", "A-", 400, 400, 600)));
        if (nth > 0) injectFileFault(FILE_READ, nth);
        char line[READINESS_TEXT_SIZE];
        bool shown = readinessLineOf(reinterpret_cast<const unsigned char*>("Ann"), 'A', 0, line, sizeof line);
        injectFileFault(FILE_READ, 0);
        EXPECT_EQ(shown, nth == 0);
        if (nth == 0) {
            EXPECT_STREQ(line, "Ready for board B: your last 5 games on A: 100 % right, 40.0 hits a minute");
        }
    }
}

// The screen between two sets waits for a key; that wait is no time of play.
TEST(TypingReport, TheScreenBetweenTwoSetsIsLeftOut) {
    TempDir dir;
    prepareAnnsGame();
    startQuietly();
    game.streak = game.movesNeeded;  // SAFE
    game.ghostCount = 1;
    game.ghosts[0] = {game.playerRow, static_cast<int16_t>(game.playerCol + 1)};
    game.ghostsNext[0] = game.ghosts[0];
    fakeAdvance(300 * MILLIS);
    fakeWait(9000 * MILLIS);  // the congratulations, read for nine seconds
    fakeType("x");
    fakeIdle(1000);  // the polls of the redraw and of the next key

    press(keyTowards(0, 1));  // catches the last ghost of the set
    EXPECT_EQ(game.movesNeeded, FIRST_MOVES_NEEDED + 1) << "a new set began";
    fakeAdvance(200 * MILLIS);
    press(keyTowards(0, 1));

    // Both keys moved from the start cell to its right: 0.3 s and 0.2 s.
    unsigned char key = playfield[game.playerCol][game.playerRow];
    EXPECT_EQ(game.typing.hits[key], 2);
    EXPECT_NEAR(static_cast<double>(game.typing.findMicros[key]), 500000.0, 1000.0);
    EXPECT_NEAR(static_cast<double>(microsPlayed()), 500000.0, 1000.0);
}

// A history that cannot be written is said on the results screen; the game
// goes on to the replay menu all the same.
TEST(TypingReport, AHistoryThatCannotBeWrittenIsSaidAndTheGameGoesOn) {
    TempDir dir;
    ASSERT_EQ(mkdir(HISTORY_FILE_NAME, 0700), 0);
    prepareAnnsGame();
    typeGame("r400 e300,100");
    fakeWait(100 * MILLIS);
    fakeType("S");

    playSession();

    EXPECT_EQ(trimmedRow(19), " (The history file Keyhaunt.log could not be written.)");
    EXPECT_FALSE(game.sessionActive) << "S was taken";
    EXPECT_TRUE(game.programActive);
}

// Rankings on tables of counts: ties by count, then by how recently typed,
// then by code; and how many there were beyond the limit.
TEST(Ranking, TiesGoByCountThenByHowRecentlyTyped) {
    struct Case {
        const char* name;
        std::vector<int> codes, counts;
        std::vector<int64_t> totals;  // empty: by count
        std::vector<int> lastTyped;
        int minCount;
        std::vector<int> expected;
        int total;
    } const cases[] = {
        {"slowest mean first", {97, 98, 99}, {2, 2, 2}, {800, 1200, 1000}, {1, 2, 3}, 2, {98, 99, 97}, 3},
        {"equal means: the larger count first", {97, 98}, {2, 4}, {800, 1600}, {9, 1}, 2, {98, 97}, 2},
        {"equal means and counts: the later typed first", {97, 98}, {2, 2}, {800, 800}, {1, 9}, 2, {98, 97}, 2},
        {"all equal: the lower code first", {98, 97}, {2, 2}, {800, 800}, {5, 5}, 2, {97, 98}, 2},
        {"too few are left out", {97, 98, 99}, {1, 2, 3}, {900, 400, 300}, {1, 2, 3}, 2, {98, 99}, 2},
        {"by count", {97, 98, 99}, {3, 5, 4}, {}, {1, 2, 3}, 1, {98, 99, 97}, 3},
        {"equal counts: the later typed first", {97, 98, 99}, {2, 2, 2}, {}, {3, 1, 2}, 1, {97, 99, 98}, 3},
        {"past the limit, counted", {97, 98, 99, 100, 101}, {1, 1, 1, 1, 1}, {}, {1, 2, 3, 4, 5}, 1, {101, 100, 99}, 5},
    };
    for (const Case& c : cases) {
        int32_t counts[KEY_CODES] = {}, lastTyped[KEY_CODES] = {};
        int64_t totals[KEY_CODES] = {};
        for (size_t i = 0; i < c.codes.size(); i++) {
            counts[c.codes[i]] = c.counts[i];
            lastTyped[c.codes[i]] = c.lastTyped[i];
            if (!c.totals.empty()) totals[c.codes[i]] = c.totals[i];
        }
        KeyRanking by = {counts, c.totals.empty() ? nullptr : totals, lastTyped};
        int ranked[3];
        int total = rankKeys(by, c.minCount, 3, ranked);
        EXPECT_EQ(total, c.total) << c.name;
        std::vector<int> shown(ranked, ranked + (total < 3 ? total : 3));
        EXPECT_EQ(shown, c.expected) << c.name;
    }
}

// A report line never passes column 79: of long key names, as many as fit,
// then how many are left out.
TEST(TypingReport, RankingsOfLongNamesFitTheirRow) {
    TempDir dir;
    prepareAnnsGame();
    std::string steps;
    const struct {
        int code, times;
    } misses[] = {{8, 12}, {2, 11}, {6, 10}, {4, 11}, {7, 1}, {9, 1}};  // Backspace, Ctrl-B ..., Tab
    for (const auto& miss : misses) {
        for (int i = 0; i < miss.times; i++) steps += "x100," + std::to_string(miss.code) + " ";
    }
    typeGame(steps + "e200,100");

    playUntilTheReplayMenu();

    const std::string expected = " Most often typed in vain: [Backspace] 12 times, [Ctrl-D] 11 times, and 4 more.";
    EXPECT_EQ(expected.size(), 79u);
    EXPECT_EQ(trimmedRow(19), expected);
    for (int r = 0; r < 25; r++) EXPECT_LE(trimmedRow(r).size(), 79u) << "row " << r;
}

}  // namespace
