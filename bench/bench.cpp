// The benchmark of the real program in a pseudo-terminal, driven by typing as
// a player would: the ghosts' pace at three Timer settings, the processor
// time of idle play and of a waiting prompt, how soon a typed key is echoed
// and a lone Escape is known, the bytes and write calls of a full drawing and
// of a ghost step, the time to the first screen and the peak memory. One
// figure a line, each with its target. With --busy, as many busy processes
// as there are cores run beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/platform.h"
#include "game/gamestate.h"
#include "game/typing.h"
#include "pty.h"
#include "session.h"

namespace {

constexpr int TICK_SCALE_POLLS = 32000;          // the ghost delay's first term for a drawing under one tick
constexpr int VISIBLE_MOVES = 16;                // visible ghost moves timed at each Timer setting
constexpr long long MOVE_QUIET_MICROS = 150000;  // changes closer than this belong to one move
constexpr long long SETTLE_MICROS = 100000;
constexpr long long PROMPT_CPU_MICROS = 5000000;
constexpr int KEY_SAMPLES = 400;
constexpr int ESCAPE_SAMPLES = 40;
constexpr int REDRAWS = 4;
constexpr long long ECHO_TIMEOUT_MICROS = 1000000;
constexpr int NOTED_KEYS = 2000000;
const char ECHO_AT[] = "\x1b[24;39H";    // the echo cell, row 23, column 38
const char STATUS_AT[] = "\x1b[24;30H";  // the indicator that a miss redraws
const char CLEAR_AT[] = "\x1b[2J\x1b[H";

std::vector<pid_t> load;

void figure(const char* what, const char* value, const char* target) {
    std::printf("%-46s %-22s (target %s)\n", what, value, target);
    std::fflush(stdout);
}

void figureNumber(const char* what, double value, const char* unit, const char* target) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %s", value, unit);
    figure(what, text, target);
}

void startLoad() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) asm volatile("" ::: "memory");  // spins without being optimised away
        }
        if (pid > 0) load.push_back(pid);
    }
    std::printf("background load: %ld busy processes\n", cores);
}

void stopLoad() {
    for (pid_t pid : load) kill(pid, SIGKILL);
    for (pid_t pid : load) waitpid(pid, nullptr, 0);
    load.clear();
}

// Takes the steps; false, with the step that failed reported, when one's
// text does not come.
bool say(Session& session, const std::vector<PtyStep>& steps) {
    std::string failure = ptyDialogue(session.pty, steps, 10000);
    if (failure.empty()) return true;
    std::fprintf(stderr, "keyhaunt_bench: %s\n", failure.c_str());
    return false;
}

// Processor time of one process over a stretch, as a share of one core.
double cpuShare(long long nanos, long long micros) {
    return static_cast<double>(nanos) / 10.0 / static_cast<double>(micros);
}

// Signs a player in, makes a board of set A without storing it, a large
// objective, Tab as the control character, and starts the game.
bool reachPlay(Session& session) {
    if (!say(session, {
                          {"n", "What is your name ?"},
                          {"Bench\r", "Is that correct ?  [ Y or N ] :"},
                          {"y", "BOARD CHOICES"},
                          {"A", "A  OK"},
                          {"\r", "Would you like me to save the new Board ?"},
                          {"n", "How many points would you like to try to get ?"},
                          {"999999\r", "Is that correct ? [ Y or N ] :"},
                          {"y", "Please enter a Control character."},
                          {"\t", "Press any letter to start the Game."},
                      })) {
        return false;
    }
    ptyClearOutput(session.pty);
    return say(session, {{"g", "WARNING"}});
}

// Reads until the ghosts have visibly moved; returns when the move's first
// bytes came.
long long nextVisibleMove(Session& session, std::string& shown, long long timeoutMicros) {
    long long end = ptyMicros() + timeoutMicros;
    long long movedAt = -1;
    while (ptyMicros() < end) {
        long long left = movedAt >= 0 ? movedAt + MOVE_QUIET_MICROS - ptyMicros() : end - ptyMicros();
        if (left <= 0) break;
        if (ptyReadSome(session.pty, left) == 0) continue;
        std::string now = sessionBlinkingCells(session);
        if (now != shown && movedAt < 0) movedAt = ptyLastOutputMicros(session.pty);
        shown = now;
    }
    return movedAt;
}

