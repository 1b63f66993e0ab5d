// The game loop: the start of a game, the bursts of polls and the ghost
// clock, the held key, and the return to the objective test.
#include <random>

#include "frame/keys.h"
#include "frame/platform.h"
#include "frame/random.h"
#include "game/ghosts.h"
#include "gamefixture.h"
#include "players/results.h"
#include "testfiles.h"

namespace {

TEST(StartGame, ResetsTheGameAndDrawsBoardStatusGhostsAndPlayer) {
    fakeReset();
    prepareGame();
    game.score = 77;
    game.streak = 9;
    game.movesNeeded = 8;
    game.ghostCount = 2;
    game.ghostPhase = 0;
    game.playerRow = 4;
    startQuietly();
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.streak, 0);
    EXPECT_EQ(game.movesNeeded, 5);
    EXPECT_EQ(game.ghostCount, 6);
    EXPECT_EQ(game.ghostPhase, 1);
    EXPECT_EQ(game.awaitingKey, 1);
    EXPECT_EQ(game.idlePolls, 4) << "two poll points of two empty polls";
    EXPECT_EQ(game.pointObjective, 999999);
    const Position start[GHOST_SLOTS] = {{5, 19}, {5, 57}, {10, 19}, {10, 57}, {15, 19}, {15, 57}};
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        EXPECT_EQ(game.ghostsNext[g].row, start[g].row);
        EXPECT_EQ(game.ghostsNext[g].col, start[g].col);
        EXPECT_TRUE(screenBlinks(start[g].row, start[g].col)) << g;
        EXPECT_EQ(screenChar(start[g].row, start[g].col), boardChar(start[g].row, start[g].col));
    }
    EXPECT_FALSE(screenBlinks(5, 20));
    EXPECT_EQ(screenChar(10, 38), PLAYER_POINT);
    EXPECT_EQ(screenSpan(23, 29, 37), " WARNING ");
    EXPECT_EQ(screenSpan(23, 40, 49), "         0");
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
}

TEST(GameLoop, TheFirstGhostStepComesAtTheEleventhClockTest) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 500;
    fakeIdle(10 * BURST_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.idlePolls, 494);
    EXPECT_EQ(game.ghostPhase, 1) << "no step after ten clock tests";
    fakeIdle(BURST_POLLS + PLAN_STEP_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.ghostPhase, 0) << "the eleventh clock test planned a step";
    EXPECT_EQ(game.idlePolls, 2) << "cleared by the step, then its poll point";
}

TEST(GameLoop, ABurstIsFortyNinePollsAndATieMakesNoStep) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 4 + BURST_POLLS;  // the first clock test ties
    fakeIdle(BURST_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.idlePolls, 53);
    EXPECT_EQ(game.ghostPhase, 1);
    game.ghostDelay = 52;  // one poll less: the same burst now steps
    game.idlePolls = 4;
    fakeIdle(BURST_POLLS + PLAN_STEP_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.ghostPhase, 0);
    EXPECT_EQ(game.idlePolls, 2);
}

TEST(GameLoop, PlanAndShowStepsAlternate) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.timerSetting = 0;
    game.ghostDelay = 0;
    fakeIdle(BURST_POLLS + PLAN_STEP_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.ghostPhase, 0);
    // show: six erasures, poll point, six moves, poll point, drawGhosts
    fakeIdle(BURST_POLLS + 6 + 2 + 6 + 2 + DRAW_GHOSTS_POLLS);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.ghostPhase, 1);
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        EXPECT_EQ(game.ghosts[g].row, game.ghostsNext[g].row);
        EXPECT_EQ(game.ghosts[g].col, game.ghostsNext[g].col);
        EXPECT_TRUE(screenBlinks(game.ghosts[g].row, game.ghosts[g].col));
    }
}

