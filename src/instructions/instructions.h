// The instruction menu and the manual reader.
#pragma once

// The menu of the manual's sections. Called by signIn and the pause menu.
void instructionMenu();
// Shows section key ('1'..'8') of the manual page by page. True, or false
// when the manual file could not be opened, neither in the current directory
// nor in an installed place. Called by instructionMenu.
bool showManualSection(unsigned char key);
// The notice: the terms of copying and how to support the work. Called by
// instructionMenu.
void showNotice();
