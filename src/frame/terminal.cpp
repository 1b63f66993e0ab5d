// The real terminal under the platform seam: raw mode on a POSIX terminal,
// the keyboard and screen descriptors, the clocks, and the signal handlers
// that put the terminal back on every way out.
#include "frame/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/plainoutput.h"

namespace {

// 3000 empty polls of POLL_SLICE_MICROS each between two looks at the
// keyboard, for the polls made one at a time (the catch points and poll
// points of play, a few dozen a ghost step): a look costs a system call.
// Play's waits between ghost steps and the prompts wait on the keyboard by
// themselves and wake only for a key or when something is due.
constexpr int POLL_BATCH = 3000;
// What a dying or suspended program leaves on the screen until the console
// says where the game's last line is: plain attributes, no scrolling region,
// the cursor shown, the shell's prompt on a line of its own.
constexpr char LEAVE_SCREEN[] = "\x1b[0m\x1b[r\x1b[?25h\n";
// Plain attributes, for a program that ends by itself.
constexpr char PLAIN_ATTRIBUTES[] = "\x1b[0m";
constexpr char NOT_A_TERMINAL[] = "keyhaunt: needs a terminal on standard input and output\n";
// The game places the cursor with ANSI sequences whatever TERM says; where
// they cannot work, it says so before it writes any. The second form names
// the other reason in the same place.
constexpr char DUMB_TERMINAL[] =
    "keyhaunt: this terminal cannot place the cursor (TERM=dumb); it needs an ANSI terminal of at least 80 x 25\n";
constexpr char OUTPUT_NOT_A_TERMINAL[] =
    "keyhaunt: this terminal cannot place the cursor (standard output is not a terminal); it needs an ANSI "
    "terminal of at least 80 x 25\n";
constexpr char TERMINAL_GONE[] = "keyhaunt: the terminal has gone away\n";
constexpr char INPUT_ENDED[] = "keyhaunt: end of input\n";
// The slice the scheduler is asked for: the game runs for microseconds
// between its waits, and with a short slice a wake-up for a key or a ghost
// step takes the processor from a busy program at once instead of after
// that program's few milliseconds.
constexpr unsigned long long SHORT_SLICE_NANOS = 100000;
// How long a dying or suspended program's handler waits, at most, for room
// in the terminal's output: a terminal that takes nothing more (a frozen
// window, a stalled connection) must not keep the program from ending.
constexpr int LEAVE_WAIT_MILLIS = 100;

// Signals whose default action ends the program (with the real-time ones,
// which have no constant names): the terminal is put back, then the signal
// has its default effect, so that the parent sees the program die by it.
constexpr int DYING_SIGNALS[] = {SIGTERM, SIGHUP,  SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,   SIGSYS,
                                 SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGIO,   SIGSTKFLT, SIGPWR};
// Signals the kernel sends to a program whose own write went past its file
// size limit or into a closed pipe: that write then fails as a write, with
// its failure lines. Sent by another program, they end it as the above do.
constexpr int WRITE_SIGNALS[] = {SIGXFSZ, SIGPIPE};
// The break keys' signals: ignored while guarded.
constexpr int BREAK_SIGNALS[] = {SIGINT, SIGQUIT, SIGTSTP};

// Bytes a handler writes: made in the normal flow, only written there.
struct ExitBytes {
    char bytes[EXIT_BYTES_MAX];
    int count;
};

// Everything this file knows about the terminal and the signals.
struct Terminal {
    struct termios found;                // the modes found at start, put back on every way out
    struct termios raw;                  // the game's mode: byte by byte, no echo, no translation
    volatile sig_atomic_t modesSet;      // 1 while found has still to be put back
    bool gone;                           // the terminal has gone away: output is dropped
    bool utf8;                           // the locale's character set is UTF-8
    unsigned char eraseChar;             // what the terminal's erase key sends
    bool guarded;                        // the break keys arrive as the codes 3, 28, 26
    bool taken[NSIG];                    // the signal's disposition has been changed
    struct sigaction foundAction[NSIG];  // each changed signal's disposition found at start

