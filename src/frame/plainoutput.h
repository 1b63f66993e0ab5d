// Plain output for what the program writes without the terminal (the
// options' reports): the locale's choice between UTF-8 glyphs and ASCII
// stand-ins, bytes to standard output written whole or failed with a
// reason, and messages to standard error. Standard output may be a pipe or a
// file here, so nothing of the console's screen handling applies.
#pragma once

// True when the locale's character set (from LC_ALL, LC_CTYPE or LANG) is
// UTF-8. The program's own byte handling stays in the C locale. Called by
// the terminal when it opens and by the score table's run.
bool localeUtf8();
// The colours standard output shows: 0 when it is no terminal, NO_COLOR is
// set and not empty, or TERM is unset, "dumb" or names a monochrome terminal;
// 256 when TERM or COLORTERM says so; 8 otherwise. Called by the reports.
int outputColours();
// Puts SIGPIPE back to its default and lets it through, whatever the parent
// left, so that output into a closed pipe ends the program quietly by the
// signal, as a filter such as cat ends. Called by the options before they
// write.
void endByClosedPipe();
// The keyboard layout that KEYHAUNT_LAYOUT names, or nullptr when it is unset
// or empty. Called by the stats.
const char* layoutVariable();
// Writes the count bytes to standard output, all of them, waiting while a
// non-blocking output is full. False when it takes no more (a closed pipe, a
// full disk), the reason kept for outputFailure. Called by the options and
// the reports.
bool writeStandardOutput(const char* bytes, int count);
// The system's reason for the last writeStandardOutput that failed.
const char* outputFailure();
// Writes the text to standard error. A failure there has nowhere to be
// reported and is let go. Called by the options and the reports.
void writeStandardError(const char* text);
