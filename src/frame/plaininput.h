// Plain input for what the program asks without the terminal's full screen
// (an option's question): whether standard input is a terminal a player can
// answer at, and a line read from it as the terminal's own editing gives it.
#pragma once

// True when standard input is a terminal. Called by the practice board
// before it asks whether to replace a stored board.
bool inputIsTerminal();
// Reads one line of standard input into buffer, NUL-terminated, without its
// line feed and cut to capacity - 1 bytes (the rest of a longer line is
// read and dropped). The terminal stays in the mode it was found in, so the
// line is echoed and edited by it and Ctrl-C ends the program as it would
// any command. False at the end of input before a line feed, or on a
// failure to read; buffer then holds what came. Called by the practice
// board for its question.
bool readInputLine(char* buffer, int capacity);