struct Pace {
    double stepMean;                     // seconds between ghost steps
    double moveSpread;                   // largest departure of one visible move from their mean, in %
    double moveDeviation;                // standard deviation of the visible moves, in %
    double cpu;                          // share of one core while the ghosts moved
    double bytesPerStep, writesPerStep;  // per visible move (a plan step writes nothing)
    int moves;
};

Pace timePace(Session& session) {
    Pace pace = {};
    std::string shown = sessionBlinkingCells(session);
    long long last = nextVisibleMove(session, shown, 3000000);
    long long cpuStart = sessionCpuNanos(session), bytesStart = 0, callsStart = 0;
    sessionWrites(session, &bytesStart, &callsStart);
    long long timedFrom = ptyMicros();
    std::vector<double> moves;
    while (last >= 0 && static_cast<int>(moves.size()) < VISIBLE_MOVES) {
        long long at = nextVisibleMove(session, shown, 3000000);
        if (at < 0) break;
        moves.push_back(static_cast<double>(at - last) / 1e6);
        last = at;
    }
    long long cpuEnd = sessionCpuNanos(session), bytesEnd = 0, callsEnd = 0;
    sessionWrites(session, &bytesEnd, &callsEnd);
    long long timed = ptyMicros() - timedFrom;
    pace.moves = static_cast<int>(moves.size());
    if (moves.empty()) return pace;
    double sum = 0;
    for (double move : moves) sum += move;
    double count = static_cast<double>(moves.size());
    double mean = sum / count;
    double squares = 0, worst = 0;
    for (double move : moves) {
        squares += (move - mean) * (move - mean);
        worst = std::max(worst, std::fabs(move - mean));
    }
    pace.stepMean = mean / 2;
    pace.moveSpread = worst / mean * 100;
    pace.moveDeviation = std::sqrt(squares / count) / mean * 100;
    pace.cpu = cpuShare(cpuEnd - cpuStart, timed);
    pace.bytesPerStep = static_cast<double>(bytesEnd - bytesStart) / count;
    pace.writesPerStep = static_cast<double>(callsEnd - callsStart) / count;
    return pace;
}

void reportPace(const Pace& pace, int timer) {
    double nominal = (TICK_SCALE_POLLS + timer + 1) * POLL_SLICE_MICROS / 1e6;
    char what[64], value[96], target[128];
    std::snprintf(what, sizeof what, "ghost step at Timer %d", timer);
    std::snprintf(value, sizeof value, "%.4f s", pace.stepMean);
    std::snprintf(target, sizeof target, "0.25..0.4 s at Timer 500; within 5 %% of %.4f s: off by %+.1f %%", nominal,
                  (pace.stepMean - nominal) / nominal * 100);
    figure(what, value, target);
    std::snprintf(what, sizeof what, "  spread of %d visible moves", pace.moves);
    std::snprintf(value, sizeof value, "sd %.1f %%, worst %.1f %%", pace.moveDeviation, pace.moveSpread);
    figure(what, value, "none; evener with shorter waits, off by one wait at most");
}

// Sets the Timer through the pause menu and waits for the board again.
bool setTimer(Session& session, int timer) {
    return say(
        session,
        {{"\t", "P resume Play"}, {"S", "enter a number 0 to 10000"}, {std::to_string(timer) + "\r", "WARNING"}});
}

