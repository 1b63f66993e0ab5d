// The failure screens of the player file: for each access and the step of
// it that failed, the lines the player is shown, then the program ends.
#pragma once

#include "records/playerfile.h"

constexpr int FAULT_LINES_MAX = 3;
constexpr int FAULT_LINE_SIZE = FAULT_REASON_SIZE + 32;

// The lines of a fault, each to be written as a line: the access's and the
// step's, then the file's name and the reason.
struct FileFaultLines {
    const char* lines[FAULT_LINES_MAX];
    int count;
    char countLine[FAULT_LINE_SIZE];  // the score update's " junk is ..." line
    char because[FAULT_LINE_SIZE];    // "Names: Permission denied"
};

// The lines the fault's access and step write. Called by showFileFault and
// by the practice board, which writes them to standard error.
void fileFaultLines(const FileFault& fault, FileFaultLines& text);

// Writes the lines of the fault's access and step, then a line with the
// file's name and the reason ("Names: Permission denied"), and ends the
// program with status 1.
[[noreturn]] void showFileFault(const FileFault& fault);
// showFileFault when the fault tells of a failure; nothing otherwise.
// Called by sign-in, the board store and the results after each access.
void endOnFileFault(const FileFault& fault);