TEST(GameLoop, AKeyInTheBurstIsEchoedAndHandled) {
    struct Case {
        std::string key;
        bool echoed;
        int16_t row, col;
        int32_t score;
    };
    fakeReset();
    prepareGame();
    const Case cases[] = {
        {keyTowards(-1, 1), true, 9, 39, 1},  // a move
        {"\x01", false, 9, 39, 1},            // not echoed, still a miss
        {"\x7f", false, 9, 39, 1},            // erase arrives as Backspace: a miss
    };
    startQuietly();
    game.ghostDelay = 1000000;
    for (const Case& c : cases) {
        game.streak = 3;
        setCursor(23, 38);
        writeChar('#');
        fakeIdle(5);
        fakeType(c.key);
        fakeIdle(40);
        EXPECT_THROW(playPass(), ScriptEnded);
        EXPECT_EQ(screenChar(23, 38), c.echoed ? static_cast<unsigned>(c.key[0]) : '#');
        EXPECT_EQ(game.playerRow, c.row);
        EXPECT_EQ(game.playerCol, c.col);
        EXPECT_EQ(game.score, c.score);
        EXPECT_EQ(game.streak, c.echoed ? 4 : 0);
    }
}

TEST(GameLoop, ACursorKeyIsAnEmptyPollAndThenItsScanCode) {
    fakeReset();
    prepareGame();
    playfield[39][9] = 'H';  // the up-arrow's scan code, above and right
    startQuietly();
    game.ghostDelay = 1000000;
    fakeType("\x1b[A");
    // the move: nine cells, six ghosts on the target, the move, the score
    constexpr long MOVE_POLLS = 9 + 6 + 1 + 1;
    fakeIdle(MOVE_POLLS + 3);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(screenChar(23, 38), 'H');
    EXPECT_EQ(game.playerRow, 9);
    EXPECT_EQ(game.playerCol, 39);
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.idlePolls, 4 + 1 + 3) << "the leading 0 counts on the ghost clock";
}

TEST(GameLoop, AHeldKeyIsHandledAtTheNextPollPointWithoutASecondEcho) {
    fakeReset();
    prepareGame();
    startQuietly();
    std::string key = keyTowards(1, -1);
    flushScreen();
    fakeClearWritten();
    fakeType(key);  // caught at the plan step's first catch point
    fakeIdle(100);
    planGhostStep();
    EXPECT_EQ(game.playerRow, 11);
    EXPECT_EQ(game.playerCol, 37);
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(countOf(fakeWritten(), key), 1) << "the echo, the only one of that letter written";
    EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>(key[0]));
    EXPECT_EQ(game.ghostPhase, 0);
}

TEST(GameLoop, TheKeyStepHandsOnAHeldKeyWithoutEcho) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 1000000;
    game.awaitingKey = 0;
    game.lastKey = static_cast<unsigned char>(keyTowards(0, 1)[0]);
    setCursor(23, 38);
    writeChar('#');
    flushScreen();
    fakeClearWritten();
    fakeIdle(9 + 6 + 1 + 1);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.playerCol, 39);
    EXPECT_EQ(game.awaitingKey, 1);
    EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>('#')) << "not echoed";
    EXPECT_EQ(game.idlePolls, 4) << "a handled key is not an empty poll";
}

TEST(GameLoop, AMoveThatReachesTheObjectiveWaitsForTheNextGhostStep) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.pointObjective = 1;
    game.ghostDelay = 10;
    fakeType(keyTowards(0, 1));
    fakeIdle(9 + 6 + 1 + 1 + 6);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.ghostPhase, 1) << "the burst after the key has not yet run out";
    EXPECT_EQ(game.idlePolls, 4 + 6);
}

// A miss on the test board, and the polls of its search: nine cells.
const std::string MISS = "z";
constexpr long MISS_POLLS = 9;

TEST(GameLoop, AKeyInTheMiddleOfAWaitCountsOnlyTheSlicesPassedAndTheStepComesWhenDue) {
    struct Case {
        long long keyAt;  // micros into the wait
        long idleAfter;   // empty polls after the key's search
        int16_t phase;
        int32_t idlePolls;
    };
    // From 4 polls after the start, with ghostDelay 500: a key at 200.5
    // slices finds 204, and the bursts after it reach the due clock test,
    // 547, after 343 more. Without a key the eleventh test, at 543, is due.
    // A plan step shows nothing, so the wait goes on through it: the rows
    // that reach it end with a second key, which finds the ghost clock at
    // the plan's poll point's two polls and a slice for each slice after
    // them (5), at none (0), or within the poll point, which handles it
    // there (1).
    const Case cases[] = {
        {2005, 342, 1, 546}, {2005, 343 + 2 + 5, 0, 2 + 5}, {5, 538, 1, 542}, {5, 539 + 2, 0, 2},
        {4895, 48, 1, 541},  {4895, 49 + 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyAt << " + " << c.idleAfter);
        fakeReset();
        prepareGame();
        startQuietly();
        game.ghostDelay = 500;
        long long start = fakeNow();
        fakeWait(c.keyAt);
        fakeType(MISS);
        fakeIdle(MISS_POLLS + c.idleAfter);
        if (c.phase == 0) fakeType(MISS);
        EXPECT_THROW(playPass(), ScriptEnded);
        EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>(MISS[0]));
        EXPECT_EQ(game.ghostPhase, c.phase);
        EXPECT_EQ(game.idlePolls, c.idlePolls);
        // The catch points of the key's search take no time: every other
        // empty poll of the script is a slice of the wait.
        EXPECT_EQ(fakeNow() - start, c.keyAt + c.idleAfter * POLL_SLICE_MICROS);
    }
}

