// The paced keyboard poll on the real console and the real terminal code,
// over a pseudo-terminal that this program types at: empty polls a second,
// the processor time of a waiting prompt and of idle play, and how soon a
// typed key (and a lone Escape) comes out of pollKey. One figure a line,
// each with its target.
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "frame/console.h"
#include "frame/platform.h"
#include "pty.h"

namespace {

constexpr long long MEASURE_MICROS = 5000000;
constexpr long long WARM_UP_MICROS = 500000;
constexpr int KEY_SAMPLES = 300;
constexpr int ESCAPE_SAMPLES = 60;
constexpr int GHOST_DELAY = 32500;  // empty polls between ghost steps at the default Timer

int reportFd = -1;  // the benchmark's own standard output
int master = -1;
std::atomic<bool> typing{false};
std::atomic<long long> sentAt{0};
std::atomic<int> sent{0};

long long threadCpuMicros() {
    struct rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Reads what the console shows, so that its writes never block.
void drainScreen(std::atomic<bool>* stop) {
    char buffer[4096];
    while (!stop->load()) {
        struct pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 50) > 0 && read(master, buffer, sizeof buffer) <= 0) return;
    }
}

// Types one key (or a lone Escape) at a time, at random moments, noting when.
void typist(char key, int count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(2000, 30000);
    for (int i = 0; i < count; ++i) {
        usleep(gap(random));
        while (sent.load() != i) usleep(100);  // the last key has been taken
        sentAt.store(platformMicros());
        ssize_t ignored = write(master, &key, 1);
        (void)ignored;
        sent.store(i + 1);
    }
}

// A ghost step's drawing: six ghosts erased and drawn again.
void ghostStep(int phase) {
    for (int ghost = 0; ghost < 6; ++ghost) {
        setCursor(static_cast<int16_t>(3 + ghost), static_cast<int16_t>(10 + phase));
        writeChar('a');
        setCursor(static_cast<int16_t>(3 + ghost), static_cast<int16_t>(11 + phase));
        writeText(BLINK_ON);
        writeChar('b');
        writeText(ATTR_OFF);
    }
    setCursor(0, 0);
}

void printFigure(const char* what, double value, const char* unit, const char* target) {
    dprintf(reportFd, "%-40s %12.3f %-8s target: %s\n", what, value, unit, target);
}

void warmUp() {
    long long end = platformMicros() + WARM_UP_MICROS;
    while (platformMicros() < end) pollKey();
}

void idleFigures(bool play) {
    warmUp();
    long long polls = 0, idlePolls = 0;
    int phase = 0;
    long long cpuStart = threadCpuMicros();
    long long start = platformMicros();
    long long end = start + MEASURE_MICROS;
    while (platformMicros() < end) {
        for (int i = 0; i < 1000; ++i) {
            pollKey();
            ++polls;
            if (play && ++idlePolls > GHOST_DELAY) {
                idlePolls = 0;
                ghostStep(phase ^= 1);
            }
        }
    }
    double seconds = (platformMicros() - start) / 1e6;
    double cpu = (threadCpuMicros() - cpuStart) / 1e6 / seconds * 100;
    if (play) {
        printFigure("idle play: CPU of one core", cpu, "%", "<= 0.5 %");
    } else {
        printFigure("empty polls per second", polls / seconds, "/s",
                    "1 / POLL_SLICE_MICROS = 100000 (the pace the ghost clock assumes)");
        printFigure("waiting prompt: CPU of one core", cpu, "%", "<= 0.2 %");
    }
}

void latencyFigures(char key, int count, const char* name, const char* target) {
    sent.store(0);
    std::thread thread(typist, key, count);
    std::vector<long long> latencies;
    while (static_cast<int>(latencies.size()) < count) {
        int got = pollKey();
        if (got == 0) continue;
        latencies.push_back(platformMicros() - sentAt.load());
        sent.store(static_cast<int>(latencies.size()));  // lets the typist go on
    }
    thread.join();
    std::sort(latencies.begin(), latencies.end());
    char label[64];
    std::snprintf(label, sizeof label, "%s latency, median", name);
    printFigure(label, latencies[latencies.size() / 2] / 1000.0, "ms", target);
    std::snprintf(label, sizeof label, "%s latency, p99", name);
    printFigure(label, latencies[latencies.size() * 99 / 100] / 1000.0, "ms", target);
}

}  // namespace

int main() {
    int slave = -1;
    if (ptyOpenPair(&master, &slave) < 0) {
        std::perror("keyhaunt_bench: no pseudo-terminal");
        return 1;
    }
    struct winsize size = {25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    reportFd = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    std::atomic<bool> stop{false};
    std::thread drain(drainScreen, &stop);
    platformOpen();
    consoleOpen();
    dprintf(reportFd, "poll batch: %d polls of %lld us, one wait of %lld ms\n", platformPollBatch(), POLL_SLICE_MICROS,
            platformPollBatch() * POLL_SLICE_MICROS / 1000);
    idleFigures(false);
    idleFigures(true);
    latencyFigures('k', KEY_SAMPLES, "key", "a key ends the wait at once: well under 1 ms");
    latencyFigures('\x1b', ESCAPE_SAMPLES, "lone Escape", "<= 50 ms");
    consoleClose();
    stop.store(true);
    drain.join();
    return 0;
}
