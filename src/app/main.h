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
// Lists the player file's scores on standard output in the glyphs the
// locale shows; the exit status. Called by the options for --scores.
int runScoreTable();
// The player's typing progress from the history on standard output; the
// exit status. Called by the options for --stats NAME.
int runStatsOption(const char* name);