TEST(GameLoop, AKeyThatComesWithTheDueSliceIsTakenByTheStep) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 500;
    game.streak = 3;
    fakeWait(539 * POLL_SLICE_MICROS);
    fakeType(MISS);
    fakeIdle(9);  // the catch points of the miss's search
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.ghostPhase, 0) << "the step came first";
    EXPECT_EQ(game.streak, 0) << "its poll point handled the key";
    EXPECT_EQ(game.idlePolls, 0);
    EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>(MISS[0]));
}

TEST(GameLoop, ALoneEscapeInPlayIsKnownAfterItsWait) {
    constexpr long WAIT_POLLS = ESCAPE_WAIT_MICROS / POLL_SLICE_MICROS;
    struct Case {
        long idleAfter;
        int16_t streak;
        int32_t idlePolls;
    };
    const Case cases[] = {{WAIT_POLLS - 1, 3, 4 + WAIT_POLLS - 1}, {WAIT_POLLS + MISS_POLLS, 0, 4 + WAIT_POLLS}};
    for (const Case& c : cases) {
        fakeReset();
        prepareGame();
        startQuietly();
        game.ghostDelay = 1000000;
        game.streak = 3;
        fakeType("\x1b");
        fakeIdle(c.idleAfter);
        EXPECT_THROW(playPass(), ScriptEnded);
        EXPECT_EQ(game.streak, c.streak) << c.idleAfter;
        EXPECT_EQ(game.idlePolls, c.idlePolls) << c.idleAfter;
    }
}

// Key steps until the clock test that makes a ghost step due, each made by
// keyStep, then the step; over and over, until the script runs out.
void passWith(void (*keyStep)()) {
    for (;;) {
        do {
            if (!game.awaitingKey) {
                handleKey(game.lastKey);
                continue;
            }
            keyStep();
        } while (game.idlePolls <= game.ghostDelay);
        game.idlePolls = 0;
        if (game.ghostPhase == 1) {
            planGhostStep();
        } else {
            showGhostStep();
        }
    }
}

// A burst as the game loop's rules give it, one poll at a time: up to 49
// empty polls, or a key.
void burstOnePollAtATime() {
    for (int count = 1; count < 50; ++count) {
        game.lastKey = static_cast<unsigned char>(pollKey());
        if (game.lastKey == 0) {
            ++game.idlePolls;
            continue;
        }
        echoKey();
        handleKey(game.lastKey);
        return;
    }
}

// The bursts counted in bulk, with a wait that ends at every ghost step,
// the plan steps' too: whole bursts up to the clock test that makes the
// next step due, or up to the first key.
void burstsUntilTheNextStep() {
    int32_t toGo = game.ghostDelay - game.idlePolls;
    int32_t left = (toGo < 0 ? 1 : toGo / 49 + 1) * 49;
    while (left > 0) {
        int32_t empty = 0;
        game.lastKey = static_cast<unsigned char>(pollIdle(left, 0, &empty));
        game.idlePolls += empty;
        left -= empty;
        if (game.lastKey != 0) {
            echoKey();
            handleKey(game.lastKey);
            return;
        }
    }
}

// How a run waits: as the rules poll, with a wait at each step, or as the
// game does, whose waits go on through the plan steps.
enum class Waiting { ONE_POLL_AT_A_TIME, EACH_STEP_AT_ITS_TIME, THE_GAMES };

