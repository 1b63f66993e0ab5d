// Placeholder until this unit is built.
#include "players/setup.h"

int32_t askPointObjective(int32_t, int32_t) { return 0; }
void setUpGame() {}
int64_t objectiveValue(const char*) { return 0; }
