// The player file's lock as the player sees it: a wait for another program
// that holds it says so on the last row of the screen, and a lock that
// could not be had at all is told once.
#pragma once

// The lock the accesses that follow take within, so that a wait for it is
// seen: when it is not had within a second, the last row says "Waiting for
// another Keyhaunt using Names in this directory..." until it is had, then
// the row is put back. No key is read meanwhile: what is typed stays typed
// for the screen that follows. Called around the accesses of sign-in, the
// board store and the end of a game.
void holdPlayerFile();
// Lets go of the hold. The first time in a run that the accesses went on
// with no part of the lock at all, the last row says "Names is not locked:
// another player's game may be lost" and stays a moment, so that it can be
// read before the game goes on.
void releasePlayerFile();
// The same hold for the reports, which run without the screen: the wait is
// told on standard error. Let go with unlockPlayerFile.
void holdPlayerFileForReport();
// Forgets that the missing lock was told. Called by the program's reset.
void resetLockWait();
