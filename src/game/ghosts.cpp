// Placeholder until this unit is built.
#include "game/ghosts.h"

void planGhostStep() {}
void showGhostStep() {}
void drawGhosts() {}
void respawnGhost() {}
void catchGhost() {}