// Leaves play for the pause menu and resumes it, several times; the fewest
// bytes and calls of the redraw are those without a ghost step in them.
void measureRedraw(Session& session) {
    long long fewestBytes = -1, fewestCalls = -1, boardBytes = -1;
    for (int i = 0; i < REDRAWS; ++i) {
        if (!say(session, {{"\t", "P resume Play"}})) return;
        sessionPumpFor(session, SETTLE_MICROS);
        long long bytes0 = 0, calls0 = 0, bytes1 = 0, calls1 = 0;
        sessionWrites(session, &bytes0, &calls0);
        ptyClearOutput(session.pty);
        ptyType(session.pty, "P");
        sessionPumpFor(session, SETTLE_MICROS);
        sessionWrites(session, &bytes1, &calls1);
        if (fewestBytes < 0 || bytes1 - bytes0 < fewestBytes) {
            fewestBytes = bytes1 - bytes0;
            fewestCalls = calls1 - calls0;
        }
        // The board itself: from the clearing to the first cursor move after it.
        const std::string& output = ptyOutput(session.pty);
        size_t clear = output.find(CLEAR_AT);
        size_t next = clear == std::string::npos ? clear : output.find("\x1b[", clear + std::strlen(CLEAR_AT));
        if (next != std::string::npos) boardBytes = static_cast<long long>(next - clear);
    }
    char value[64];
    std::snprintf(value, sizeof value, "%lld bytes, 1 write", boardBytes);
    figure("drawPlayfield (clear and 1840 cells)", value, "one write; read off the pty");
    std::snprintf(value, sizeof value, "%lld bytes, %lld writes", fewestBytes, fewestCalls);
    figure("redraw after the pause menu", value, "kernel's write accounting, /proc/<pid>/io");
}

struct Latencies {
    std::vector<long long> samples;
    int lost = 0;
};

// Types keys at random moments; each sample ends when the pattern for that
// key has come out of the pty.
Latencies measureKeys(Session& session, int samples, bool escape) {
    Latencies result;
    std::mt19937 random(7);
    std::uniform_int_distribution<long long> gap(escape ? 60000 : 3000, escape ? 120000 : 25000);
    for (int i = 0; i < samples; ++i) {
        sessionPumpFor(session, gap(random));
        ptyClearOutput(session.pty);
        char key = escape ? '\x1b' : (i % 2 ? 'x' : 'z');  // misses on a board of set A
        std::string pattern = escape ? std::string(STATUS_AT) : std::string(ECHO_AT) + key;
        long long typed = ptyMicros();
        ptyType(session.pty, std::string(1, key));
        long long shown = sessionWaitBytes(session, pattern, ECHO_TIMEOUT_MICROS, true);
        if (shown < 0) {
            result.lost++;
            continue;
        }
        result.samples.push_back(shown - typed);
    }
    std::sort(result.samples.begin(), result.samples.end());
    return result;
}

double percentile(const std::vector<long long>& sorted, int percent) {
    if (sorted.empty()) return -1;
    size_t at = std::min(sorted.size() - 1, sorted.size() * percent / 100);
    return static_cast<double>(sorted[at]) / 1000.0;
}

void reportLatencies(const Latencies& keys, const Latencies& escapes) {
    char what[80];
    std::snprintf(what, sizeof what, "key to echo, median (%zu keys, %d lost)", keys.samples.size(), keys.lost);
    figureNumber(what, percentile(keys.samples, 50), "ms", "<= 0.5 ms");
    figureNumber("key to echo, p99", percentile(keys.samples, 99), "ms", "<= 2 ms");
    std::snprintf(what, sizeof what, "lone Escape known, median (%zu, %d lost)", escapes.samples.size(), escapes.lost);
    figureNumber(what, percentile(escapes.samples, 50), "ms", "<= 50 ms");
    figureNumber("lone Escape known, worst",
                 escapes.samples.empty() ? -1 : static_cast<double>(escapes.samples.back()) / 1000.0, "ms", "<= 50 ms");
}

// What play adds to each key for the typing report: the noting itself, here
// in this process on the real clock, as hits, misses and keys on the
// player's own cell in turn over every character. Nanoseconds a key.
double notingNanos() {
    startNotingKeys();
    const KeyOutcome outcomes[] = {KEY_HIT, KEY_MISS, KEY_HIT, KEY_OWN_CELL};
    long long from = ptyMicros();
    for (int i = 0; i < NOTED_KEYS; ++i) noteKey(static_cast<unsigned char>(32 + i % 95), outcomes[i % 4]);
    long long took = ptyMicros() - from;
    if (game.typing.keys != NOTED_KEYS) std::fprintf(stderr, "keyhaunt_bench: keys went unnoted\n");
    return static_cast<double>(took) * 1000.0 / NOTED_KEYS;
}

// A trivial program that waits on its terminal as the console does and
// writes each byte straight back.
void echoBytes() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (char byte = 0;;) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        struct timespec wait = {0, platformPollBatch() * POLL_SLICE_MICROS * 1000};
        if (ppoll(&fd, 1, &wait, nullptr) > 0 && read(STDIN_FILENO, &byte, 1) == 1 &&
            write(STDIN_FILENO, &byte, 1) != 1) {
            _exit(1);
        }
    }
}

