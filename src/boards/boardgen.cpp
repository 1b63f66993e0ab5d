// Board generation: fills the interior so that no character repeats inside
// any 3 x 3 square, shows it row by row as it is made, and offers to store it
// in the player's record; and the same board made off the screen, for a
// practice board made without the game.
#include "boards/boardgen.h"

#include "frame/console.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "players/filefaults.h"
#include "players/lockwait.h"
#include "players/setup.h"
#include "records/playerfile.h"

namespace {

// The whole board takes about a second and a half to appear.
constexpr int ROW_PAUSE_MILLIS = 1500 / INTERIOR_ROWS;

bool insideInterior(int row, int col) {
    return row >= INTERIOR_FIRST_ROW && row <= INTERIOR_LAST_ROW && col >= INTERIOR_FIRST_COL &&
           col <= INTERIOR_LAST_COL;
}

int16_t firstAvailable(const int16_t* available) {
    int16_t position = 0;
    while (!available[position]) position++;
    return position;
}

}  // namespace

void copyBoardToRecord() {
    for (int col = INTERIOR_FIRST_COL; col <= INTERIOR_LAST_COL; col++) {
        for (int row = INTERIOR_FIRST_ROW; row <= INTERIOR_LAST_ROW; row++) {
            game.currentRecord.savedBoard[savedBoardIndex(row, col)] = playfield[col][row];
        }
    }
    game.currentRecord.savedLetter1 = game.boardLetter1;
    game.currentRecord.savedLetter2 = game.boardLetter2;
}

void makeBoard() {
    setBorder();
    for (int16_t row = INTERIOR_FIRST_ROW; row <= INTERIOR_LAST_ROW; row++) {
        for (int16_t col = INTERIOR_FIRST_COL; col <= INTERIOR_LAST_COL; col++) fillCell(col, row);
        writeChar('\n');
        pauseBriefly(ROW_PAUSE_MILLIS);
    }
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n\n  Would you like me to save the new Board ?");
    writeLine("\n\n           Y or N\n");
    unsigned char answer = awaitKey("YyNn");
    writeChar(answer);
    copyBoardToRecord();
    if (answer == 'Y' || answer == 'y') {
        game.currentRecord.boardSaved = 1;
        FileFault fault;
        holdPlayerFile();
        storeBoard(game.currentRecord, game.recordNumber, fault);
        releasePlayerFile();
        endOnFileFault(fault);
    }
    setUpGame();
}

void generateBoard() {
    setBorder();
    for (int16_t row = INTERIOR_FIRST_ROW; row <= INTERIOR_LAST_ROW; row++) {
        for (int16_t col = INTERIOR_FIRST_COL; col <= INTERIOR_LAST_COL; col++) chooseCell(col, row);
    }
}

void fillCell(int16_t col, int16_t row) {
    chooseCell(col, row);
    writeChar(playfield[col][row]);
}

void chooseCell(int16_t col, int16_t row) {
    int16_t available[CHARSET_SIZE];
    for (int i = 0; i < game.charsetSize; i++) available[i] = 1;
    int16_t count = game.charsetSize;
    for (int r = row - 2; r <= row; r++) {
        for (int c = col - 2; c <= col + 2; c++) {
            if (!insideInterior(r, c)) continue;
            // Every place the character holds in the set: a set that lists
            // a character more than once draws it that much more often, and
            // the window still keeps it out of the square.
            for (int position = 0; position < game.charsetSize; position++) {
                if (game.charset[position] == playfield[c][r] && available[position]) {
                    available[position] = 0;
                    count--;
                }
            }
        }
    }
    unsigned char chosen = WALL_GLYPH;
    if (count > 0) {
        int16_t position = static_cast<int16_t>(nextRandom(static_cast<uint16_t>(game.charsetSize)));
        // In its run of zeros the generator would never come out: take the
        // first character left instead.
        while (!available[position]) {
            position = randomStuck() ? firstAvailable(available)
                                     : static_cast<int16_t>(nextRandom(static_cast<uint16_t>(game.charsetSize)));
        }
        chosen = game.charset[position];
    }
    playfield[col][row] = chosen;
}
