// The benchmark of the real program in a pseudo-terminal, driven by typing as
// a player would, each figure beside the floors of the same run (the bare
// pseudo-terminal round trip, a bare wake-up once a visible move): the
// wake-ups and processor time of a waiting prompt and of idle play, the
// latter beside gtypist's waiting drill at the same time when gtypist is
// installed, the ghosts' pace at three Timer settings against the polls the
// ghost clock counts, how soon a typed key is answered at a prompt and in
// play and a lone Escape is known, how a drawing quicker than a millisecond
// is measured, the bytes of a full board and of a visible ghost move (in
// play, and made and sent in process with its processor time), the time to
// the first screen and the peak memory. One figure a line, each with its
// target. With --busy, as many spinning processes as there are cores run
// beside it; with --before PROGRAM, that program's idle play, moves, keys in
// play and redraw are measured in the same run beside this build's.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "boards/boardchoice.h"
#include "boards/boardgen.h"
#include "frame/console.h"
#include "frame/platform.h"
#include "frame/random.h"
#include "game/gameloop.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/typing.h"
#include "pty.h"
#include "readers.h"
#include "scratch.h"
#include "session.h"

namespace {

constexpr int QUICK_DRAWING_POLLS = 32000;       // the ghost delay of a drawing under a tick at the sign-in Timer
constexpr int BURST_EMPTY = 49;                  // empty polls between two clock tests
constexpr int PLAN_STEP_POLLS = 2;               // a plan step's poll point
constexpr int SHOW_STEP_POLLS = 8;               // a show step's four poll points
constexpr int VISIBLE_MOVES = 16;                // visible ghost moves timed at Timers 0 and 500
constexpr int SLOW_VISIBLE_MOVES = 3;            // and at 10000, 8.7 s apart
constexpr long long MOVE_QUIET_MICROS = 150000;  // changes closer than this belong to one move
constexpr long long SETTLE_MICROS = 500000;
constexpr long long PROMPT_MICROS = 10000000;  // a prompt's wait timed for its processor time
constexpr int KEY_SAMPLES = 2000;
constexpr int ESCAPE_SAMPLES = 40;
constexpr int REDRAWS = 4;
constexpr int DRAWINGS = 10000;  // drawings quicker than a millisecond to be measured
constexpr int DRAWINGS_MOST = 4 * DRAWINGS;
constexpr long long QUICK_MICROS = 1000;
constexpr long long ECHO_TIMEOUT_MICROS = 1000000;
constexpr int NOTED_KEYS = 2000000;
constexpr long long SIDE_BY_SIDE_MICROS = 10240000;  // sixteen visible moves at Timer 500
constexpr long long PUMP_MICROS = 5000;              // each program's output read in turn, this long at most
constexpr double IDLE_CPU_TARGET = 0.02;             // % of a core
constexpr double IDLE_WAKE_UPS_TARGET = 1.6;         // a second
constexpr double MOVE_BYTES_TARGET = 100;
constexpr long long BOARD_BYTES_TARGET = 3500;
constexpr uint16_t BOARD_SEED = 2026;  // the board of set A the drawing child makes
constexpr int TIMED_MOVES = 2000;      // ghost moves over it, made and sent in process
// gtypist's drill, alone in a script of its own: it shows the text and waits
// for the first key, its cursor flashing.
const char DRILL_FILE[] = "drill.typ";
const char DRILL_TEXT[] = "asdf jkl; asdf jkl; fdsa ;lkj";
const char CLEAR_AT[] = "\x1b[2J\x1b[H";
const char MENU_PROMPT[] = "[ select 1 to 9   or  E  to Exit ] : ";  // the instruction menu
const char NOTICE_END[] = "[ Any Key to continue]";                  // its notice, 9

std::vector<pid_t> load;
std::string beforeProgram;  // --before
// Whether the reader polls the pty without sleeping while it waits for an
// answer. On an idle machine that keeps its own wake-up out of the time; on
// a busy one it would make the reader a spinning program that waits for its
// turn behind the load, so there it sleeps, with the program's short slice.
bool spinReads = true;

void figure(const char* what, const char* value, const char* target) {
    std::printf("%-46s %-22s (target %s)\n", what, value, target);
    std::fflush(stdout);
}

void figureNumber(const char* what, double value, const char* unit, const char* target) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %s", value, unit);
    figure(what, text, target);
}

