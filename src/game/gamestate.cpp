// The shared game state and playfield, and the drawing routines that every
// game screen uses on them: the frame, the start cells, the full board with
// its speed calibration, the status line, the player's move and the one-key
// capture of busy routines.
#include "game/gamestate.h"

#include <cstring>

#include "frame/console.h"

GameState game;
Playfield playfield;

namespace {

// Start cells of the six ghosts, (row, column), slot by slot.
constexpr Position GHOST_START[GHOST_SLOTS] = {
    {5, 19}, {5, 57}, {10, 19}, {10, 57}, {15, 19}, {15, 57},
};
constexpr int16_t PLAYER_START_ROW = 10;
constexpr int16_t PLAYER_START_COL = 38;

// The calibration: a drawing of one tick is worth this many polls, scaled
// down by longer drawings.
constexpr int32_t TICK_SCALE = 128;
constexpr int32_t POLLS_PER_STEP = 250;
// A drawing quicker than a tick: the one-tick threshold at the sign-in
// Timer, scaled by the Timer, so that 0 is three times as fast and 10000
// about fourteen times as slow.
constexpr int64_t QUICK_DRAWING_POLLS = 32000;
constexpr int64_t QUICK_TIMER_OFFSET = 250;
constexpr int64_t QUICK_TIMER_SCALE = 750;

}  // namespace

void resetGameState() {
    std::memset(&game, 0, sizeof game);
    std::memset(playfield, 0, sizeof playfield);
}

void setBorder() {
    for (int col = 0; col <= BOARD_LAST_COL; ++col) {
        playfield[col][0] = WALL_GLYPH;
        playfield[col][BOARD_LAST_ROW] = WALL_GLYPH;
    }
    for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
        playfield[0][row] = WALL_GLYPH;
        playfield[BOARD_LAST_COL][row] = WALL_GLYPH;
    }
}

void resetPositions() {
    game.playerRow = PLAYER_START_ROW;
    game.playerCol = PLAYER_START_COL;
    for (int g = 0; g < GHOST_SLOTS; ++g) {
        game.ghosts[g] = GHOST_START[g];
    }
}

void drawPlayfield() {
    int32_t before = readClockForTiming();
    writeText(CLEAR_SCREEN);
    setBorder();
    for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
        for (int col = 0; col <= BOARD_LAST_COL; ++col) {
            writeChar(playfield[col][row]);
        }
    }
    game.lastKey = drainKeys();
    int32_t ticks = readClock() - before;
    // The tick count starts again at midnight; a drawing across it still
    // took the ticks on both sides.
    if (ticks < 0) {
        ticks += TICKS_PER_DAY;
    }
    game.drawTicks = ticks;
    game.ghostDelay = ghostDelayFor(ticks, game.timerSetting);
}

int32_t ghostDelayFor(int32_t drawTicks, int16_t timerSetting) {
    // Any current terminal draws the board in less than a tick; there the
    // Timer must set the pace, which the table's fixed first term would
    // swamp. A negative count measures nothing either.
    if (drawTicks <= 0) {
        return static_cast<int32_t>(QUICK_DRAWING_POLLS * (timerSetting + QUICK_TIMER_OFFSET) / QUICK_TIMER_SCALE);
    }
    return (TICK_SCALE / drawTicks) * POLLS_PER_STEP + timerSetting;
}

void drawStatus() {
    setCursor(game.alertRow, game.alertCol);
    if (game.streak < game.movesNeeded) {
        writeText(BLINK_ON);
        writeText(" WARNING ");
        writeText(ATTR_OFF);
    } else {
        writeText("  SAFE   ");
    }
    setCursor(game.scoreRow, game.scoreCol);
    writeText("%10ld", static_cast<long>(game.score));
    setCursor(game.playerRow, game.playerCol);
    writeChar(PLAYER_GLYPH);
    setCursor(0, 0);
}

void drawPlayerMove() {
    catchPoint();
    writeText(ATTR_OFF);
    setCursor(game.playerRow, game.playerCol);
    writeChar(playfield[game.playerCol][game.playerRow]);
    game.playerRow = game.targetRow;
    game.playerCol = game.targetCol;
    setCursor(game.playerRow, game.playerCol);
    writeChar(PLAYER_GLYPH);
    setCursor(0, 0);
}

void catchPoint() {
    if (game.awaitingKey) {
        catchKey();
    }
}

void catchKey() {
    game.lastKey = static_cast<unsigned char>(pollKeyUntimed());
    if (game.lastKey != 0) {
        game.awaitingKey = false;
        echoKey();
    }
}

void echoKey() {
    if (game.lastKey >= 32 && game.lastKey <= 126) {
        setCursor(game.echoRow, game.echoCol);
        writeChar(game.lastKey);
    }
}
