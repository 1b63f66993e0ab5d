// The end of a game: the results screen, the high-score update of a standard
// board in the player file, and the replay menu that sets up what comes next.
#include "players/results.h"

#include <cstring>

#include "boards/boardchoice.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gameloop.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "players/filefaults.h"
#include "players/lockwait.h"
#include "players/report.h"
#include "players/setup.h"
#include "records/playerfile.h"

namespace {

constexpr const char* REPLAY_LINES[] = {
    " Do you wish to\n",
    "     P  Play the same board again\n",
    "     A  setup Another board\n",
    "     S  Stop and allow another person to play\n",
    "  or E to End the program.\n",
};
constexpr const char* REPLAY_KEYS = "PpAaSsEe";

// Element 0..10 of bestScore and mostGhosts for the board in play, or -1 when
// it is no standard board (one with a + among its letters).
int standardBoardIndex() {
    const PlayerRecord& record = game.currentRecord;
    if (record.savedLetter1 < 'A' || record.savedLetter1 > 'K' || record.savedLetter2 != 0) return -1;
    return record.savedLetter1 - 'A';
}

// The same board with a new objective. Called by replayMenu.
void playSameBoard() {
    releaseBreaks();
    game.pointObjective = askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH);
    game.score = 0;
    guardBreaks();
    startGame();
}

}  // namespace

void showResults() {
    int16_t caught = ghostsCaught();
    // The name buffer holds at most 29 characters and its NUL; the copy
    // keeps that true for the output whatever the buffer holds.
    char name[NAME_SIZE + 1];
    std::memcpy(name, game.playerName, NAME_SIZE);
    name[NAME_SIZE] = 0;
    writeText(CLEAR_SCREEN);
    writeText(" Congradulations %s\n", name);
    writeText(" You earned %ld Points and\n", static_cast<long>(game.score));
    writeText("  And killed %d Ghosts !\n\n\n", static_cast<int>(caught));
    int letter = standardBoardIndex();
    if (letter >= 0) {
        const PlayerRecord& record = game.currentRecord;
        if (record.bestScore[letter] < game.score || record.mostGhosts[letter] < caught) {
            updateHighScores();
        } else {
            writeText("Your high score in this level was %ld.\n", static_cast<long>(record.bestScore[letter]));
        }
    }
    replayMenu();
}

void updateHighScores() {
    int letter = standardBoardIndex();
    if (letter < 0) return;
    FileFault fault;
    holdPlayerFile();
    updateScores(letter, game.score, ghostsCaught(), game.currentRecord, game.recordNumber, fault);
    // The game goes into the history before the failure ends the program:
    // only its scores are lost with the player file.
    if (failed(fault)) keepGameInHistory();
    releasePlayerFile();
    endOnFileFault(fault);
}

void replayMenu() {
    for (const char* line : REPLAY_LINES) writeLine(line);
    showTypingReport();
    drainKeys();
    game.lastKey = awaitKey(REPLAY_KEYS);
    unsigned char key = game.lastKey;
    if (key == 'P' || key == 'p') {
        writeChar(key);
        playSameBoard();
    } else if (key == 'A' || key == 'a') {
        chooseBoard();
        startGame();
    } else if (key == 'S' || key == 's') {
        writeChar(key);
        game.sessionActive = false;
        std::memset(game.playerName, 0, NAME_SIZE);
    } else {
        writeChar(key);
        game.programActive = false;
        game.sessionActive = false;
    }
}
