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

// One key step: the held key, or a burst of polls that ends at the first key
// or after 49 empty ones.
void keyStep() {
    if (!game.awaitingKey) {
        handleKey(game.lastKey);
        return;
    }
    for (int count = 1; count < BURST_LIMIT; ++count) {
        if (pollOnce()) {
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
