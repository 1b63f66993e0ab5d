// Ghosts: planning and showing their steps, contact and capture.
#pragma once

#include <cstdint>

// Plans each ghost's next cell into ghostsNext. Called by the game loop.
void planGhostStep();
// Erases the ghosts, moves them to their planned cells and draws them.
// Called by the game loop.
void showGhostStep();
// Draws the ghosts blinking and tests contact with the player. Called by
// showGhostStep, startGame and the pause menu's resume.
void drawGhosts();
// Moves ghosts[contactGhost] to a random cell. Called by scoreMove.
void respawnGhost();
// Removes ghosts[contactGhost]; after the last of a set, congratulates and
// starts a new set. Called by scoreMove.
void catchGhost();
// Ghosts caught in the game so far: six for each cleared set and those caught
// from the current one, that is 6 x movesNeeded - ghostCount - 24, kept to 16
// bits. Called by the start of a new set and by the results.
int16_t ghostsCaught();
