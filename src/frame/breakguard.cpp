// The break-key guard: a flag over the platform's guard, so that installing
// twice or removing twice changes nothing and the dispositions put back are
// always those found before the first installation.
#include "frame/breakguard.h"

#include "frame/platform.h"

int16_t breakGuardInstalled = 0;

void guardBreaks() {
    if (breakGuardInstalled) return;
    platformGuardBreaks();
    breakGuardInstalled = 1;
}

void releaseBreaks() {
    if (!breakGuardInstalled) return;
    platformReleaseBreaks();
    breakGuardInstalled = 0;
}