// One spinning process on each core, held there, so that every process
// measured meets the same load wherever the scheduler puts it.
void startLoad() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < cores; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t core;
            CPU_ZERO(&core);
            CPU_SET(static_cast<int>(i), &core);
            sched_setaffinity(0, sizeof core, &core);
            for (;;) asm volatile("" ::: "memory");  // spins without being optimised away
        }
        if (pid > 0) load.push_back(pid);
    }
    std::printf("background load: %ld busy processes, one held on each core; the reader sleeps on the pty\n", cores);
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

// From the name prompt: signs a player in, makes a board of set A without
// storing it, a large objective, Tab as the control character, and starts
// the game.
bool reachPlay(Session& session) {
    if (!say(session, {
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

// Processor time and wake-ups of the program over a stretch of reading.
struct Usage {
    double cpu;      // % of one core
    double wakeUps;  // a second
};

Usage usageOver(Session& session, long long micros) {
    long long cpu0 = sessionCpuNanos(session), wakeUps0 = sessionWakeUps(session), from = ptyMicros();
    sessionPumpFor(session, micros);
    long long took = ptyMicros() - from;
    return Usage{cpuShare(sessionCpuNanos(session) - cpu0, took),
                 static_cast<double>(sessionWakeUps(session) - wakeUps0) * 1e6 / static_cast<double>(took)};
}

// The program of that name in a folder of PATH; "" when none.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= folders.size();) {
        size_t end = folders.find(':', from);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(from, end - from) + "/" + name;
        if (end > from && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    return "";
}

void writeDrill(const std::string& dir) {
    FILE* file = std::fopen((dir + "/" + DRILL_FILE).c_str(), "w");
    if (file == nullptr) return;
    std::fprintf(file, "D:%s\n", DRILL_TEXT);
    std::fclose(file);
}

// gtypist at its drill, waiting for the first key; false when it is not
// installed or did not show it.
bool startDrill(Session& drill) {
    std::string gtypist = findProgram("gtypist");
    if (gtypist.empty()) return false;
    if (!sessionStart(drill, gtypist, {DRILL_FILE}, writeDrill)) return false;
    if (ptyWaitFor(drill.pty, DRILL_TEXT, 10000)) return true;
    std::fprintf(stderr, "keyhaunt_bench: gtypist did not show its drill\n");
    sessionFinish(drill);
    return false;
}

// One program watched over a stretch: processor time, wake-ups and bytes
// and write calls at its start.
struct Watched {
    const char* name;
    Session* session;
    long long cpu, wakeUps, bytes, calls;
};

struct IdleFigures {
    double cpu;      // % of one core
    double wakeUps;  // a second
    double microsAWakeUp;
    double bytesAWrite;  // in idle play, each write a visible move
};

// Reads every program's output in turn over the same stretch, so that none
// waits on a full terminal, each keeping its own pace; their figures over
// it.
std::vector<IdleFigures> idleSideBySide(std::vector<Watched>& watched, long long micros) {
    for (Watched& w : watched) {
        w.cpu = sessionCpuNanos(*w.session);
        w.wakeUps = sessionWakeUps(*w.session);
        sessionWrites(*w.session, &w.bytes, &w.calls);
    }
    long long from = ptyMicros(), end = from + micros;
    while (ptyMicros() < end) {
        for (Watched& w : watched) ptyReadSome(w.session->pty, PUMP_MICROS);
    }
    double took = static_cast<double>(ptyMicros() - from);
    std::vector<IdleFigures> figures;
    for (Watched& w : watched) {
        long long bytes = 0, calls = 0;
        sessionWrites(*w.session, &bytes, &calls);
        double nanos = static_cast<double>(sessionCpuNanos(*w.session) - w.cpu);
        double wakeUps = static_cast<double>(sessionWakeUps(*w.session) - w.wakeUps);
        double writes = static_cast<double>(calls - w.calls);
        figures.push_back(IdleFigures{nanos / 10.0 / took, wakeUps * 1e6 / took, nanos / 1000.0 / wakeUps,
                                      static_cast<double>(bytes - w.bytes) / writes});
    }
    return figures;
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

// The ghost delay of a drawing quicker than a tick.
long long ghostDelayAt(int timer) { return QUICK_DRAWING_POLLS * (timer + 250LL) / 750; }

// The empty polls the ghost clock counts from one step to the next: the
// step's own poll points, then whole bursts until the count passes the
// delay.
long long stepPolls(long long delay, int ownPolls) {
    return ownPolls + BURST_EMPTY * ((delay - ownPolls) / BURST_EMPTY + 1);
}

// A visible move is a plan step and a show step, a slice for each poll.
double nominalMoveSeconds(int timer) {
    long long delay = ghostDelayAt(timer);
    long long polls = stepPolls(delay, PLAN_STEP_POLLS) + stepPolls(delay, SHOW_STEP_POLLS);
    return static_cast<double>(polls * POLL_SLICE_MICROS) / 1e6;
}

struct Pace {
    double stepMean;      // seconds a step, from the visible moves
    double meanOff;       // its departure from the nominal step, in %
    double worstMillis;   // largest departure of one visible move from its nominal time
    double cpu, wakeUps;  // while the ghosts moved, and the steps a second
    double stepsPerSecond;
    double bytesPerStep, writesPerStep;  // per visible move (a plan step writes nothing)
    int moves;
};

Pace timePace(Session& session, int timer, int wanted) {
    Pace pace = {};
    double nominal = nominalMoveSeconds(timer);
    long long timeout = static_cast<long long>(nominal * 2e6) + 1000000;
    std::string shown = sessionBlinkingCells(session);
    long long last = nextVisibleMove(session, shown, timeout);
    long long cpuStart = sessionCpuNanos(session), wakeUpsStart = sessionWakeUps(session);
    long long bytesStart = 0, callsStart = 0;
    sessionWrites(session, &bytesStart, &callsStart);
    long long timedFrom = last;
    std::vector<double> moves;
    while (last >= 0 && static_cast<int>(moves.size()) < wanted) {
        long long at = nextVisibleMove(session, shown, timeout);
        if (at < 0) break;
        moves.push_back(static_cast<double>(at - last) / 1e6);
        last = at;
    }
    long long cpuEnd = sessionCpuNanos(session), wakeUpsEnd = sessionWakeUps(session);
    long long bytesEnd = 0, callsEnd = 0;
    sessionWrites(session, &bytesEnd, &callsEnd);
    long long timed = ptyMicros() - timedFrom;
    pace.moves = static_cast<int>(moves.size());
    if (moves.empty()) return pace;
    double sum = 0, worst = 0;
    for (double move : moves) {
        sum += move;
        worst = std::max(worst, std::fabs(move - nominal));
    }
    double count = static_cast<double>(moves.size());
    pace.stepMean = sum / count / 2;
    pace.meanOff = (sum / count - nominal) / nominal * 100;
    pace.worstMillis = worst * 1000;
    pace.cpu = cpuShare(cpuEnd - cpuStart, timed);
    pace.wakeUps = static_cast<double>(wakeUpsEnd - wakeUpsStart) * 1e6 / static_cast<double>(timed);
    pace.stepsPerSecond = 2 / (sum / count);
    pace.bytesPerStep = static_cast<double>(bytesEnd - bytesStart) / count;
    pace.writesPerStep = static_cast<double>(callsEnd - callsStart) / count;
    return pace;
}

void reportPace(const Pace& pace, int timer) {
    double nominal = nominalMoveSeconds(timer) / 2;
    char what[64], value[96], target[128];
    std::snprintf(what, sizeof what, "ghost step at Timer %d, mean of %d moves", timer, pace.moves);
    std::snprintf(value, sizeof value, "%.4f s (%+.3f %%)", pace.stepMean, pace.meanOff);
    std::snprintf(target, sizeof target, "%.4f s within 0.5 %%", nominal);
    figure(what, value, target);
    std::snprintf(what, sizeof what, "  worst visible move off its nominal time");
    std::snprintf(value, sizeof value, "%.3f ms", pace.worstMillis);
    figure(what, value, "<= 1 ms");
}

// Sets the Timer through the pause menu and waits for the board again.
bool setTimer(Session& session, int timer) {
    return say(
        session,
        {{"\t", "P resume Play"}, {"S", "enter a number 0 to 10000"}, {std::to_string(timer) + "\r", "WARNING"}});
}

// Leaves play for the pause menu and resumes it, several times; the fewest
// bytes and calls of the redraw are those without a ghost step in them.
void measureRedraw(Session& session, const char* who) {
    long long fewestBytes = -1, fewestCalls = -1;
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
    }
    char what[96], value[64];
    std::snprintf(what, sizeof what, "redraw after the pause menu%s", who);
    std::snprintf(value, sizeof value, "%lld bytes, %lld writes", fewestBytes, fewestCalls);
    figure(what, value, "kernel's write accounting, /proc/<pid>/io");
}

struct Latencies {
    std::vector<long long> samples;
    int lost = 0;
};

// Gaps before each typed key, the same in every series of the run.
std::uniform_int_distribution<long long> keyGap(2000, 12000);

// Moves the player until the status line says SAFE, so that a miss shows.
bool makeSafe(Session& session) {
    for (int moves = 0; moves < 20; moves++) {
        if (ptyTextAt(session.pty, 23, 29, "  SAFE")) return true;
        PtyMove move;
        if (!ptyMove(session.pty, &move)) return false;
    }
    return ptyTextAt(session.pty, 23, 29, "  SAFE");
}

// Types keys at random moments in play; each sample ends when the pattern
// for that key has come out of the pty. A lone Escape is a miss, which
// shows only when it ends a SAFE streak.
Latencies measureKeys(Session& session, int samples, bool escape) {
    Latencies result;
    std::mt19937 random(7);
    std::uniform_int_distribution<long long> gap =
        escape ? std::uniform_int_distribution<long long>(60000, 120000) : keyGap;
    for (int i = 0; i < samples; ++i) {
        if (escape && !makeSafe(session)) {
            result.lost++;
            continue;
        }
        sessionPumpFor(session, gap(random));
        ptyClearOutput(session.pty);
        char key = escape ? '\x1b' : (i % 2 ? 'x' : 'z');  // misses on a board of set A
        // The echo is the key itself: x and z are nowhere else in play's
        // output, which may put a look between the move to the echo cell
        // and the key.
        std::string pattern = escape ? std::string("WARNING") : std::string(1, key);
        long long typed = ptyMicros();
        ptyType(session.pty, std::string(1, key));
        long long shown = sessionWaitBytes(session, pattern, ECHO_TIMEOUT_MICROS, spinReads);
        if (shown < 0) {
            result.lost++;
            continue;
        }
        result.samples.push_back(shown - typed);
    }
    std::sort(result.samples.begin(), result.samples.end());
    return result;
}

// At the instruction menu, 9 is echoed and shows the notice, whose any key
// brings the menu back: each key is answered by one write, timed to its
// first bytes, the echo of 9 among them; the next key waits for the whole
// screen.
Latencies measurePromptKeys(Session& session, int samples) {
    Latencies result;
    std::mt19937 random(7);
    for (int i = 0; i < samples; ++i) {
        sessionPumpFor(session, keyGap(random));
        ptyClearOutput(session.pty);
        bool toNotice = i % 2 == 0;
        long long typed = ptyMicros();
        ptyType(session.pty, toNotice ? "9" : "x");
        long long shown = sessionWaitBytes(session, toNotice ? "9" : CLEAR_AT, ECHO_TIMEOUT_MICROS, spinReads);
        if (shown < 0 ||
            sessionWaitBytes(session, toNotice ? NOTICE_END : MENU_PROMPT, ECHO_TIMEOUT_MICROS, false) < 0) {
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

double worstOf(const std::vector<long long>& sorted) {
    return sorted.empty() ? -1 : static_cast<double>(sorted.back()) / 1000.0;
}

// Median and worst of a series, beside the bare round trip's.
void reportKeys(const char* where, const Latencies& keys, const std::vector<long long>& bare) {
    char what[96], target[96];
    std::snprintf(what, sizeof what, "key to echo %s, median (%zu keys, %d lost)", where, keys.samples.size(),
                  keys.lost);
    std::snprintf(target, sizeof target, "<= 1.2 x bare = %.3f ms", 1.2 * percentile(bare, 50));
    figureNumber(what, percentile(keys.samples, 50), "ms", target);
    std::snprintf(what, sizeof what, "key to echo %s, worst", where);
    std::snprintf(target, sizeof target, "<= bare + 2 ms = %.3f ms", worstOf(bare) + 2);
    figureNumber(what, worstOf(keys.samples), "ms", target);
}

void reportEscapes(const Latencies& escapes, const std::vector<long long>& bare) {
    char what[80], target[96];
    std::snprintf(what, sizeof what, "lone Escape known, median (%zu, %d lost)", escapes.samples.size(), escapes.lost);
    std::snprintf(target, sizeof target, "25 ms + bare = %.3f ms", 25 + percentile(bare, 50));
    figureNumber(what, percentile(escapes.samples, 50), "ms", target);
    std::snprintf(target, sizeof target, "<= 25 ms + bare worst + 2 ms = %.3f ms", 27 + worstOf(bare));
    figureNumber("lone Escape known, worst", worstOf(escapes.samples), "ms", target);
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

// A trivial program that puts its terminal in raw mode, says so, then
// blocks on it and writes each byte straight back.
void echoBytes() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    platformAskShortSlice();
    struct termios modes;
    tcgetattr(STDIN_FILENO, &modes);
    cfmakeraw(&modes);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    if (write(STDOUT_FILENO, "ready", 5) != 5) _exit(1);
    for (char byte = 0;;) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, -1) > 0 && read(STDIN_FILENO, &byte, 1) == 1 && write(STDOUT_FILENO, &byte, 1) != 1) {
            _exit(1);
        }
    }
}

// The floor under idle play: a trivial program that wakes on a timer once a
// visible move at Timer 500 and writes a move's worth of bytes, as the
// program waits: with the short slice and a timer without slack.
void wakeEveryMove() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    platformAskShortSlice();
    prctl(PR_SET_TIMERSLACK, 1UL);
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer < 0 || write(STDOUT_FILENO, "ready", 5) != 5) _exit(1);
    long long period = static_cast<long long>(nominalMoveSeconds(500) * 1e9);
    char move[static_cast<int>(MOVE_BYTES_TARGET)];
    std::memset(move, 'x', sizeof move);
    for (;;) {
        struct itimerspec due = {};
        due.it_value = {static_cast<time_t>(period / 1000000000), static_cast<long>(period % 1000000000)};
        timerfd_settime(timer, 0, &due, nullptr);
        struct pollfd fd = {timer, POLLIN, 0};
        uint64_t expiries = 0;
        if (poll(&fd, 1, -1) > 0 && read(timer, &expiries, sizeof expiries) > 0 &&
            write(STDOUT_FILENO, move, sizeof move) < 0) {
            _exit(1);
        }
    }
}

bool startFloor(Session& floor) {
    PtyOptions how;
    how.body = wakeEveryMove;
    how.keepOutput = true;
    floor.pty = ptyLaunch(how);
    return sessionWaitBytes(floor, "ready", 5000000, false) >= 0;
}

// The floor under the echo time: that program on a pseudo-terminal of its
// own, typed at and read as the program is, at the same random moments.
std::vector<long long> barePtyRoundTrips(int samples) {
    std::vector<long long> result;
    PtyOptions how;
    how.body = echoBytes;
    how.keepOutput = true;
    Session bare;
    bare.pty = ptyLaunch(how);
    if (sessionWaitBytes(bare, "ready", 5000000, false) < 0) {
        ptyFinish(bare.pty);
        return result;
    }
    std::mt19937 random(7);
    for (int i = 0; i < samples; ++i) {
        sessionPumpFor(bare, keyGap(random));
        ptyClearOutput(bare.pty);
        long long typed = ptyMicros();
        ptyType(bare.pty, "x");
        long long shown = sessionWaitBytes(bare, "x", ECHO_TIMEOUT_MICROS, spinReads);
        if (shown >= 0) result.push_back(shown - typed);
    }
    ptyFinish(bare.pty);
    std::sort(result.begin(), result.end());
    return result;
}

// Where the drawing child leaves its counts: drawings quicker than a
// millisecond, those of them measured as no tick, all drawings made, and the
// bytes of one.
const char DRAWINGS_FILE[] = "drawings.txt";

// Processor time of this process, nanoseconds.
long long processorNanos() {
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Bytes this process has written, by the kernel's accounting.
long long bytesWritten() {
    FILE* file = std::fopen("/proc/self/io", "r");
    if (file == nullptr) return -1;
    char line[128];
    long long bytes = -1;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "wchar:", 6) == 0) bytes = std::atoll(line + 6);
    }
    std::fclose(file);
    return bytes;
}

