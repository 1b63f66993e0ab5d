// Placeholder until this unit is built.
#include "game/gameloop.h"

void playSession() {}
void startGame() {}
void pollForKey() {}
void pollPoint() {}
