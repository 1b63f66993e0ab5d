// The break-key guard: while installed, Ctrl-C and its kin neither end nor
// interrupt the program.
#pragma once

#include <cstdint>

extern bool breakGuardInstalled;

// Installs the guard unless installed. Called at start-up and at the end of
// the setup prompts, the pause menu and the instruction menu.
void guardBreaks();
// Removes the guard if installed. Called at the start of those screens and on
// every way out of the program.
void releaseBreaks();
// Forgets the guard without touching the platform's: the flag as at load
// time. Called by the program's reset, over a platform started afresh.
void resetBreakGuard();
