// Placeholder until this unit is built.
#include "frame/main.h"
#include "frame/platform.h"

void runProgram() {}
void initGame() {}
void fillPlayfield() {}
void endProgram(int status) { platformExit(status); }
