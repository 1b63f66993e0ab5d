// Placeholder until this unit is built.
#include "game/pausemenu.h"

void pauseMenu() {}
long long timerValue(const char*) { return 0; }
