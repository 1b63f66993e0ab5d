// Placeholder until this unit is built.
#include "players/results.h"

void showResults() {}
void updateHighScores() {}
void replayMenu() {}
int16_t ghostsCaught() { return 0; }
