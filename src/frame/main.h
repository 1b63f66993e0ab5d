// The program's entry and player loop.
#pragma once

// The whole run: guard, clear, start-up state, the player loop, release.
// Called by the program's entry once the console is open.
void runProgram();
// Puts the game state into its start-up form. Called once, by runProgram.
void initGame();
// Fills rows 0..22 of the playfield with PLAYER_GLYPH. Called by initGame.
void fillPlayfield();
// Ends the program at once: the guard released, the terminal restored.
// Called after a failure of the player file (status 1).
[[noreturn]] void endProgram(int status);
