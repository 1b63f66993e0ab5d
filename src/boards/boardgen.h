// Board generation and storing.
#pragma once

#include <cstdint>

// Generates the board on screen, offers to store it, then setUpGame.
// Called by chooseBoard.
void makeBoard();
// Chooses, stores and writes the character of interior cell (row, col).
// Called by makeBoard.
void fillCell(int16_t col, int16_t row);
// Chooses the character of interior cell (row, col) and stores it in the
// playfield, writing nothing: none of the set that stands in the cells
// before it within two rows and two columns, nor in the cell and the two
// to its right (the board before), drawn from the set's places, so that a
// character the set lists n times is drawn n times as often. Called by
// fillCell and generateBoard.
void chooseCell(int16_t col, int16_t row);
// The border and the interior cell by cell, as makeBoard makes them, with
// nothing written. Called by the practice board, which is made without the
// game's screen.
void generateBoard();
// Copies the interior of the playfield and the board letters into the
// player's current record, as a board made is before it is stored. Called
// by makeBoard and the practice board.
void copyBoardToRecord();
