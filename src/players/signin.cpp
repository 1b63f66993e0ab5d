// Placeholder until this unit is built.
#include "players/signin.h"

int16_t wantsInstructions = 0;
void signIn() {}
void showWelcome() {}
void askInstructions() {}
void createPlayerRecord(int16_t) {}
