// Placeholder until this unit is built.
#include "boards/boardchoice.h"

const char KEY_GROUPS[11][15] = {};
void chooseBoard() {}
void buildCharset(unsigned char) {}
void addCharacters() {}