// In a pseudo-terminal of its own: a board of set A made as the game makes
// it, from a fixed seed, the bytes of one drawPlayfield of it counted, then
// the board drawn again and again until DRAWINGS of the drawings took less
// than a millisecond, each timed whole, its first clock reading included.
void drawBoards() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    platformOpen();
    consoleOpen();
    buildCharset('A');
    seedRandom(BOARD_SEED);
    for (int16_t row = INTERIOR_FIRST_ROW; row <= INTERIOR_LAST_ROW; row++) {
        for (int16_t col = INTERIOR_FIRST_COL; col <= INTERIOR_LAST_COL; col++) fillCell(col, row);
    }
    game.timerSetting = 500;
    drawPlayfield();  // what the generation drew is on the screen no more
    consoleFlush();
    long long before = bytesWritten();
    drawPlayfield();
    long long boardBytes = bytesWritten() - before;
    int quick = 0, zero = 0, total = 0;
    while (quick < DRAWINGS && total < DRAWINGS_MOST) {
        long long from = readMicros();
        drawPlayfield();
        long long took = readMicros() - from;
        ++total;
        if (took < QUICK_MICROS) {
            ++quick;
            zero += game.drawTicks == 0;
        }
    }
    // The ghosts' steps over that board, each move sent as the wait after
    // it sends it, the player out of their way.
    startGame();
    game.playerRow = 1;
    game.playerCol = 1;
    consoleFlush();
    long long movesFrom = bytesWritten(), cpuFrom = processorNanos();
    for (int move = 0; move < TIMED_MOVES; move++) {
        planGhostStep();
        showGhostStep();
        consoleFlush();
    }
    long long moveNanos = (processorNanos() - cpuFrom) / TIMED_MOVES;
    long long moveBytes = (bytesWritten() - movesFrom) / TIMED_MOVES;
    consoleClose();
    FILE* file = std::fopen(DRAWINGS_FILE, "w");
    if (file == nullptr) _exit(1);
    std::fprintf(file, "%d %d %d %lld %lld %lld\n", quick, zero, total, boardBytes, moveBytes, moveNanos);
    std::fclose(file);
}

