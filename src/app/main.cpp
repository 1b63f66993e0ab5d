// The program's run from the first screen to the last: the break guard, the
// start-up state of the game and the player loop; the reset of everything
// the program keeps to its load-time state; and the runs of the options
// that need no terminal: the score table, the typing progress and the
// practice board.
#include "app/main.h"

#include <cstring>

#include "app/options.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "frame/files.h"
#include "frame/plainoutput.h"
#include "frame/random.h"
#include "game/gameloop.h"
#include "game/gamestate.h"
#include "players/lockwait.h"
#include "players/practice.h"
#include "players/scoretable.h"
#include "players/signin.h"
#include "players/stats.h"

void runProgram() {
    game.recordNumber = 0;
    guardBreaks();
    writeText(CLEAR_SCREEN);
    game.programActive = true;
    initGame();
    while (game.programActive) {
        signIn();
        playSession();
    }
    releaseBreaks();
}

void initGame() {
    fillPlayfield();
    game.alertRow = 23;
    game.alertCol = 29;
    game.echoRow = 23;
    game.echoCol = 38;
    game.scoreRow = 23;
    game.scoreCol = 40;
    resetPositions();
    std::memset(game.playerName, ' ', NAME_SIZE);
}

void fillPlayfield() {
    for (int col = 0; col < PLAYFIELD_COLS; ++col) {
        for (int row = 0; row <= BOARD_LAST_ROW; ++row) playfield[col][row] = PLAYER_GLYPH;
    }
}

void resetProgram() {
    resetGameState();
    resetRandom();
    resetBreakGuard();
    resetSignIn();
    resetLockWait();
    clearFileFaults();
    releaseDirectoryLock();
}

int runScoreTable() { return listScores(localeUtf8()); }
int runStatsOption(const char* name, const char* layout) { return showStats(name, layout); }
int runPracticeOption(const char* name, bool yes) { return practiceBoard(name, yes, seedFromClock()); }
