// Placeholder until this unit is built.
#include "boards/boardgen.h"

void makeBoard() {}
void fillCell(int16_t, int16_t) {}
