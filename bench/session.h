// The built program in a pseudo-terminal of 80 x 25, driven by typing, its
// output read from the master as it arrives: into a terminal model for what
// the screen shows, and as raw bytes for sequences the benchmark waits for.
// Also what the kernel knows about the running program: processor time,
// bytes and write calls, and the peak memory at its end.
#pragma once

#include <sys/types.h>

#include <string>

struct VTerm;
struct VTermScreen;

struct Session {
    pid_t pid = -1;
    int master = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::string carry;         // raw bytes since the last clearCarry, for sequences cut between reads
    long long startedAt = 0;   // benchMicros when the program was started
    long long lastChunkAt = 0; // benchMicros when the last bytes came
    std::string workDir;
};

// Monotonic microseconds.
long long benchMicros();

// Starts the program in a fresh temporary directory.
bool sessionStart(Session& session);
// Reads what comes within timeoutMicros (at most one read); returns the bytes
// read, 0 when none came. Their arrival time is in lastChunkAt.
int sessionPump(Session& session, long long timeoutMicros);
// Reads for the given time.
void sessionPumpFor(Session& session, long long micros);
// Reads until the screen shows text; false after timeoutMillis.
bool sessionWaitText(Session& session, const char* text, int timeoutMillis = 10000);
// Forgets the raw bytes read so far.
void sessionClearCarry(Session& session);
// Reads until the raw bytes since the last clearCarry hold pattern; returns
// the arrival time of the bytes that completed it, or -1 after timeoutMicros.
// With spin, the master is polled without sleeping, so that the benchmark's
// own wake-up is not part of the time.
long long sessionWaitBytes(Session& session, const std::string& pattern, long long timeoutMicros, bool spin);
// Types bytes at the terminal; returns benchMicros just before the write.
long long sessionType(Session& session, const std::string& bytes);

// The cells of the board rows (0..22) that blink, as a string of 0 and 1.
std::string sessionBlinkingCells(Session& session);
// The screen row as ASCII (other glyphs as '?').
std::string sessionRow(Session& session, int row);

// Processor time the program has used, in nanoseconds (scheduler statistics).
long long sessionCpuNanos(const Session& session);
// Bytes the program has written and its write calls, from the kernel's
// input/output accounting.
void sessionWrites(const Session& session, long long* bytes, long long* calls);

// Ends the program (SIGTERM) and returns its peak resident memory in KiB,
// from wait4; removes the working directory.
long sessionFinish(Session& session);
