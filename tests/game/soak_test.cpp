// A long random game: thousands of moves, misses, ghost steps with keys
// typed in the middle of them, and pause-menu visits, with the game's
// invariants checked after every step.
#include <cstdlib>
#include <random>

#include "game/ghosts.h"
#include "gamefixture.h"

namespace {

const std::string CONTROL(1, static_cast<char>(TEST_CONTROL));

// Reads whatever an action left in the script, so that the next one starts
// on an empty keyboard.
void drainScript() {
    try {
        for (;;) pollKey();
    } catch (const ScriptEnded&) {}
}

// Enough for any prompt that an action reaches by surprise: the end of a
// set, a menu opened by a key caught in a ghost step, the Timer, the
// objective prompt and the instruction menu.
void scriptTail() {
    fakeIdle(60);
    fakeType("p");
    fakeIdle(60);
    fakeType("500\r");
    fakeIdle(30);
    fakeType("Y");
    fakeIdle(30);
    fakeType("E");
    fakeIdle(200);
}

class Soak {
public:
    explicit Soak(unsigned seed) : random_(seed) {}

    // SAFE, mostly a step towards the nearest ghost, so that sets are
    // cleared; else a random one.
    std::string neighbourKey() {
        if (game.streak < game.movesNeeded || pick(10) < 2) return cellKey(pick(3) - 1, pick(3) - 1);
        int nearest = 0, best = 1000;
        for (int g = 0; g < game.ghostCount; ++g) {
            int distance =
                std::abs(game.ghosts[g].row - game.playerRow) + std::abs(game.ghosts[g].col - game.playerCol);
            if (distance < best) best = distance, nearest = g;
        }
        int dr = game.ghosts[nearest].row - game.playerRow;
        int dc = game.ghosts[nearest].col - game.playerCol;
        return cellKey((dr > 0) - (dr < 0), (dc > 0) - (dc < 0));
    }

    std::string anyKey() {
        switch (pick(6)) {
        case 0:
            return "Z";
        case 1:
            return std::string(1, static_cast<char>(1 + pick(4)));  // control codes 1..4
        case 2:
            return "\xe2\x96\x91";  // the wall glyph, typed
        case 3:
            return "\x1b[A";
        default:
            return neighbourKey();
        }
    }

    void menuScript() {
        static const char* const CHOICES[] = {"S", "s", "R", "r", "I", "i", "E", "P", "p", "S",
                                              "s", "R", "r", "I", "i", "P", "p", "P", "p", "S",
                                              "s", "R", "r", "I", "i", "e", "P", "p", "S", "P"};
        static const char* const WORDS[] = {"0",   "10000", "-1",  "10001",        "70000",
                                            "abc", "250x",  "+42", "123456789012", "7"};
        fakeIdle(2 * DRAIN_POLLS);
        const char* choice = CHOICES[pick(30)];
        fakeType(choice);
        fakeIdle(1);
        if (choice[0] == 'S' || choice[0] == 's') {
            fakeType(std::string(WORDS[pick(10)]) + "\r500\r");
        }
        scriptTail();
    }

    void step() {
        int kind = pick(20);
        if (kind < 12) {
            fakeType(kind < 11 ? neighbourKey() : anyKey());
            scriptTail();
            pollForKey();
        } else if (kind < 13) {
            fakeType(CONTROL);
            menuScript();
            pollForKey();
        } else {
            fakeIdle(pick(30));
            if (pick(3) == 0) {
                fakeType(pick(10) == 0 ? CONTROL : anyKey());
                if (game.pauseDepth == 0) menuScript();
            }
            scriptTail();
            if (game.ghostPhase == 1) {
                planGhostStep();
            } else {
                showGhostStep();
            }
        }
    }

    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

private:
    static std::string cellKey(int dr, int dc) {
        int row = game.playerRow + dr;
        int col = game.playerCol + dc;
        if (row < 0 || row > BOARD_LAST_ROW || col < 0 || col > BOARD_LAST_COL) return "Z";
        unsigned char ch = playfield[col][row];
        return ch == WALL_GLYPH ? "\xe2\x96\x91" : std::string(1, static_cast<char>(ch));
    }

    std::mt19937 random_;
};

void checkInvariants(int step) {
    SCOPED_TRACE(step);
    ASSERT_GE(game.score, 0);
    ASSERT_GE(game.ghostCount, 1);
    ASSERT_LE(game.ghostCount, GHOST_SLOTS);
    for (int g = 0; g < game.ghostCount; ++g) {
        ASSERT_TRUE(withinGhostBounds(game.ghosts[g])) << g;
        ASSERT_TRUE(withinGhostBounds(game.ghostsNext[g])) << g;
    }
    ASSERT_EQ(game.pauseDepth, 0);
    ASSERT_GE(game.playerRow, 0);
    ASSERT_LE(game.playerRow, BOARD_LAST_ROW);
    ASSERT_GE(game.playerCol, 0);
    ASSERT_LE(game.playerCol, BOARD_LAST_COL);
    ASSERT_TRUE(game.awaitingKey == 1 || (game.awaitingKey == 0 && game.lastKey != 0));
    ASSERT_TRUE(game.ghostPhase == 0 || game.ghostPhase == 1);
}

TEST(Soak, ThousandsOfRandomKeysKeepTheGameSound) {
    constexpr int STEPS = 10000;
    fakeReset();
    prepareGame();
    startQuietly();
    Soak soak(20261222);
    int gamesEnded = 0, scriptsRunOut = 0, setsCleared = 0;
    for (int step = 0; step < STEPS; ++step) {
        int16_t movesNeeded = game.movesNeeded;
        try {
            soak.step();
        } catch (const PlayRestart&) {
            ++gamesEnded;
            ASSERT_EQ(game.pointObjective, game.score - 1);
            game.pauseDepth = 0;  // as the game loop does when it takes the return
            checkInvariants(step);
            setsCleared += game.movesNeeded > movesNeeded;
            drainScript();
            game.pointObjective = 999999;
            startQuietly();
            movesNeeded = game.movesNeeded;
        } catch (const ScriptEnded&) {
            // A prompt wanted more than the action typed: abandoned like a
            // program killed there, which play never sees.
            ++scriptsRunOut;
            game.pauseDepth = 0;
            game.awaitingKey = 1;
        }
        setsCleared += game.movesNeeded > movesNeeded;
        drainScript();
        checkInvariants(step);
    }
    EXPECT_GT(gamesEnded, 10);
    EXPECT_GE(setsCleared, 3);
    EXPECT_LT(scriptsRunOut, STEPS / 100);
}

}  // namespace