void measureDrawings() {
    std::string dir = scratch::makeDir("keyhaunt-bench-draw");
    PtyOptions how;
    how.body = drawBoards;
    how.workDir = dir;
    PtyChild child;
    if (dir.empty() || !ptySpawn(how, &child)) {
        figure("drawings < 1 ms measured as 0 ticks", "not measured", "10000 of 10000");
        return;
    }
    close(child.slave);
    char buffer[65536];
    for (int status = 0; waitpid(child.pid, &status, WNOHANG) != child.pid;) {
        struct pollfd fd = {child.master, POLLIN, 0};
        poll(&fd, 1, 100);
        while (read(child.master, buffer, sizeof buffer) > 0) {}
    }
    close(child.master);
    int quick = -1, zero = -1, total = -1;
    long long boardBytes = -1, moveBytes = -1, moveNanos = -1;
    FILE* file = std::fopen((dir + "/" + DRAWINGS_FILE).c_str(), "r");
    if (file != nullptr) {
        if (std::fscanf(file, "%d %d %d %lld %lld %lld", &quick, &zero, &total, &boardBytes, &moveBytes, &moveNanos) !=
            6) {
            quick = zero = total = -1;
        }
        std::fclose(file);
    }
    scratch::removeTree(dir);
    char value[64], target[64];
    std::snprintf(value, sizeof value, "%lld bytes", boardBytes);
    std::snprintf(target, sizeof target, "<= %lld bytes", BOARD_BYTES_TARGET);
    figure("a full board of set A (drawPlayfield)", value, target);
    std::snprintf(value, sizeof value, "%lld bytes, %.1f us", moveBytes, static_cast<double>(moveNanos) / 1000.0);
    std::snprintf(target, sizeof target, "<= %.0f bytes; processor time in process", MOVE_BYTES_TARGET);
    figure("a ghost move there, made and sent (mean of 2000)", value, target);
    std::snprintf(value, sizeof value, "%d of %d (of %d drawn)", zero, quick, total);
    figure("drawings < 1 ms measured as 0 ticks", value, "10000 of 10000");
}