// The floor under the echo time: that program on a raw pseudo-terminal.
std::vector<long long> barePtyRoundTrips(int samples) {
    std::vector<long long> result;
    PtyOptions how;
    how.body = echoBytes;
    PtyChild echoer;
    if (!ptySpawn(how, &echoer)) return result;
    struct termios modes;
    tcgetattr(echoer.slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(echoer.slave, TCSANOW, &modes);  // before the first byte is typed
    close(echoer.slave);
    int master = echoer.master;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(3000, 25000);
    for (int i = 0; i < samples; ++i) {
        usleep(gap(random));
        char byte = 'x';
        long long typed = ptyMicros();
        if (write(master, &byte, 1) != 1) break;
        while (read(master, &byte, 1) != 1 && ptyMicros() - typed < ECHO_TIMEOUT_MICROS) {}
        result.push_back(ptyMicros() - typed);
    }
    kill(echoer.pid, SIGKILL);
    waitpid(echoer.pid, nullptr, 0);
    close(master);
    std::sort(result.begin(), result.end());
    return result;
}

int run() {
    std::printf("poll batch %d x %lld us: waits of %lld ms\n", platformPollBatch(), POLL_SLICE_MICROS,
                platformPollBatch() * POLL_SLICE_MICROS / 1000);
    Session session;
    if (!sessionStart(session)) {
        std::perror("keyhaunt_bench: cannot start the program");
        return 1;
    }
    if (!say(session, {{"", "Would you like instructions ?"}})) return sessionFinish(session), 1;
    figureNumber("start to the first screen",
                 static_cast<double>(ptyLastOutputMicros(session.pty) - session.startedAt) / 1000.0, "ms",
                 "none set; shown for comparison");
    sessionPumpFor(session, SETTLE_MICROS);
    long long cpu0 = sessionCpuNanos(session), from = ptyMicros();
    sessionPumpFor(session, PROMPT_CPU_MICROS);
    figureNumber("waiting prompt: CPU of one core", cpuShare(sessionCpuNanos(session) - cpu0, ptyMicros() - from), "%",
                 "<= 0.2 %");
    if (!reachPlay(session)) return sessionFinish(session), 1;
    Pace pace500 = timePace(session);
    figureNumber("idle play: CPU of one core", pace500.cpu, "%", "<= 0.5 %");
    char value[64];
    std::snprintf(value, sizeof value, "%.0f bytes, %.1f writes", pace500.bytesPerStep, pace500.writesPerStep);
    figure("one ghost show step", value, "kernel's write accounting; plan steps write nothing");
    reportPace(pace500, 500);
    for (int timer : {0, 10000}) {
        if (!setTimer(session, timer)) return sessionFinish(session), 1;
        reportPace(timePace(session), timer);
    }
    measureRedraw(session);
    Latencies keys = measureKeys(session, KEY_SAMPLES, false);
    Latencies escapes = measureKeys(session, ESCAPE_SAMPLES, true);
    reportLatencies(keys, escapes);
    std::vector<long long> floor = barePtyRoundTrips(KEY_SAMPLES);
    char floorText[64];
    std::snprintf(floorText, sizeof floorText, "%.3f / %.3f ms", percentile(floor, 50), percentile(floor, 99));
    figure("  bare pty round trip, median / p99", floorText, "none; the machine's floor under the echo time");
    double noting = notingNanos();
    std::snprintf(floorText, sizeof floorText, "%.1f ns (%.3f %% pty)", noting,
                  floor.empty() ? -1.0 : noting / 1e4 / percentile(floor, 50));
    figure("  noting a key for the report (in process)", floorText, "none beside the echo; a clock reading a key");
    long peak = sessionFinish(session);
    figureNumber("peak memory (ru_maxrss)", static_cast<double>(peak) / 1024.0, "MiB",
                 "none set; shown for comparison");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool busy = argc > 1 && std::strcmp(argv[1], "--busy") == 0;
    if (argc > 1 && !busy) {
        std::fprintf(stderr, "usage: keyhaunt_bench [--busy]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    if (busy) startLoad();
    int status = run();
    stopLoad();
    return status;
}
