// Game setup prompts: the point objective and the control character.
#pragma once

#include <cstdint>

// Asks for an objective strictly between low and high, confirmed with Y.
// Called by setUpGame, the pause menu's R and the replay menu's P.
int32_t askPointObjective(int32_t low, int32_t high);
// The objective, the control character, and the start prompt. Called by
// makeBoard and signIn.
void setUpGame();
// The objective read from a word: its digits, other characters skipped.
// Called by askPointObjective.
int64_t objectiveValue(const char* word);
