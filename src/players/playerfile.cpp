// Placeholder until this unit is built.
#include "players/playerfile.h"

void encodeRecord(const PlayerRecord&, unsigned char*) {}
void decodeRecord(const unsigned char*, PlayerRecord&) {}
void lockPlayerFile() {}
void unlockPlayerFile() {}
int checkPlayerFile() { return 1; }
int findPlayer() { return 0; }
void writeNewPlayer(int16_t) {}
void storeBoard() {}
void updateScores(int, int32_t, int16_t) {}
void injectFileFault(FileOp, int) {}
