// Placeholder until this unit is built.
#include "game/moves.h"

void handleKey(unsigned char) {}
void scoreMove() {}
