// The instruction menu and the manual reader.
#pragma once

// The menu of the manual's sections. Called by signIn and the pause menu.
void instructionMenu();
// Shows section key ('1'..'8') of the manual page by page. Returns 1, or 0
// when the manual file could not be opened, neither in the current directory
// nor in the installed data directory. Called by instructionMenu.
int showManualSection(unsigned char key);
// The notice: the terms of copying and how to support the work. Called by
// instructionMenu.
void showNotice();