// What a run leaves: every byte sent, the clock, the state play keeps and
// the generator's.
struct RunResult {
    std::string written, writeTimes;
    long long now;
    int32_t idlePolls, score;
    int16_t phase, streak, playerRow, playerCol, ghostCount;
    Position ghosts[GHOST_SLOTS], ghostsNext[GHOST_SLOTS];
    RandomState random;
    std::string unread;
    long waitingReads;
    int ghostDrawings;  // the looks of blinking sent: not at every step, the look may stand
};

struct ScriptShape {
    int32_t ghostDelay;
    int pollBatch;
};

RunResult runScript(unsigned seed, Waiting waiting, ScriptShape shape) {
    fakeReset();
    fakeSetPollBatch(shape.pollBatch);
    consoleOpen();
    prepareGame();
    startQuietly();
    game.ghostDelay = shape.ghostDelay;
    game.movesNeeded = 30000;  // never SAFE: no set is cleared, no board drawn again
    std::mt19937 random(seed);
    auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    static const char* const KEYS[] = {"a", "b", "c", "d", "e", "f", "g", "h",      "i",      "j",    "k", "l",
                                       "m", "n", "o", "p", "q", "r", "z", "\x1b[A", "\x1bOP", "\x1b", "~"};
    // Stretches of time, not of empty polls, so that keys come at any
    // moment inside a slice, on a slice's edge, in the time between a plan
    // step and the show step after it, or after many steps.
    long long stepMicros = (shape.ghostDelay + 50) * POLL_SLICE_MICROS;
    for (int i = 0; i < 400; ++i) {
        switch (pick(8)) {
        case 0:
            fakeWait(1 + pick(4000));
            break;
        case 1:
            fakeWait(POLL_SLICE_MICROS * (1 + pick(400)));
            break;
        case 2:
            fakeWait(stepMicros * (1 + pick(6)) + pick(3) - 1);
            break;
        case 3:
            if (pick(4) == 0) {
                fakeReport(PLATFORM_RESIZED);  // the same size: the screen painted again
                break;
            }
            [[fallthrough]];
        default:
            fakeType(KEYS[pick(static_cast<int>(std::size(KEYS)))]);
        }
    }
    fakeWait(5000);
    fakeType(MISS);  // the script ends with a key: every loop runs out at its search
    try {
        if (waiting == Waiting::ONE_POLL_AT_A_TIME) {
            passWith(burstOnePollAtATime);
        } else if (waiting == Waiting::EACH_STEP_AT_ITS_TIME) {
            passWith(burstsUntilTheNextStep);
        } else {
            playPass();
        }
        ADD_FAILURE() << "play ended";
    } catch (const ScriptEnded&) {}
    RunResult result;
    result.written = fakeWritten();
    result.writeTimes = fakeWriteTimes();
    result.now = fakeNow();
    result.idlePolls = game.idlePolls;
    result.score = game.score;
    result.phase = game.ghostPhase;
    result.streak = game.streak;
    result.playerRow = game.playerRow;
    result.playerCol = game.playerCol;
    result.ghostCount = game.ghostCount;
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        result.ghosts[g] = game.ghosts[g];
        result.ghostsNext[g] = game.ghostsNext[g];
    }
    result.random = rngState;
    result.unread = fakeUnread();
    result.waitingReads = fakeWaitingReads();
    result.ghostDrawings = countOf(result.written, "5;7m");
    return result;
}

void expectSameRun(const RunResult& a, const RunResult& b) {
    EXPECT_TRUE(a.written == b.written) << "the screens part";
    EXPECT_TRUE(a.writeTimes == b.writeTimes) << "the same bytes at other times";
    EXPECT_EQ(a.now, b.now);
    EXPECT_EQ(a.idlePolls, b.idlePolls);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.streak, b.streak);
    EXPECT_EQ(a.playerRow, b.playerRow);
    EXPECT_EQ(a.playerCol, b.playerCol);
    EXPECT_EQ(a.ghostCount, b.ghostCount);
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        EXPECT_EQ(a.ghosts[g].row, b.ghosts[g].row) << g;
        EXPECT_EQ(a.ghosts[g].col, b.ghosts[g].col) << g;
        EXPECT_EQ(a.ghostsNext[g].row, b.ghostsNext[g].row) << g;
        EXPECT_EQ(a.ghostsNext[g].col, b.ghostsNext[g].col) << g;
    }
    EXPECT_EQ(a.random.first, b.random.first);
    EXPECT_EQ(a.random.second, b.random.second);
    EXPECT_EQ(a.unread, b.unread);
}

