// The failure screens of the player file: for each access and the step of
// it that failed, the lines the player is shown, then the program ends.
#pragma once

#include "records/playerfile.h"

// Writes the lines of the fault's access and step, then a line with the
// file's name and the reason ("Names: Permission denied"), and ends the
// program with status 1.
[[noreturn]] void showFileFault(const FileFault& fault);
// showFileFault when the fault tells of a failure; nothing otherwise.
// Called by sign-in, the board store and the results after each access.
void endOnFileFault(const FileFault& fault);
