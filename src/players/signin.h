// Sign-in: welcome, the instructions offer that seeds the generator, the
// name, and the player's record.
#pragma once

#include <cstdint>

// A player's turn up to the end of the game setup. Called by the player loop.
void signIn();
// Sets the Timer to 500 and shows the title. Called by signIn.
void showWelcome();
// The instructions offer; seeds the generator from the waiting. Called by signIn.
void askInstructions();
// The existence check, the name lookup and a new record, as one step under
// the player-file lock (signInPlayer), on game.playerName, into
// game.currentRecord and game.recordNumber; a failure shown and the
// program ended. True for a returning player. Called by signIn.
bool signInRecord();
// Fills game.currentRecord as a new record for the name and writes it as
// record n; a failure shown and the program ended.
void createPlayerRecord(int16_t n);
// No offer made yet: no instructions asked for, no polls counted, as at
// load time. Called by the program's reset.
void resetSignIn();
// The player asked for instructions at the last offer.
extern bool wantsInstructions;
// Polls counted while the last instructions offer waited, 0..65530.
extern uint16_t seedCount;
