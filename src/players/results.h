// End of game: results, high scores and the replay menu.
#pragma once

#include <cstdint>

// Results, high-score update and replay menu. Called by playSession.
void showResults();
// The read-modify-write of the player's record. Called by showResults.
void updateHighScores();
// P, A, S or E. Called by showResults.
void replayMenu();