// The program of --before, in play as this one is.
bool startBefore(Session& before) {
    bool inPlay = sessionStart(before, beforeProgram);
    const std::vector<PtyStep> toName = {{"", "Would you like instructions ?"}, {"n", "What is your name ?"}};
    inPlay = inPlay && say(before, toName) && reachPlay(before);
    if (!inPlay) std::fprintf(stderr, "keyhaunt_bench: the program before did not reach play\n");
    return inPlay;
}

// Idle play beside gtypist's waiting drill, the floor and the program
// before, all waiting at once over the same stretch, with the ratios.
void reportIdlePlay(Session& session, Session* before, Session* drill) {
    Session floor;
    bool haveFloor = startFloor(floor);
    std::vector<Watched> watched = {{"this program", &session, 0, 0, 0, 0}};
    if (before != nullptr) watched.push_back({"the program before", before, 0, 0, 0, 0});
    if (haveFloor) watched.push_back({"floor: a bare wake-up a visible move", &floor, 0, 0, 0, 0});
    if (drill != nullptr) watched.push_back({"gtypist's waiting drill", drill, 0, 0, 0, 0});
    std::vector<IdleFigures> figures = idleSideBySide(watched, SIDE_BY_SIDE_MICROS);
    if (haveFloor) sessionFinish(floor);
    char what[96], value[96], target[96];
    for (size_t i = 0; i < watched.size(); i++) {
        const IdleFigures& f = figures[i];
        bool game = i == 0 || watched[i].session == before;
        std::snprintf(what, sizeof what, "idle, %s", watched[i].name);
        std::snprintf(value, sizeof value, "%.3f %%, %.2f wake-ups/s, %.0f us each", f.cpu, f.wakeUps, f.microsAWakeUp);
        if (i == 0) {
            std::snprintf(target, sizeof target, "<= %.2f %% of a core, <= %.1f a second", IDLE_CPU_TARGET,
                          IDLE_WAKE_UPS_TARGET);
        } else {
            std::snprintf(target, sizeof target, "none; measured beside this program");
        }
        figure(what, value, target);
        if (!game) continue;
        std::snprintf(value, sizeof value, "%.0f bytes", f.bytesAWrite);
        std::snprintf(target, sizeof target, i == 0 ? "<= %.0f bytes" : "none; beside this program", MOVE_BYTES_TARGET);
        figure("  a write, each a visible move", value, target);
    }
    if (haveFloor) {
        const IdleFigures& f = figures[before != nullptr ? 2 : 1];
        std::snprintf(value, sizeof value, "CPU %.2f, a wake-up %.2f", figures[0].cpu / f.cpu,
                      figures[0].microsAWakeUp / f.microsAWakeUp);
        figure("idle, this program / the floor", value, "none; the floor of this run");
    }
    if (drill == nullptr) {
        figure("gtypist's waiting drill", "skipped", "gtypist not installed (scripts/install-test-deps.sh bench)");
        return;
    }
    const IdleFigures& drillFigures = figures.back();
    for (size_t i = 0; i < watched.size(); i++) {
        if (i > 0 && watched[i].session != before) continue;
        std::snprintf(what, sizeof what, "idle, %s / gtypist's drill", watched[i].name);
        std::snprintf(value, sizeof value, "CPU %.2f, wake-ups %.2f", figures[i].cpu / drillFigures.cpu,
                      figures[i].wakeUps / drillFigures.wakeUps);
        figure(what, value, i == 0 ? "both < 1" : "none; beside this program");
    }
}