// The game's waits, which count polls in bulk and go on through the plan
// steps, give byte for byte and draw for draw what polling one at a time
// gives, and what waiting for each step at its time gives with the real
// terminal's batch (with which polls one at a time look at the keyboard
// only once a batch), while waking less.
TEST(GameLoop, WaitingUntilDueGivesWhatPollingOneAtATimeGives) {
    // Small delays, and one of seconds (the slowest Timer's), over which the
    // console stands behind far longer than its clock would resynchronise.
    const ScriptShape shapes[] = {{150, 1}, {0, 1}, {97, 1}, {150, 3000}, {1, 3000}, {40000, 1}, {40000, 3000}};
    for (const ScriptShape& shape : shapes) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << "delay " << shape.ghostDelay << ", batch " << shape.pollBatch << ", seed " << seed);
            RunResult games = runScript(seed, Waiting::THE_GAMES, shape);
            RunResult eachStep = runScript(seed, Waiting::EACH_STEP_AT_ITS_TIME, shape);
            expectSameRun(games, eachStep);
            if (shape.pollBatch == 1 && shape.ghostDelay < 1000) {
                expectSameRun(games, runScript(seed, Waiting::ONE_POLL_AT_A_TIME, shape));
            }
            EXPECT_GT(games.ghostDrawings, 10) << "the ghosts stepped";
            EXPECT_LT(games.waitingReads, eachStep.waitingReads);
        }
    }
}

// With nothing typed, play wakes once a visible move: the show step's wait
// goes on through the plan step after it.
TEST(GameLoop, IdlePlayWakesOnceAVisibleMove) {
    for (int batch : {1, 3000}) {
        SCOPED_TRACE(batch);
        fakeReset();
        fakeSetPollBatch(batch);
        consoleOpen();
        prepareGame();
        startQuietly();
        game.ghostDelay = 500;
        flushScreen();
        fakeClearWritten();
        long reads = fakeWaitingReads();
        // A visible move at Timer 500: a plan step's and a show step's
        // empty polls, the poll points' and eleven bursts each.
        constexpr long MOVE_POLLS = 2 + 8 + 2 * 11 * BURST_POLLS;
        constexpr int moves = 100;
        fakeWait(moves * MOVE_POLLS * POLL_SLICE_MICROS + 5);
        fakeType(MISS);
        EXPECT_THROW(playPass(), ScriptEnded);
        EXPECT_GE(fakeWriteCalls(), moves - 5) << "a write for each move";
        // Each move's wait, the key's, and the last read that finds nothing.
        // With a poll at a time, the show step's poll points wait a slice each.
        long showStepWaits = batch == 1 ? 8 : 0;
        EXPECT_LE(fakeWaitingReads() - reads, moves * (1 + showStepWaits) + 2);
    }
}

TEST(PlaySession, ControlThenEndRightAfterTheFirstDrawingEndsThatGame) {
    fakeReset();
    prepareGame();
    fakeIdle(DRAIN_POLLS);
    fakeType(std::string(1, static_cast<char>(TEST_CONTROL)));
    fakeIdle(2 * DRAIN_POLLS);
    fakeType("e");
    fakeIdle(2 * DRAIN_POLLS);
    fakeType("S");
    playSession();
    EXPECT_EQ(game.pointObjective, -1);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.sessionActive, 0);
    EXPECT_EQ(game.pauseDepth, 0);
    EXPECT_EQ(fakeBreaksGuarded(), 0) << "E leaves the guard off";
}

TEST(PlaySession, EndFromThePauseMenuInPlayShowsTheResultsWithTheScore) {
    TempDir dir;  // a game with a key in it goes into the history there
    fakeReset();
    prepareGame();
    fakeIdle(START_GAME_POLLS);
    fakeType(keyTowards(0, 1));
    fakeIdle(30);
    fakeType(std::string(1, static_cast<char>(TEST_CONTROL)));
    fakeIdle(2 * DRAIN_POLLS);
    fakeType("E");
    fakeIdle(2 * DRAIN_POLLS);
    fakeType("s");
    playSession();
    EXPECT_EQ(game.score, 1);
    EXPECT_EQ(game.pointObjective, 0);
    EXPECT_EQ(game.sessionActive, 0);
}

}  // namespace
