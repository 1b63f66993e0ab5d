// Player moves and scoring.
#pragma once

// Acts on one keystroke of play: the pause menu, a move, or a miss. Called by
// the game loop, pollForKey and the poll points.
void handleKey(unsigned char key);
// Scores a move or a ghost met on the player's cell. Called by handleKey and
// drawGhosts.
void scoreMove();
