// Board choice: the BOARD CHOICES screen and the character sets A..K.
#pragma once

// The eleven key groups, A..K.
extern const char KEY_GROUPS[11][15];
// The BOARD CHOICES screen, the character set, then makeBoard (which ends
// with the game setup). Called by signIn and the replay menu's A.
void chooseBoard();
// The standard set of groups A..letter, in code order. Called by chooseBoard.
void buildCharset(unsigned char letter);
// Lets the player add characters until Return. Called by chooseBoard.
void addCharacters();