int run() {
    std::printf("poll batch %d x %lld us between looks at the keyboard\n", platformPollBatch(), POLL_SLICE_MICROS);
    std::vector<long long> bare = barePtyRoundTrips(KEY_SAMPLES);
    char value[96], target[96];
    std::snprintf(value, sizeof value, "%.3f / %.3f ms", percentile(bare, 50), worstOf(bare));
    std::snprintf(target, sizeof target, "none; the floor of this run (%zu keys)", bare.size());
    figure("bare pty round trip, median / worst", value, target);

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
    Usage prompt = usageOver(session, PROMPT_MICROS);
    figureNumber("waiting prompt: wake-ups a second", prompt.wakeUps, "", "0");
    figureNumber("waiting prompt: CPU of one core", prompt.cpu, "%", "<= 0.01 %");
    if (!say(session, {{"y", MENU_PROMPT}})) return sessionFinish(session), 1;
    reportKeys("at a prompt", measurePromptKeys(session, KEY_SAMPLES), bare);
    if (!say(session, {{"E", "What is your name ?"}})) return sessionFinish(session), 1;
    if (!reachPlay(session)) return sessionFinish(session), 1;

    Session before, drill;
    bool haveBefore = !beforeProgram.empty() && startBefore(before);
    bool haveDrill = startDrill(drill);
    reportIdlePlay(session, haveBefore ? &before : nullptr, haveDrill ? &drill : nullptr);
    if (haveDrill) sessionFinish(drill);

    Pace pace500 = timePace(session, 500, VISIBLE_MOVES);
    std::snprintf(value, sizeof value, "%.0f bytes, %.1f writes", pace500.bytesPerStep, pace500.writesPerStep);
    std::snprintf(target, sizeof target, "<= %.0f bytes; kernel's write accounting", MOVE_BYTES_TARGET);
    figure("a visible ghost move (plan and show step)", value, target);
    reportPace(pace500, 500);
    reportKeys("in play", measureKeys(session, KEY_SAMPLES, false), bare);
    if (haveBefore) reportKeys("in play, the program before", measureKeys(before, KEY_SAMPLES, false), bare);
    reportEscapes(measureKeys(session, ESCAPE_SAMPLES, true), bare);
    measureRedraw(session, "");
    if (haveBefore) {
        measureRedraw(before, ": the program before");
        sessionFinish(before);
    }
    for (int timer : {0, 10000}) {
        if (!setTimer(session, timer)) return sessionFinish(session), 1;
        reportPace(timePace(session, timer, timer == 10000 ? SLOW_VISIBLE_MOVES : VISIBLE_MOVES), timer);
    }
    long peak = sessionFinish(session);
    figureNumber("peak memory (ru_maxrss)", static_cast<double>(peak) / 1024.0, "MiB",
                 "none set; shown for comparison");

    measureDrawings();
    double noting = notingNanos();
    std::snprintf(value, sizeof value, "%.1f ns (%.3f %% pty)", noting,
                  bare.empty() ? -1.0 : noting / 1e4 / percentile(bare, 50));
    figure("noting a key for the report (in process)", value, "none beside the echo; a clock reading a key");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool busy = false;
    bool readersAlone = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--busy") == 0) {
            busy = true;
        } else if (std::strcmp(argv[i], "--readers") == 0) {
            readersAlone = true;
        } else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) {
            beforeProgram = argv[++i];
        } else {
            std::fprintf(stderr, "usage: keyhaunt_bench [--busy] [--before PROGRAM] | --readers\n");
            return 2;
        }
    }
    if (readersAlone) return readerFigures(KEYHAUNT_BINARY);
    signal(SIGPIPE, SIG_IGN);
    if (busy) startLoad();
    spinReads = !busy;
    platformAskShortSlice();  // after the load is started, which keeps the default
    int status = run();
    stopLoad();
    if (status == 0 && !busy) status = readerFigures(KEYHAUNT_BINARY);
    return status;
}
