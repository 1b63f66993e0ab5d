// The break-key guard: a flag over the platform's guard, so that installing
// twice or removing twice changes nothing and the dispositions put back are
// always those found before the first installation.
#include "frame/breakguard.h"

#include "frame/platform.h"

bool breakGuardInstalled = false;

void guardBreaks() {
    if (breakGuardInstalled) return;
    platformGuardBreaks();
    breakGuardInstalled = true;
}

void releaseBreaks() {
    if (!breakGuardInstalled) return;
    platformReleaseBreaks();
    breakGuardInstalled = false;
}

void resetBreakGuard() { breakGuardInstalled = false; }
