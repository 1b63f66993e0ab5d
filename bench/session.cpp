// The program in a pseudo-terminal for the benchmark: the tests' launcher
// hands out the process id, from which the kernel's statistics are read, and
// the rusage at the end.
#include "session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scratch.h"

namespace {

// Carries one Session from sessionStart, which makes the directory and launches the program in it,
// through pumping and waiting on its output, to sessionFinish, which ends it and clears both away.
// The /proc readers go by the process id, so they belong between those two calls. Their numbers
// are running totals, so the cost of a stretch is the difference of two readings.
constexpr int COLS = 80;
constexpr int BOARD_ROWS = 23;

// The value after "name: " in a /proc file of such lines, -1 when absent.
long long procField(const char* path, const char* name) {
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char line[256];
    long long value = -1;
    size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file)) {
        // The name must start the line and end at the colon, so "voluntary_ctxt_switches" does not
        // match the "nonvoluntary_ctxt_switches" line.
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') value = std::atoll(line + length + 1);
    }
    std::fclose(file);
    return value;
}

}  // namespace

bool sessionStart(Session& session, const std::string& binary, const std::vector<std::string>& args,
                  void (*prepare)(const std::string& dir)) {
    session.workDir = scratch::makeDir("keyhaunt-bench");
    if (session.workDir.empty()) return false;
    if (prepare != nullptr) prepare(session.workDir);
    PtyOptions how;
    how.binary = binary;
    how.args = args;
    how.workDir = session.workDir;
    how.keepOutput = true;
    // Taken before the launch, so that times measured from it include starting the process.
    session.startedAt = ptyMicros();
    session.pty = ptyLaunch(how);
    return true;
}

void sessionPumpFor(Session& session, long long micros) {
    long long end = ptyMicros() + micros;
    // The time left is worked out anew after each read, since a read may return before its time is
    // up.
    for (long long left = micros; left > 0; left = end - ptyMicros()) ptyReadSome(session.pty, left);
}

long long sessionWaitBytes(Session& session, const std::string& pattern, long long timeoutMicros, bool spin) {
    long long end = ptyMicros() + timeoutMicros;
    size_t searched = 0;
    for (;;) {
        const std::string& output = ptyOutput(session.pty);
        if (output.find(pattern, searched) != std::string::npos) return ptyLastOutputMicros(session.pty);
        // The pattern may arrive split over two reads, so its length less one byte is searched
        // again: with 10 bytes held and a pattern of 4, the next search starts at 7.
        if (output.size() >= pattern.size()) searched = output.size() - pattern.size() + 1;
        long long left = end - ptyMicros();
        if (left <= 0) return -1;
        ptyReadSome(session.pty, spin ? 0 : left);
    }
}

std::string sessionBlinkingCells(Session& session) {
    // Row by row: the cell at row 2, column 5 is character 2 * 80 + 5 = 165.
    std::string cells(BOARD_ROWS * COLS, '0');
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < COLS; ++col) {
            if (ptyBlinks(session.pty, row, col)) cells[row * COLS + col] = '1';
        }
    }
    return cells;
}

long long sessionCpuNanos(const Session& session) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(ptyPid(session.pty)));
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    long long nanos = -1;
    if (std::fscanf(file, "%lld", &nanos) != 1) nanos = -1;
    std::fclose(file);
    return nanos;
}

long long sessionWakeUps(const Session& session) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(ptyPid(session.pty)));
    return procField(path, "voluntary_ctxt_switches");
}

// The two counts come from separate readings of the file, and each is -1 on its own when its field
// cannot be read.
void sessionWrites(const Session& session, long long* bytes, long long* calls) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(ptyPid(session.pty)));
    *bytes = procField(path, "wchar");
    *calls = procField(path, "syscw");
}

long sessionFinish(Session& session) {
    long peak = -1;
    if (session.pty != nullptr) {
        ptySignal(session.pty, SIGTERM);
        // A program that outlasts the wait after SIGTERM gets SIGKILL, which it cannot catch or
        // ignore.
        if (ptyWaitExit(session.pty, 2000) == -1) {
            ptySignal(session.pty, SIGKILL);
            ptyWaitExit(session.pty, 2000);
        }
        // Read before ptyFinish gives up the run; without a positive figure the peak stays -1.
        if (ptyUsage(session.pty).ru_maxrss > 0) peak = ptyUsage(session.pty).ru_maxrss;
        ptyFinish(session.pty);
        session.pty = nullptr;
    }
    if (!session.workDir.empty() && !scratch::removeTree(session.workDir)) {
        std::fprintf(stderr, "keyhaunt_bench: could not remove %s\n", session.workDir.c_str());
    }
    return peak;
}
