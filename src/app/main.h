// The program's runs into the game: the player loop, the whole run from the
// first screen to the last, the score table and the typing progress.
#pragma once

// The whole run: guard, clear, start-up state, the player loop, release.
// Called by the program's entry once the console is open.
void runProgram();
// Puts the game state into its start-up form. Called once, by runProgram.
void initGame();
// Fills rows 0..22 of the playfield with PLAYER_GLYPH. Called by initGame.
void fillPlayfield();
// Puts everything the program keeps between calls back to its load-time
// value, module by module, the console apart (consoleOpen starts it
// afresh): the game state and the playfield, the generator, the break
// guard's flag, the sign-in's offer and seed count, and the file layer
// with no failure armed and no lock held. Called by the tests' fresh start.
void resetProgram();
// Lists the player file's scores on standard output in the glyphs the
// locale shows; the exit status. Called by the options for --scores.
int runScoreTable();
// The player's typing progress from the history on standard output, on the
// keyboard layout named (nullptr: the player's own); the exit status. Called
// by the options for --stats NAME [--layout LAYOUT].
int runStatsOption(const char* name, const char* layout);
// Stores a practice board of NAME's weakest keys as NAME's stored board,
// seeded from the clock; the exit status. Called by the options for
// --practice NAME [--yes].
int runPracticeOption(const char* name, bool yes);
