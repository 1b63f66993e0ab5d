// Sign-in: the welcome, the instructions offer whose waiting seeds the
// generator, the name, and finding or making the player's record; then the
// stored board or the BOARD CHOICES screen.
#include "players/signin.h"

#include <cstring>

#include "boards/boardchoice.h"
#include "frame/console.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "instructions/instructions.h"
#include "players/filefaults.h"
#include "players/lockwait.h"
#include "players/setup.h"
#include "records/playerfile.h"

bool wantsInstructions = false;
uint16_t seedCount = 0;

namespace {

constexpr int16_t TIMER_AT_SIGN_IN = 500;
constexpr uint16_t SEED_COUNT_WRAP = 65530;
constexpr int64_t SEED_COUNTS = SEED_COUNT_WRAP + 1;  // the values the count runs through
constexpr int16_t REJECT_PAUSE = 10000;
constexpr const char* YES_NO_KEYS = "YyNn";

bool isYes(unsigned char key) { return key == 'Y' || key == 'y'; }

// Whether the name may take key as its character number count.
bool nameAccepts(int count, unsigned char key) {
    if (count == 0) return key >= 33 && key <= 125;
    return key >= 32 && key <= 126;
}

// Name entry into playerName: up to 29 characters, no editing.
void enterName() {
    writeText(CLEAR_SCREEN);
    writeLine("\n\n");
    writeLine(" What is your name ?");
    writeText("     < up to %d characters and Return>\n :", NAME_LONGEST);
    int count = 0;
    while (count < NAME_LONGEST) {
        unsigned char key = awaitKey(nullptr);
        if (count > 0 && key == '\r') break;
        if (!nameAccepts(count, key)) continue;
        game.playerName[count++] = key;
        writeChar(key);
    }
    if (count == NAME_LONGEST) awaitKey(nullptr);  // the key after a full name only ends it
    writeChar('\n');
    game.playerName[count] = 0;
}

// True once the player says the name is right.
bool nameConfirmed() {
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n");
    writeLine(reinterpret_cast<const char*>(game.playerName));
    writeLine("\n\nIs that correct ?  [ Y or N ] : ");
    unsigned char answer = awaitKey(YES_NO_KEYS);
    writeChar(answer);
    if (isYes(answer)) return true;
    pauseFor(REJECT_PAUSE);
    std::memset(game.playerName, 0, NAME_SIZE);
    return false;
}

// Bell, line feed and carriage return would not draw as a cell; a damaged
// record shows them as wall, so that the board stays whole.
unsigned char storedCell(unsigned char byte) { return byte == 7 || byte == 10 || byte == 13 ? WALL_GLYPH : byte; }

void loadStoredBoard() {
    for (int col = INTERIOR_FIRST_COL; col <= INTERIOR_LAST_COL; col++) {
        for (int row = INTERIOR_FIRST_ROW; row <= INTERIOR_LAST_ROW; row++) {
            playfield[col][row] = storedCell(game.currentRecord.savedBoard[savedBoardIndex(row, col)]);
        }
    }
    setBorder();
    game.boardLetter1 = game.currentRecord.savedLetter1;
    game.boardLetter2 = game.currentRecord.savedLetter2;
}

// True when the returning player takes the stored board.
bool usesStoredBoard() {
    writeLine(reinterpret_cast<const char*>(game.playerName));
    writeText("\n  Would you like to use the %c %c Board I have stored ?\n", game.currentRecord.savedLetter1,
              game.currentRecord.savedLetter2);
    writeLine("       Y or N");
    unsigned char answer = awaitKey(YES_NO_KEYS);
    writeChar(answer);
    return isYes(answer);
}

}  // namespace

void signIn() {
    showWelcome();
    askInstructions();
    if (wantsInstructions) instructionMenu();
    do {
        enterName();
    } while (!nameConfirmed());
    writeLine("\n\n\n");
    bool returning = signInRecord();
    if (returning && game.currentRecord.boardSaved != 0 && usesStoredBoard()) {
        loadStoredBoard();
        setUpGame();
        return;
    }
    chooseBoard();
}

void showWelcome() {
    game.timerSetting = TIMER_AT_SIGN_IN;
    writeText(CLEAR_SCREEN);
    writeLine("                             Welcome to Keyhaunt\n\n\n");
    game.lastKey = drainKeys();
}

void askInstructions() {
    seedCount = 0;
    writeLine("                         Would you like instructions ?\n\n");
    writeText("                                   Y or N : ");
    game.lastKey = drainKeys();
    // The polls the offer waits are the generator's seed: each empty one
    // counts, and so does each key that is no answer, all in one wait.
    for (;;) {
        int64_t passed = 0;
        unsigned char key = static_cast<unsigned char>(awaitKeyCounting(&passed));
        seedCount = static_cast<uint16_t>((seedCount + passed % SEED_COUNTS) % SEED_COUNTS);
        if (findChar(YES_NO_KEYS, key) >= 0) {
            wantsInstructions = isYes(key);
            writeChar(key);
            break;
        }
        seedCount = seedCount >= SEED_COUNT_WRAP ? 0 : static_cast<uint16_t>(seedCount + 1);
    }
    seedRandom(seedCount);
}

bool signInRecord() {
    FileFault fault;
    holdPlayerFile();
    bool returning = signInPlayer(game.playerName, game.currentRecord, game.recordNumber, fault);
    releasePlayerFile();
    endOnFileFault(fault);
    return returning;
}

void resetSignIn() {
    wantsInstructions = false;
    seedCount = 0;
}

void createPlayerRecord(int16_t n) {
    newRecord(game.playerName, n, game.currentRecord);
    game.recordNumber = n;
    FileFault fault;
    writeNewPlayer(game.currentRecord, game.recordNumber, fault);
    endOnFileFault(fault);
}
