// Placeholder scripted terminal until the real one is built.
#include "fakeconsole.h"
#include "frame/platform.h"

void platformOpen() {}
int platformPollBatch() { return 1; }
void platformWrite(const char*, int) {}
int platformRead(unsigned char*, int, long long) { throw ScriptEnded{}; }
int platformReadLine(char*, int) { throw ScriptEnded{}; }
unsigned char platformEraseChar() { return 127; }
int platformUtf8() { return 1; }
long long platformMicros() { return 0; }
long long platformMicrosSinceMidnight() { return 0; }
void platformSleep(long long) {}
void platformGuardBreaks() {}
void platformReleaseBreaks() {}
void platformRestore() {}
void platformExit(int status) { throw ProgramExited{status}; }
int platformDataPath(const char*, char*, int) { return 0; }
