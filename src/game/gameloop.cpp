// The game loop of one signed-in player: the start of a game, the bursts of
// keyboard polls, the ghost clock and the objective test, and the poll that
// ghost work makes at its poll points.
#include "game/gameloop.h"

#include "frame/console.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/moves.h"
#include "game/typing.h"
#include "players/results.h"

namespace {

// A burst ends after this many polls less one found no key.
constexpr int BURST_LIMIT = 50;
constexpr int32_t BURST_EMPTY = BURST_LIMIT - 1;
// The empty polls of a plan step when no key comes: its poll point's two.
constexpr int32_t PLAN_STEP_EMPTY = 2;

// One poll: a key is echoed and handled, an empty poll runs the ghost
// clock. Returns whether a key came.
bool pollOnce() {
    game.lastKey = static_cast<unsigned char>(pollKey());
    if (game.lastKey == 0) {
        ++game.idlePolls;
        return false;
    }
    echoKey();
    handleKey(game.lastKey);
    return true;
}

// Empty polls from a ghost clock at idlePolls to the clock test that makes
// the next ghost step due: whole bursts, at least one. The clock tests
// between them find no step due and do nothing else, so they need not be
// made.
int32_t emptyPollsUntilDue(int32_t idlePolls) {
    int32_t toGo = game.ghostDelay - idlePolls;
    int32_t bursts = toGo < 0 ? 1 : toGo / BURST_EMPTY + 1;
    return bursts * BURST_EMPTY;
}

// A plan step shows nothing: when the step that falls due is one, and the
// objective test after it cannot end the game, the wait goes on through it
// to the show step after it, these many empty polls later when no key
// comes. The plan step is then made once the wait ends, on the console's
// clock of its time, and its polls meet the keys as they would have then.
int32_t emptyPollsAhead() {
    if (game.ghostPhase != 1 || game.score >= game.pointObjective) {
        return 0;
    }
    return PLAN_STEP_EMPTY + emptyPollsUntilDue(PLAN_STEP_EMPTY);
}

// Key steps up to the clock test that makes a ghost step due, or to the
// first key: the held key, or bursts of polls counted in one wait. A key
// that comes within a burst is echoed and handled where that burst would
// have met it, with the empty polls before it on the ghost clock.
void keySteps() {
    if (!game.awaitingKey) {
        handleKey(game.lastKey);
        return;
    }
    int32_t left = emptyPollsUntilDue(game.idlePolls);
    int32_t ahead = emptyPollsAhead();
    while (left > 0) {
        int32_t empty = 0;
        game.lastKey = static_cast<unsigned char>(pollIdle(left, ahead, &empty));
        game.idlePolls += empty;
        left -= empty;
        if (game.lastKey != 0) {
            echoKey();
            handleKey(game.lastKey);
            return;
        }
    }
}

}  // namespace

void playSession() {
    game.sessionActive = true;
    game.pauseDepth = 0;
    // The first game starts inside the return point, so that ending play
    // from its first drawing comes back to the objective test like any other.
    bool firstGame = true;
    for (;;) {
        try {
            if (firstGame) {
                firstGame = false;
                startGame();
            }
            playPass();
        } catch (const PlayRestart&) {
            game.pauseDepth = 0;
            continue;
        }
        if (!game.sessionActive) {
            return;
        }
    }
}

void playPass() {
    for (;;) {
        if (game.score >= game.pointObjective) {
            showResults();
            return;
        }
        do {
            keySteps();
        } while (game.idlePolls <= game.ghostDelay);
        game.idlePolls = 0;
        if (game.ghostPhase == 1) {
            planGhostStep();
        } else {
            showGhostStep();
        }
    }
}

void startGame() {
    resetPositions();
    game.score = 0;
    game.idlePolls = 0;
    game.ghostPhase = 1;
    game.streak = 0;
    game.contact = false;
    game.lastKey = 0;
    game.ghostCount = GHOST_SLOTS;
    game.movesNeeded = FIRST_MOVES_NEEDED;
    game.awaitingKey = true;
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        game.ghostsNext[g] = game.ghosts[g];
    }
    drawPlayfield();
    drawStatus();
    startNotingKeys();
    drawGhosts();
    setCursor(game.playerRow, game.playerCol);
    writeChar(PLAYER_GLYPH);
    setCursor(0, 0);
}

void pollForKey() {
    if (!pollOnce()) {
        pollOnce();
    }
}

void pollPoint() {
    if (game.awaitingKey) {
        pollForKey();
    } else {
        handleKey(game.lastKey);
    }
}
