// Placeholder until this unit is built.
#include "game/gamestate.h"

GameState game;
Playfield playfield;
void setBorder() {}
void resetPositions() {}
void drawPlayfield() {}
int32_t ghostDelayFor(int32_t, int16_t timerSetting) { return 32000 + timerSetting; }
void drawStatus() {}
void drawPlayerMove() {}
void catchKey() {}
