// The game loop of one signed-in player, the start of a game, and the poll
// that ghost work makes at its poll points.
#pragma once

// Runs games on the board in play until the player stops (S) or ends (E).
// Called by the player loop.
void playSession();
// From the objective test on: key steps and ghost steps until the objective
// is reached, then the results. Called by playSession at each pass.
void playPass();
// Resets the state for a new game on the board in the playfield and draws it.
// Called by playSession and by the replay menu's P and A.
void startGame();
// Up to two keyboard polls; a key found is echoed and handled. Called at
// poll points.
void pollForKey();
// A poll point: pollForKey when no key is held, else the held key handled.
// Called between the phases of a ghost step.
void pollPoint();
