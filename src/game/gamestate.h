// The one record of shared game variables (the player's record among
// them), the playfield, and the drawing routines that every game
// screen uses on them.
#pragma once

#include <cstdint>

#include "game/typing.h"
#include "records/playerrecord.h"

constexpr int PLAYFIELD_COLS = 80;
constexpr int PLAYFIELD_ROWS = 24;  // rows 0..22 hold the board; row 23 is never written
constexpr int BOARD_LAST_ROW = 22;
constexpr int BOARD_LAST_COL = 79;
// The interior inside the border: what board generation fills and a
// player's record stores.
constexpr int INTERIOR_FIRST_ROW = 1;
constexpr int INTERIOR_LAST_ROW = BOARD_LAST_ROW - 1;
constexpr int INTERIOR_FIRST_COL = 1;
constexpr int INTERIOR_LAST_COL = BOARD_LAST_COL - 1;
constexpr int INTERIOR_ROWS = INTERIOR_LAST_ROW - INTERIOR_FIRST_ROW + 1;
constexpr int INTERIOR_COLS = INTERIOR_LAST_COL - INTERIOR_FIRST_COL + 1;
constexpr int GHOST_SLOTS = 6;
// Correct moves that make the player SAFE in the first set of a game; each
// cleared set asks one more.
constexpr int16_t FIRST_MOVES_NEEDED = 5;
constexpr int CHARSET_SIZE = 256;
constexpr int MIN_SET_SIZE = 9;
constexpr int32_t OBJECTIVE_LOW = 100;
constexpr int32_t OBJECTIVE_HIGH = 1000000;

// A player's record stores the interior, column by column.
static_assert(INTERIOR_COLS == SAVED_BOARD_COLS && INTERIOR_ROWS == SAVED_BOARD_ROWS, "stored board");

// The byte of savedBoard that holds interior cell (row, col): the interior
// column by column. Called by makeBoard's copy and the stored board's load.
constexpr int savedBoardIndex(int row, int col) {
    return (col - INTERIOR_FIRST_COL) * INTERIOR_ROWS + (row - INTERIOR_FIRST_ROW);
}

// A (row, column) pair in screen coordinates.
struct Position {
    int16_t row;
    int16_t col;
};

// playfield[column][row]; see PLAYFIELD_ROWS.
using Playfield = unsigned char[PLAYFIELD_COLS][PLAYFIELD_ROWS];

struct GameState {
    // Status-line layout, set once by initGame.
    int16_t alertRow, alertCol;  // SAFE / WARNING indicator, 9 characters wide
    int16_t echoRow, echoCol;    // echo of each printable key typed in play
    int16_t scoreRow, scoreCol;  // score field, "%10ld"

    // Player and ghosts.
    int16_t playerRow, playerCol;
    int16_t targetRow, targetCol;      // the neighbour the last matching key moves to
    Position ghosts[GHOST_SLOTS];      // live ghosts packed at the front
    Position ghostsNext[GHOST_SLOTS];  // their planned cells, slot for slot
    int16_t ghostCount;                // live ghosts in the current set, 1..6 in play
    bool contact;                      // a ghost and the player meet
    int16_t contactGhost;              // slot of that ghost
    int16_t ghostPhase;                // 1: next ghost step plans; 0: it shows
    int32_t idlePolls;                 // ghost clock: empty polls since the last step
    int32_t ghostDelay;                // a ghost step is due when idlePolls > ghostDelay
    int32_t drawTicks;                 // clock ticks the last full drawing took
    int16_t timerSetting;              // the Timer, 0..10000: the higher, the slower the ghosts

    // Score and progress.
    int32_t score;           // never negative
    int32_t pointObjective;  // the game ends when score >= pointObjective
    int16_t streak;          // consecutive correct moves
    int16_t movesNeeded;     // SAFE while streak >= movesNeeded
    bool moved;              // from a match until scoreMove has scored it

    // Keyboard.
    unsigned char lastKey;      // the character last read; 0 = none
    bool awaitingKey;           // no keystroke held; when false, lastKey is held
    unsigned char controlChar;  // opens the pause menu

    // Board, player and program.
    unsigned char boardLetter1;           // A..K or +
    unsigned char boardLetter2;           // +, A..K, or 0
    unsigned char charset[CHARSET_SIZE];  // NUL-terminated character set of the board
    int16_t charsetSize;
    unsigned char playerName[NAME_SIZE];
    int16_t recordNumber;  // 1-based record of the player in "Names"
    PlayerRecord currentRecord;
    bool programActive;  // the player loop goes on
    bool sessionActive;  // the signed-in player plays on
    int16_t pauseDepth;  // pause menus open; keeps their nesting bounded
    KeyTally typing;     // the keys of the game in play, for its report and the history
};

// Thrown to return to the top of the current game-loop pass (the pause
// menu's E, the control character at the end of a set). Caught only by
// playSession.
struct PlayRestart {};

extern GameState game;
extern Playfield playfield;

// Every field of the game state and every cell of the playfield 0, as at
// load time. Called by the program's reset.
void resetGameState();
// Sets the frame of the board to WALL_GLYPH. Called by drawPlayfield,
// makeBoard and signIn when a stored board is loaded.
void setBorder();
// Puts the player and the six ghost slots on their start cells. Called by
// initGame, startGame and catchGhost at a new set.
void resetPositions();
// Clears the screen, draws the whole board, measures the drawing and sets
// ghostDelay. Called by startGame, the pause menu's resume and catchGhost.
void drawPlayfield();
// The ghost threshold for a drawing of drawTicks ticks; for no ticks or
// less, 32000 x (timerSetting + 250) / 750. Called by drawPlayfield.
int32_t ghostDelayFor(int32_t drawTicks, int16_t timerSetting);
// Draws SAFE / WARNING, the score and the player. Called after every full
// drawing and whenever streak, score or movesNeeded may have changed.
void drawStatus();
// Moves the player to (targetRow, targetCol) on screen and in the state.
// Called by handleKey after a matching key.
void drawPlayerMove();
// A catch point: catchKey when no key is held. Called by busy game routines
// once per piece of work.
void catchPoint();
// One keyboard poll; a key found is echoed and held. Called by catchPoint.
void catchKey();
// Shows lastKey at the echo cell when it is printable. Called by catchKey,
// pollForKey and the game loop's burst of polls.
void echoKey();