    bool colour;  // NO_COLOR is not set
    // The terminal opened once more, for the handlers' writes alone, so that
    // they never wait on a full terminal: -1 where it cannot be opened by its
    // name, and the handlers then make standard output's own description
    // non-blocking while they write.
    int leaveFd = -1;
    // The console's way-out bytes, twice: the copy in use is never written,
    // so that a handler never finds one half made.
    ExitBytes leave[2];
    volatile sig_atomic_t leaveInUse;  // the index of the copy in use
    // The handlers' reports to the normal flow, one byte each (EVENT_...):
    // a pipe, so that a wait on the keyboard also wakes for them and none is
    // lost between a look at it and the wait.
    int events[2];
    int deadlineFd = -1;  // a timer for the waits with a deadline, -1 for none
};

Terminal term;
constexpr char EVENT_RESUMED = 'c';
constexpr char EVENT_RESIZED = 'w';

// The dying handlers' stack, so that they run even when the stack has overflowed.
alignas(16) char signalStack[64 * 1024];

long long microsOf(const struct timespec& t) { return t.tv_sec * 1000000LL + t.tv_nsec / 1000; }

// Async-signal-safe: monotonic milliseconds.
long long millisNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Async-signal-safe: writes what it can of count bytes to the non-blocking
// fd, waiting for room at most LEAVE_WAIT_MILLIS in all.
void writeBounded(int fd, const char* bytes, int count) {
    long long deadline = millisNow() + LEAVE_WAIT_MILLIS;
    while (count > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(count));
        if (n > 0) {
            bytes += n;
            count -= static_cast<int>(n);
            continue;
        }
        long long left = deadline - millisNow();
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || left <= 0) return;
        struct pollfd room = {fd, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(left));
    }
}

// Async-signal-safe: writes bytes to the terminal unless it has gone,
// never waiting on it for long, errors ignored because nothing could be
// done about them any more.
void writeQuietly(const ExitBytes& what) {
    if (term.gone || what.count <= 0) return;
    if (term.leaveFd >= 0) {
        writeBounded(term.leaveFd, what.bytes, what.count);
        return;
    }
    // Standard output's description is shared with the shell: non-blocking
    // only for these writes, with every signal held off meanwhile so that
    // no other handler ends the program before it is put back.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0) {
        writeBounded(STDOUT_FILENO, what.bytes, what.count);
        fcntl(STDOUT_FILENO, F_SETFL, flags);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Async-signal-safe: the modes and the screen as found, with the shell's
// prompt under the game.
void putBackQuietly() {
    if (!term.modesSet) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &term.found);
    writeQuietly(term.leave[term.leaveInUse]);
}

// Async-signal-safe: one report for the normal flow. A full pipe holds
// reports enough.
void report(char event) {
    if (term.events[1] < 0) return;
    ssize_t ignored = write(term.events[1], &event, 1);
    (void)ignored;
}

void keepExitBytes(ExitBytes* into, const char* bytes, int count) {
    if (count < 0) count = 0;
    if (count > EXIT_BYTES_MAX) count = EXIT_BYTES_MAX;
    std::memcpy(into->bytes, bytes, static_cast<size_t>(count));
    into->count = count;
}

// Async-signal-safe: the game's mode.
void applyModes() {
    if (!term.modesSet) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &term.raw);
}

void setDisposition(int sig, void (*handler)(int), int flags) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void dieRestored(int sig) {
    putBackQuietly();
    setDisposition(sig, SIG_DFL, 0);
    raise(sig);  // delivered, with the default effect, when this handler returns
}

// What the kernel fills in for the signal a failed write brings on: a
// signal "sent" by this very process. No code of the game sends one.
void dieUnlessOwnWrite(int sig, siginfo_t* info, void*) {
    if (info->si_code == SI_USER && info->si_pid == getpid()) return;
    dieRestored(sig);
}

void suspendRestored(int sig) {
    int savedErrno = errno;
    putBackQuietly();
    setDisposition(sig, SIG_DFL, 0);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);  // stops here until SIGCONT
    setDisposition(sig, suspendRestored, SA_RESTART);
    applyModes();
    report(EVENT_RESUMED);  // the console paints the screen again
    errno = savedErrno;
}

