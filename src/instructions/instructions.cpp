// Placeholder until this unit is built.
#include "instructions/instructions.h"

void instructionMenu() {}
int showManualSection(unsigned char) { return 0; }
void showNotice() {}
