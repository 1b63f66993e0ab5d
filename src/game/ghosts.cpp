// Ghosts: planning and showing their steps, drawing them with the contact
// test, moving a ghost that caught the player, and removing a caught one
// with the end of a set.
#include "game/ghosts.h"

#include "frame/console.h"
#include "frame/random.h"
#include "game/gameloop.h"
#include "game/gamestate.h"
#include "game/moves.h"
#include "game/typing.h"

namespace {

// A planned step keeps a ghost within these rows and columns.
constexpr int STEP_ROW_LOW = 3;
constexpr int STEP_ROW_HIGH = 19;
constexpr int STEP_COL_LOW = 3;
constexpr int STEP_COL_HIGH = 76;
// A respawned ghost is drawn as RESPAWN_BASE + a value below these, strictly
// inside the step bounds.
constexpr int RESPAWN_BASE = 3;
constexpr uint16_t RESPAWN_ROW_SPAN = 16;
constexpr uint16_t RESPAWN_COL_SPAN = 73;

// Writes the board character of ghost g's cell: blinking it shows the
// ghost, with attributes off it erases it.
void drawGhost(int g) {
    Position cell = game.ghosts[g];
    setCursor(cell.row, cell.col);
    writeChar(playfield[cell.col][cell.row]);
}

// The planned coordinate: one step along an axis unless it leaves the bounds.
int16_t stepWithin(int16_t from, int step, int low, int high) {
    int to = from + step;
    return (to >= low && to <= high) ? static_cast<int16_t>(to) : from;
}

// RESPAWN_BASE + a draw below span, drawn again until strictly between low and high.
// A generator stuck in its run of zeros would never give one: the nearest
// cell inside is taken instead.
int16_t drawWithin(uint16_t span, int low, int high) {
    int value = nextRandom(span) + RESPAWN_BASE;
    while (value <= low || value >= high) {
        if (randomStuck()) {
            return static_cast<int16_t>(low + 1);
        }
        value = nextRandom(span) + RESPAWN_BASE;
    }
    return static_cast<int16_t>(value);
}

// The end of a set: the congratulation screen, a new set of six, and the
// prompt that goes on or ends play.
void startNewSet() {
    // The new set begins, none of it caught yet: the ghosts caught are
    // those of the cleared sets.
    stopPlayClock();
    game.movesNeeded += 1;
    game.ghostCount = GHOST_SLOTS;
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n\n\n*************** Congradulations *******************\n\n\n\n");
    writeText(" So far you've got %10ld points ,\n", static_cast<long>(game.score));
    writeText(" and %d Ghosts !\n", static_cast<int>(ghostsCaught()));
    writeText("\n ... You will now need to make %d correct\n", static_cast<int>(game.movesNeeded));
    writeLine("    moves to get one in the next set.");
    resetPositions();
    game.streak = 0;
    game.contact = false;
    game.lastKey = 0;
    game.idlePolls = 2;
    game.awaitingKey = true;
    writeLine("\n            Press any letter to continue");
    writeLine("\n\n\n  or");
    writeLine(" enter your Control Character to end play.");
    drainKeys();
    game.lastKey = awaitKey(nullptr);
    if (game.lastKey == game.controlChar) {
        game.pointObjective = game.score - 1;
        throw PlayRestart{};
    }
    drawPlayfield();
    drawStatus();
    resumePlayClock();
}

}  // namespace

void planGhostStep() {
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        int dc = nextRandom(3) - 1;
        int dr = nextRandom(3) - 1;
        Position from = game.ghosts[g];
        game.ghostsNext[g].col = stepWithin(from.col, dc, STEP_COL_LOW, STEP_COL_HIGH);
        game.ghostsNext[g].row = stepWithin(from.row, dr, STEP_ROW_LOW, STEP_ROW_HIGH);
    }
    pollPoint();
    game.ghostPhase = 0;
}

void showGhostStep() {
    writeText(ATTR_OFF);
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        drawGhost(g);
    }
    setCursor(0, 0);
    game.ghostPhase = 1;
    pollPoint();
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        game.ghosts[g] = game.ghostsNext[g];
    }
    pollPoint();
    drawGhosts();
}

void drawGhosts() {
    writeText(BLINK_ON);
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        drawGhost(g);
    }
    writeText(ATTR_OFF);
    setCursor(0, 0);
    pollPoint();
    for (int g = 0; g < game.ghostCount; ++g) {
        catchPoint();
        if (game.ghosts[g].row == game.playerRow && game.ghosts[g].col == game.playerCol) {
            game.contact = true;
            game.contactGhost = static_cast<int16_t>(g);
        }
    }
    if (game.contact) {
        scoreMove();
    }
    pollPoint();
}

void respawnGhost() {
    int g = game.contactGhost;
    catchPoint();
    writeText(ATTR_OFF);
    drawGhost(g);
    setCursor(0, 0);
    game.ghosts[g].row = drawWithin(RESPAWN_ROW_SPAN, STEP_ROW_LOW, STEP_ROW_HIGH);
    game.ghosts[g].col = drawWithin(RESPAWN_COL_SPAN, STEP_COL_LOW, STEP_COL_HIGH);
    game.ghostsNext[g] = game.ghosts[g];
    catchPoint();
    Position cell = game.ghosts[g];
    setCursor(cell.row, cell.col);
    writeText(BLINK_ON);
    writeChar(playfield[cell.col][cell.row]);
    setCursor(0, 0);
    writeText(ATTR_OFF);
}

void catchGhost() {
    int g = game.contactGhost;
    catchPoint();
    writeText(ATTR_OFF);
    drawGhost(g);
    setCursor(0, 0);
    if (game.ghostCount <= 1) {
        startNewSet();
        return;
    }
    for (int j = g + 1; j < game.ghostCount; ++j) {
        catchPoint();
        game.ghosts[j - 1] = game.ghosts[j];
        game.ghostsNext[j - 1] = game.ghostsNext[j];
    }
    game.ghostCount -= 1;
}

int16_t ghostsCaught() {
    int clearedSets = game.movesNeeded - FIRST_MOVES_NEEDED;
    return static_cast<int16_t>(GHOST_SLOTS * clearedSets + GHOST_SLOTS - game.ghostCount);
}