// Continued after a stop of any kind (SIGSTOP too): the modes back at once,
// the screen painted again by the console.
void continueRaw(int) {
    int savedErrno = errno;
    applyModes();
    report(EVENT_RESUMED);
    errno = savedErrno;
}

void noteResize(int) {
    int savedErrno = errno;
    report(EVENT_RESIZED);
    errno = savedErrno;
}

// Keeps the disposition found at start for putBackSignals; true when it was
// to ignore the signal, which then stays ignored, as a program started under
// nohup expects.
bool foundIgnored(int sig) {
    if (!term.taken[sig]) {
        sigaction(sig, nullptr, &term.foundAction[sig]);
        term.taken[sig] = true;
    }
    return !(term.foundAction[sig].sa_flags & SA_SIGINFO) && term.foundAction[sig].sa_handler == SIG_IGN;
}

// Changes a disposition, unless the signal was found ignored.
void takeSignal(int sig, void (*handler)(int), int flags) {
    setDisposition(sig, foundIgnored(sig) ? SIG_IGN : handler, flags);
}

void takeWriteSignal(int sig) {
    if (foundIgnored(sig)) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = dieUnlessOwnWrite;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void putBackSignals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (term.taken[sig]) sigaction(sig, &term.foundAction[sig], nullptr);
        term.taken[sig] = false;
    }
}

[[noreturn]] void endWithMessage(const char* message) {
    putBackQuietly();
    term.modesSet = 0;
    term.gone = true;
    putBackSignals();
    ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    std::exit(1);
}

// NO_COLOR set to anything but "" asks for no colour (no-color.org).
void chooseColour() {
    const char* noColour = std::getenv("NO_COLOR");
    term.colour = noColour == nullptr || noColour[0] == 0;
}

void makeModes() {
    term.raw = term.found;
    term.raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    term.raw.c_oflag &= ~OPOST;
    term.raw.c_lflag &= ~(ICANON | ECHO | IEXTEN | ISIG);
    if (!term.guarded) term.raw.c_lflag |= ISIG;
    term.raw.c_cc[VMIN] = 1;
    term.raw.c_cc[VTIME] = 0;
    unsigned char erase = term.found.c_cc[VERASE];
    term.eraseChar = erase == _POSIX_VDISABLE ? 127 : erase;
}

void setBreakKeys(bool guarded) {
    term.guarded = guarded;
    term.raw.c_lflag = guarded ? term.raw.c_lflag & ~ISIG : term.raw.c_lflag | ISIG;
    applyModes();
}

void releaseBreakSignals() {
    takeSignal(SIGINT, dieRestored, 0);
    takeSignal(SIGQUIT, dieRestored, 0);
    takeSignal(SIGTSTP, suspendRestored, SA_RESTART);
}

void installHandlers() {
    stack_t stack;
    stack.ss_sp = signalStack;
    stack.ss_size = sizeof signalStack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
    for (int sig : DYING_SIGNALS) takeSignal(sig, dieRestored, SA_ONSTACK);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) takeSignal(sig, dieRestored, SA_ONSTACK);
    for (int sig : WRITE_SIGNALS) takeWriteSignal(sig);
    takeSignal(SIGCONT, continueRaw, SA_RESTART);
    takeSignal(SIGWINCH, noteResize, SA_RESTART);
    if (term.guarded)
        platformGuardBreaks();
    else
        releaseBreakSignals();
}

// Takes the reports waiting in the pipe; EVENT_... bits.
int takeReports() {
    int events = 0;
    char bytes[64];
    for (;;) {
        ssize_t n = read(term.events[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return events;
        for (ssize_t i = 0; i < n; i++) events |= bytes[i] == EVENT_RESUMED ? PLATFORM_RESUMED : PLATFORM_RESIZED;
    }
}

// The terminal of standard output opened again by its name, non-blocking,
// for the handlers; -1 when it cannot be (another user's terminal, as after
// su) or the name leads to another device.
int openLeaveTerminal() {
    char name[256];
    struct stat output, opened;
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0 || fstat(STDOUT_FILENO, &output) != 0) return -1;
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_rdev != output.st_rdev)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

void openReports() {
    if (pipe2(term.events, O_NONBLOCK | O_CLOEXEC) < 0) term.events[0] = term.events[1] = -1;
}

// The scheduler's short slice and timers without slack: the game sleeps
// until deadlines a player sees, where a wake-up a few milliseconds late is
// a ghost step out of pace. A poll's timeout may end up to a thousandth of
// its length late (4 ms at the slowest Timer), a timer file's not at all.
// Where any of it is missing the waits are only less exact.
void askForTimelyWakeUps() {
    platformAskShortSlice();
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL);
    term.deadlineFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
#endif
}

