// Placeholder until this unit is built.
#include "frame/platform.h"

#include "frame/main.h"
#include <cstdlib>
void platformOpen() {}
int platformPollBatch() { return 1; }
void platformWrite(const char*, int) {}
int platformRead(unsigned char*, int, long long) { return 0; }
int platformReadLine(char*, int) { return -1; }
unsigned char platformEraseChar() { return 127; }
int platformUtf8() { return 1; }
long long platformMicros() { return 0; }
long long platformMicrosSinceMidnight() { return 0; }
void platformSleep(long long) {}
void platformGuardBreaks() {}
void platformReleaseBreaks() {}
void platformRestore() {}
void platformExit(int status) { std::exit(status); }
int platformDataPath(const char*, char*, int) { return 0; }
int main() { platformOpen(); runProgram(); platformRestore(); return 0; }
