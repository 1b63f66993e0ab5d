// Board generation and storing.
#pragma once

#include <cstdint>

// Generates the board on screen, offers to store it, then setUpGame.
// Called by chooseBoard.
void makeBoard();
// Chooses, stores and writes the character of interior cell (row, col).
// Called by makeBoard.
void fillCell(int16_t col, int16_t row);