// Arms the timer file to go off once the wait has passed; false where there
// is none, and the poll's own timeout serves.
bool armDeadline(const struct timespec& wait) {
#ifdef __linux__
    if (term.deadlineFd < 0) return false;
    // Relative, so that it counts the same time as the clock that measured
    // the wait, whatever that clock is made to show.
    struct itimerspec due = {};
    due.it_value = wait;
    // Arming it again clears an expiry left from an earlier wait.
    return timerfd_settime(term.deadlineFd, 0, &due, nullptr) == 0;
#else
    (void)wait;
    return false;
#endif
}

// The wait of platformRead and platformSleep: for the keyboard (unless
// withKeyboard is false) or a report, at most wait (a null wait: no limit).
// Returns poll's result, 0 when the wait ran out; the pipe's readiness in
// *reported. A wait with a limit ends on the timer file where there is one.
int waitFor(bool withKeyboard, const struct timespec* wait, short* keyboard, bool* reported) {
    struct pollfd fds[3];
    int count = 0;
    fds[count++] = {term.events[0], POLLIN, 0};
    int keyboardAt = -1;
    if (withKeyboard) {
        keyboardAt = count;
        fds[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    const struct timespec* timeout = wait;
    bool timed = wait != nullptr && (wait->tv_sec > 0 || wait->tv_nsec > 0) && armDeadline(*wait);
    if (timed) {
        fds[count++] = {term.deadlineFd, POLLIN, 0};
        timeout = nullptr;
    }
    int ready = ppoll(fds, static_cast<nfds_t>(count), timeout, nullptr);
    *reported = ready > 0 && (fds[0].revents & POLLIN);
    *keyboard = keyboardAt >= 0 ? fds[keyboardAt].revents : 0;
    if (timed && ready > 0 && !*reported && *keyboard == 0) return 0;
    return ready;
}

struct timespec timespecOf(long long micros) {
    return {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
}

void waitWritable() {
    struct pollfd output = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&output, 1, -1) < 0 && errno != EINTR) endWithMessage(TERMINAL_GONE);
}

}  // namespace

void platformOpen() {
    const char* termName = std::getenv("TERM");
    if (termName != nullptr && std::strcmp(termName, "dumb") == 0) {
        std::fputs(DUMB_TERMINAL, stderr);
        std::exit(1);
    }
    if (!isatty(STDOUT_FILENO)) {
        std::fputs(OUTPUT_NOT_A_TERMINAL, stderr);
        std::exit(1);
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &term.found) < 0) {
        std::fputs(NOT_A_TERMINAL, stderr);
        std::exit(1);
    }
    term.utf8 = localeUtf8();
    chooseColour();
    askForTimelyWakeUps();
    makeModes();
    keepExitBytes(&term.leave[term.leaveInUse], LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    term.leaveFd = openLeaveTerminal();
    openReports();
    installHandlers();
    term.modesSet = 1;
    applyModes();
}

int platformPollBatch() { return POLL_BATCH; }

void platformSetExit(const char* leave, int count) {
    int spare = 1 - term.leaveInUse;
    keepExitBytes(&term.leave[spare], leave, count);
    term.leaveInUse = spare;
}

void platformWrite(const char* bytes, int count) {
    while (count > 0 && !term.gone) {
        ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<int>(n);
        } else if (n < 0 && errno == EAGAIN) {
            waitWritable();
        } else if (!(n < 0 && errno == EINTR)) {
            endWithMessage(TERMINAL_GONE);
        }
    }
}

