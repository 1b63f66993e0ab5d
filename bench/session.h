// The built program in a pseudo-terminal of 80 x 25 for the benchmark,
// started by the tests' launcher with its raw output kept for sequences the
// benchmark waits for; and what the kernel knows about the running program:
// processor time, bytes and write calls, and the peak memory at its end.
#pragma once

#include <string>
#include <vector>

#include "pty.h"

struct Session {
    PtyRun* pty = nullptr;
    long long startedAt = 0;  // ptyMicros when the program was started
    std::string workDir;
};

// Starts the program in a fresh temporary directory: this build's, or the
// one at binary with the arguments given, which may name files that
// prepare() makes in that directory first.
bool sessionStart(Session& session, const std::string& binary = "", const std::vector<std::string>& args = {},
                  void (*prepare)(const std::string& dir) = nullptr);
// Reads for the given time.
void sessionPumpFor(Session& session, long long micros);
// Reads until the raw bytes since the last ptyClearOutput hold pattern;
// returns the arrival time of the bytes that completed it, or -1 after
// timeoutMicros. With spin, the master is polled without sleeping, so that
// the benchmark's own wake-up is not part of the time.
long long sessionWaitBytes(Session& session, const std::string& pattern, long long timeoutMicros, bool spin);

// The cells of the board rows (0..22) that blink, as a string of 0 and 1.
std::string sessionBlinkingCells(Session& session);

// Processor time the program has used, in nanoseconds (scheduler statistics),
// and the times it has gone to sleep of its own accord (its voluntary
// context switches), each a wake-up to come. -1 when unknown.
long long sessionCpuNanos(const Session& session);
long long sessionWakeUps(const Session& session);
// Bytes the program has written and its write calls, from the kernel's
// input/output accounting.
void sessionWrites(const Session& session, long long* bytes, long long* calls);

// Ends the program (SIGTERM) and returns its peak resident memory in KiB,
// from its rusage; removes the working directory.
long sessionFinish(Session& session);
