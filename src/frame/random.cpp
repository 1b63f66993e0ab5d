// Placeholder until this unit is built.
#include "frame/random.h"

RandomState rngState = {0x7FED, 0x7F79};
void seedRandom(uint16_t) {}
uint16_t nextRandom(uint16_t) { return 0; }
int randomStuck() { return 0; }
