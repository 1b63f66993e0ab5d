// The readers' figures of the benchmark: --stats over a generated history
// of a million games beside wc -l on the same file, and the sign-in behind
// 32,000 players and --scores over them beside a plain reading of the
// same file, with the reads each makes a 64 KB.
#pragma once

// Makes the files in a temporary directory, prints one figure a line and
// removes them; program is the built game. 0, or 1 when the files could not
// be made or the program not run.
int readerFigures(const char* program);
