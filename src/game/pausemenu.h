// The pause menu, opened by the control character during play.
#pragma once

// Called by handleKey when the key is the control character. Returns after
// S, R, I and P; after E it leaves through PlayRestart.
void pauseMenu();
// The Timer answer as a number: optional sign, then leading digits; a long
// run of digits stays far outside the Timer's range instead of wrapping.
// Called by pauseMenu.
long long timerValue(const char* word);
