// Placeholder until this unit is built.
#include "frame/breakguard.h"
#include "frame/platform.h"

int16_t breakGuardInstalled = 0;
void guardBreaks() {}
void releaseBreaks() {}