int platformRead(unsigned char* buffer, int capacity, long long waitMicros) {
    if (capacity <= 0) return 0;
    long long deadline = platformMicros() + (waitMicros > 0 ? waitMicros : 0);
    for (;;) {
        long long left = deadline - platformMicros();
        struct timespec wait = timespecOf(left > 0 ? left : 0);
        short keyboard = 0;
        bool reported = false;
        int ready = waitFor(true, waitMicros < 0 ? nullptr : &wait, &keyboard, &reported);
        // The keyboard goes first: a hang-up comes with a continue, and the
        // terminal gone must not wait behind its report.
        if (ready > 0 && keyboard != 0) {
            if (!(keyboard & POLLIN)) break;
            ssize_t n = read(STDIN_FILENO, buffer, capacity);
            if (n > 0) return static_cast<int>(n);
            if (n < 0 && errno == EINTR) return PLATFORM_INTERRUPTED;
            if (n < 0 && errno == EAGAIN) continue;
            if (n == 0 && !(keyboard & POLLHUP)) endWithMessage(INPUT_ENDED);
            break;
        }
        if (reported || (ready < 0 && errno == EINTR)) return PLATFORM_INTERRUPTED;
        if (ready == 0) return 0;
        break;
    }
    endWithMessage(TERMINAL_GONE);
}

int platformTakeEvents() { return term.events[0] < 0 ? 0 : takeReports(); }

// A size of 0 means the terminal does not know its size.
bool platformWindowSize(int* rows, int* cols) {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *rows = size.ws_row;
    *cols = size.ws_col;
    return true;
}

unsigned char platformEraseChar() { return term.eraseChar ? term.eraseChar : 127; }

bool platformUtf8() { return term.utf8; }

bool platformColour() { return term.colour; }

void platformAskShortSlice() {
#ifdef __linux__
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attributes = {};
    // The policy and niceness stay as found; only the slice changes, and
    // only in the normal policy.
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0 && attributes.policy == SCHED_OTHER) {
        attributes.size = sizeof attributes;
        attributes.runtime = SHORT_SLICE_NANOS;
        syscall(SYS_sched_setattr, 0, &attributes, 0);
    }
#endif
}

long long platformMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return microsOf(now);
}

long long platformMicrosSinceMidnight() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    long long seconds = local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec;
    return seconds * 1000000 + now.tv_nsec / 1000;
}

void platformLocalDateTime(char* text, int capacity) {
    if (capacity <= 0) return;
    time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr || std::strftime(text, capacity, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        text[0] = 0;
    }
}

bool platformSleep(long long micros) {
    long long deadline = platformMicros() + micros;
    for (;;) {
        long long left = deadline - platformMicros();
        if (left <= 0) return false;
        struct timespec wait = timespecOf(left);
        short keyboard = 0;
        bool reported = false;
        if (term.events[0] < 0) {
            if (nanosleep(&wait, nullptr) == 0) return false;
            continue;
        }
        waitFor(false, &wait, &keyboard, &reported);
        if (reported) return true;
    }
}

void platformGuardBreaks() {
    for (int sig : BREAK_SIGNALS) takeSignal(sig, SIG_IGN, 0);
    setBreakKeys(true);
}

void platformReleaseBreaks() {
    setBreakKeys(false);
    releaseBreakSignals();
}

// The two keys' characters disabled; ISIG stays, so Ctrl-\ still quits.
void platformBreakKeysAsKeys(bool on) {
    term.raw.c_cc[VINTR] = on ? _POSIX_VDISABLE : term.found.c_cc[VINTR];
    term.raw.c_cc[VSUSP] = on ? _POSIX_VDISABLE : term.found.c_cc[VSUSP];
    applyModes();
}

void platformRestore() {
    if (term.modesSet) {
        if (!term.gone) {
            ssize_t ignored = write(STDOUT_FILENO, PLAIN_ATTRIBUTES, sizeof PLAIN_ATTRIBUTES - 1);
            (void)ignored;
        }
        // Typed-ahead game keys must not reach the shell.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &term.found);
        term.modesSet = 0;
    }
    putBackSignals();
}

void platformExit(int status) {
    platformRestore();
    std::exit(status);
}
