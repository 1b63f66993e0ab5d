// The game loop: the start of a game, the bursts of polls and the ghost
// clock, the held key, and the return to the objective test.
#include <random>

#include "frame/keys.h"
#include "frame/platform.h"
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
    EXPECT_EQ(countOf(fakeWritten(), echoMove()), 1);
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
    flushScreen();
    fakeClearWritten();
    fakeIdle(9 + 6 + 1 + 1);
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.playerCol, 39);
    EXPECT_EQ(game.awaitingKey, 1);
    EXPECT_EQ(countOf(fakeWritten(), echoMove()), 0);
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
    const Case cases[] = {
        {2005, 342, 1, 546}, {2005, 343 + PLAN_STEP_POLLS, 0, 2}, {5, 538, 1, 542}, {5, 539 + PLAN_STEP_POLLS, 0, 2},
        {4895, 48, 1, 541},  {4895, 49 + PLAN_STEP_POLLS, 0, 2},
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
        EXPECT_THROW(playPass(), ScriptEnded);
        EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>(MISS[0]));
        EXPECT_EQ(game.ghostPhase, c.phase);
        EXPECT_EQ(game.idlePolls, c.idlePolls);
        if (c.phase == 0) {
            // The step came at its time: the whole slices before the key,
            // then a slice for each empty poll on the ghost clock, the
            // bursts' and the plan's poll point's two. The catch points of
            // the key's search and of the plan take no time.
            long long slices = c.keyAt / POLL_SLICE_MICROS + c.idleAfter - PLAN_STEP_POLLS + 2;
            EXPECT_EQ(fakeNow() - start, slices * POLL_SLICE_MICROS);
        }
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

// The game loop as its rules give it, one poll at a time: bursts of up to
// 49 empty polls, each followed by a clock test.
void passOnePollAtATime() {
    for (;;) {
        do {
            if (!game.awaitingKey) {
                handleKey(game.lastKey);
                continue;
            }
            for (int count = 1; count < 50; ++count) {
                game.lastKey = static_cast<unsigned char>(pollKey());
                if (game.lastKey == 0) {
                    ++game.idlePolls;
                    continue;
                }
                echoKey();
                handleKey(game.lastKey);
                break;
            }
        } while (game.idlePolls <= game.ghostDelay);
        game.idlePolls = 0;
        if (game.ghostPhase == 1) {
            planGhostStep();
        } else {
            showGhostStep();
        }
    }
}

// What a run leaves: every byte sent, the clock, and the state play keeps.
struct RunResult {
    std::string written;
    long long now;
    int32_t idlePolls, score;
    int16_t phase, streak, playerRow, playerCol, ghostCount;
    Position ghosts[GHOST_SLOTS];
    std::string unread;
};

RunResult runScript(unsigned seed, bool onePollAtATime) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 150;
    game.movesNeeded = 30000;  // never SAFE: no set is cleared, no board drawn again
    std::mt19937 random(seed);
    auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    static const char* const KEYS[] = {"a", "b", "c", "d", "e", "f", "g", "h",      "i",      "j",    "k", "l",
                                       "m", "n", "o", "p", "q", "r", "z", "\x1b[A", "\x1bOP", "\x1b", "~"};
    // Stretches of time, not of empty polls, so that keys come at any
    // moment inside a slice too.
    for (int i = 0; i < 400; ++i) {
        if (pick(3) == 0) {
            fakeWait(1 + pick(4000));
        } else {
            fakeType(KEYS[pick(static_cast<int>(std::size(KEYS)))]);
        }
    }
    fakeWait(5000);
    fakeType(MISS);  // the script ends with a key: both loops run out at its search
    try {
        if (onePollAtATime) {
            passOnePollAtATime();
        } else {
            playPass();
        }
        ADD_FAILURE() << "play ended";
    } catch (const ScriptEnded&) {}
    RunResult result{fakeWritten(),  fakeNow(),      game.idlePolls,  game.score, game.ghostPhase, game.streak,
                     game.playerRow, game.playerCol, game.ghostCount, {},         fakeUnread()};
    for (int g = 0; g < GHOST_SLOTS; ++g) result.ghosts[g] = game.ghosts[g];
    return result;
}

TEST(GameLoop, WaitingUntilDueGivesWhatPollingOneAtATimeGives) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        RunResult bulk = runScript(seed, false);
        RunResult single = runScript(seed, true);
        EXPECT_TRUE(bulk.written == single.written) << "the screens part";
        EXPECT_EQ(bulk.now, single.now);
        EXPECT_EQ(bulk.idlePolls, single.idlePolls);
        EXPECT_EQ(bulk.score, single.score);
        EXPECT_EQ(bulk.phase, single.phase);
        EXPECT_EQ(bulk.streak, single.streak);
        EXPECT_EQ(bulk.playerRow, single.playerRow);
        EXPECT_EQ(bulk.playerCol, single.playerCol);
        EXPECT_EQ(bulk.ghostCount, single.ghostCount);
        for (int g = 0; g < GHOST_SLOTS; ++g) {
            EXPECT_EQ(bulk.ghosts[g].row, single.ghosts[g].row) << g;
            EXPECT_EQ(bulk.ghosts[g].col, single.ghosts[g].col) << g;
        }
        EXPECT_EQ(bulk.unread, single.unread);
        EXPECT_GT(countOf(single.written, "\x1b[5;7m"), 20) << "the ghosts stepped";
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
