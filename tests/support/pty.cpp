// Placeholder until the pseudo-terminal harness is built.
#include "pty.h"
