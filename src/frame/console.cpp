// Placeholder until this unit is built.
#include "frame/console.h"
#include "frame/platform.h"
#include "game/gamestate.h"

void consoleOpen() {}
void consoleClose() { platformRestore(); }
void setCursor(int16_t, int16_t) {}
int pollKey() { return 0; }
void drainKeys() {}
int32_t readClock() { return 0; }
void pauseFor(int16_t) {}
void pauseBriefly(int) {}
int16_t findChar(const char*, unsigned char) { return -1; }
void writeText(const char*, ...) {}
void writeLine(const char*) {}
void writeChar(unsigned char) {}
void writeGlyph(unsigned char) {}
void readWord(char* buffer, int) { buffer[0] = 0; }
void decodeInput(const unsigned char*, int, long long) {}
void expireInput(long long) {}
int nextDecodedKey() { return -1; }
