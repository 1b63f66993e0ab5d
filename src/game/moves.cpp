// Player moves and scoring: one keystroke of play searched among the
// player's neighbours, and the points, captures and losses that follow.
#include "game/moves.h"

#include "frame/console.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/pausemenu.h"
#include "game/typing.h"

namespace {

constexpr unsigned char BELL = 7;
constexpr int32_t GHOST_POINTS = 10;

// The player at the border looks one cell beyond it; such cells hold no key.
bool cellHolds(int row, int col, unsigned char key) {
    if (row < 0 || row >= PLAYFIELD_ROWS || col < 0 || col >= PLAYFIELD_COLS) {
        return false;
    }
    return playfield[col][row] == key;
}

// The first live ghost on (row, col), the lowest index winning, becomes the
// contact; without one the contact stays as it was.
void testGhostsAt(int row, int col) {
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        if (game.ghosts[g].row == row && game.ghosts[g].col == col) {
            game.contact = true;
            game.contactGhost = static_cast<int16_t>(g);
            return;
        }
    }
}

// Searches the nine cells row by row; a match ends its row, and a match in a
// later row replaces the target. Returns whether the own cell held the key.
bool searchNeighbours(unsigned char key) {
    bool ownCell = false;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            catchPoint();
            int row = game.playerRow + dr;
            int col = game.playerCol + dc;
            if (!cellHolds(row, col, key)) {
                continue;
            }
            if (dr == 0 && dc == 0) {
                ownCell = true;
                break;
            }
            game.moved = true;
            game.targetRow = static_cast<int16_t>(row);
            game.targetCol = static_cast<int16_t>(col);
            testGhostsAt(row, col);
            break;
        }
    }
    return ownCell;
}

}  // namespace

void handleKey(unsigned char key) {
    // While a pause menu is open, its redraw's poll points keep the control
    // character held for the game loop instead of opening a menu inside it.
    if (key == game.controlChar && game.pauseDepth > 0) {
        game.lastKey = key;
        game.awaitingKey = false;
        return;
    }
    game.awaitingKey = true;
    if (key == game.controlChar) {
        pauseMenu();
        return;
    }
    bool ownCell = searchNeighbours(key);
    noteKey(key, game.moved ? KEY_HIT : ownCell ? KEY_OWN_CELL : KEY_MISS);
    if (game.moved) {
        drawPlayerMove();
        scoreMove();
    } else if (!ownCell) {
        game.streak = 0;
        drawStatus();
    }
}

void scoreMove() {
    catchPoint();
    game.moved = false;
    bool safe = game.streak >= game.movesNeeded;
    if (safe && game.contact) {
        game.score += GHOST_POINTS;
        catchGhost();
    } else if (safe) {
        game.score += 1;
    } else if (game.contact) {
        game.score = 0;
        writeChar(BELL);
        game.streak = 0;
        respawnGhost();
    } else {
        game.score += 1;
        game.streak += 1;
    }
    game.contact = false;
    drawStatus();
}
