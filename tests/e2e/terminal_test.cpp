// The real terminal code on a pseudo-terminal, driven directly: its modes,
// the break keys' dispositions, keyboard bytes, waits, the reports of a
// resize or a continue, and the end when the terminal goes away. Each case
// runs in a child process whose
// controlling terminal is the pty's slave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "frame/platform.h"
#include "pty.h"
#include "scratch.h"

namespace {

constexpr char READY = '\x01';  // the child waits for the next typing
constexpr const char* HANG_UP = nullptr;

// The child's side: failures go to the parent as lines on the report pipe.
int reportPipe = -1;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::string line = what + "\n";
    ssize_t ignored = write(reportPipe, line.data(), line.size());
    (void)ignored;
}

// Asks the parent to type its next entry.
void ready(char when = READY) {
    ssize_t ignored = write(reportPipe, &when, 1);
    (void)ignored;
}

void (*handlerOf(int sig))(int) {
    struct sigaction action;
    sigaction(sig, nullptr, &action);
    return action.sa_handler;
}

struct termios modes() {
    struct termios now;
    tcgetattr(STDIN_FILENO, &now);
    return now;
}

bool sameModes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Bytes from platformRead until count have come.
std::string readBytes(int count) {
    std::string bytes;
    unsigned char buffer[64];
    while (static_cast<int>(bytes.size()) < count) {
        int n = platformRead(buffer, sizeof buffer, 2000000);
        if (n == 0) break;
        bytes.append(reinterpret_cast<char*>(buffer), n);
    }
    return bytes;
}

struct Outcome {
    int status;
    bool modesRestored;  // the pty's modes after the end are those before the start
    std::string failures;
    std::string errors;  // the child's standard error
};

// Runs body in a child whose controlling terminal is a fresh 80 x 25 pty.
// Each time the child is ready the parent types the next entry of typing
// at the master (HANG_UP closes it).
Outcome runOnPty(void (*body)(), std::initializer_list<const char*> typing) {
    int report[2], errors[2];
    EXPECT_EQ(pipe(report), 0);
    EXPECT_EQ(pipe(errors), 0);
    reportPipe = report[1];  // the child's, from the fork on
    PtyOptions how;
    how.body = body;
    how.errorFd = errors[1];
    PtyChild child;
    EXPECT_TRUE(ptySpawn(how, &child));
    int master = child.master, slave = child.slave;
    pid_t pid = child.pid;
    const struct termios& before = child.before;
    close(report[1]);
    close(errors[1]);
    Outcome outcome{};
    const char* const* next = typing.begin();
    char buffer[512];
    for (;;) {
        struct pollfd fds[2] = {{report[0], POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, 10000) <= 0) {
            outcome.failures += "the child hung\n";
            kill(pid, SIGKILL);
            break;
        }
        if (master >= 0 && (fds[1].revents & POLLIN)) {
            ssize_t ignored = read(master, buffer, sizeof buffer);  // what the child shows
            (void)ignored;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != READY) {
                outcome.failures += buffer[i];
                continue;
            }
            if (next == typing.end()) continue;
            if (*next == HANG_UP) {
                close(master);
                master = -1;
            } else {
                ssize_t ignored = write(master, *next, std::strlen(*next));
                (void)ignored;
            }
            ++next;
        }
    }
    close(report[0]);
    ssize_t n;
    while ((n = read(errors[0], buffer, sizeof buffer)) > 0) outcome.errors.append(buffer, static_cast<size_t>(n));
    close(errors[0]);
    waitpid(pid, &outcome.status, 0);
    struct termios after;
    outcome.modesRestored = tcgetattr(slave, &after) == 0 && sameModes(before, after);
    if (master >= 0) close(master);
    close(slave);
    return outcome;
}

// ---- The children ----

void modesAndDispositions() {
    signal(SIGQUIT, SIG_IGN);  // as under a shell that ignores it: must stay ignored
    struct termios found = modes();
    const int watched[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGWINCH, SIGCONT};
    void (*foundHandlers[sizeof watched / sizeof watched[0]])(int);
    for (size_t i = 0; i < sizeof watched / sizeof watched[0]; ++i) foundHandlers[i] = handlerOf(watched[i]);
    platformOpen();
    struct termios raw = modes();
    check(!(raw.c_lflag & (ICANON | ECHO | IEXTEN)), "raw mode keeps line editing, echo or literal-next");
    check(!(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF)), "raw mode translates input or keeps flow control");
    check(!(raw.c_oflag & OPOST), "raw mode translates output");
    check(raw.c_lflag & ISIG, "break keys off before the guard");
    check(handlerOf(SIGINT) != SIG_DFL && handlerOf(SIGINT) != SIG_IGN, "Ctrl-C would not restore the terminal");
    check(handlerOf(SIGTERM) != SIG_DFL, "SIGTERM would not restore the terminal");
    check(handlerOf(SIGQUIT) == SIG_IGN, "an ignored SIGQUIT was taken over");
    platformGuardBreaks();
    platformGuardBreaks();
    check(!(modes().c_lflag & ISIG), "guarded, the break keys still signal");
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP})
        check(handlerOf(sig) == SIG_IGN, std::string("guarded, not ignored: ") + strsignal(sig));
    platformReleaseBreaks();
    check(modes().c_lflag & ISIG, "released, the break keys do not signal");
    check(handlerOf(SIGINT) != SIG_IGN && handlerOf(SIGTSTP) != SIG_IGN, "released, the break keys stay ignored");
    check(handlerOf(SIGQUIT) == SIG_IGN, "released, the ignored SIGQUIT was taken over");
    platformRestore();
    platformRestore();
    check(sameModes(modes(), found), "the modes were not put back");
    for (size_t i = 0; i < sizeof watched / sizeof watched[0]; ++i) {
        check(handlerOf(watched[i]) == foundHandlers[i], std::string("not put back: ") + strsignal(watched[i]));
    }
}

void keysArrive() {
    platformOpen();
    platformGuardBreaks();
    check(platformEraseChar() == modes().c_cc[VERASE], "the erase key is not the terminal's");
    unsigned char buffer[16];
    long long start = platformMicros();
    check(platformRead(buffer, sizeof buffer, 30000) == 0, "a key came from nowhere");
    check(platformMicros() - start >= 30000, "the empty read did not wait");
    ready();
    check(readBytes(7) == "a\r\x03\x1c\x1a\x7f\x1b", "keys not delivered as typed: Enter, Ctrl-C, Ctrl-\\, Ctrl-Z");
    platformRestore();
}

// A resize or a continue is reported to the normal flow: a wait on the
// keyboard with no limit, or a sleep, ends at once with the report waiting,
// which is taken once. Keys already typed come first.
void reportsCutWaitsShort() {
    platformOpen();
    ready();
    usleep(100000);  // the typed key is there
    raise(SIGWINCH);
    unsigned char buffer[16];
    check(platformRead(buffer, sizeof buffer, -1) == 1 && buffer[0] == 'k', "the key typed did not come first");
    check(platformRead(buffer, sizeof buffer, -1) == PLATFORM_INTERRUPTED, "a resize did not cut the wait short");
    check(platformTakeEvents() == PLATFORM_RESIZED, "the resize was not reported");
    check(platformTakeEvents() == 0, "a report came twice");
    check(platformRead(buffer, sizeof buffer, 20000) == 0, "a report or a key came from nowhere");
    raise(SIGCONT);
    raise(SIGWINCH);
    long long start = platformMicros();
    check(platformSleep(2000000), "a sleep was not cut short");
    check(platformMicros() - start < 1000000, "the sleep took its time");
    check(platformTakeEvents() == (PLATFORM_RESUMED | PLATFORM_RESIZED), "a continue and a resize not reported");
    check(!platformSleep(20000), "a sleep with nothing reported was cut short");
    int rows = 0, cols = 0;
    check(platformWindowSize(&rows, &cols) && rows == 25 && cols == 80, "the window's size");
    platformRestore();
}

void noteAlarm(int) {}

// In 50 ms, a signal whose handler does not restart what it cuts short.
void alarmSoon() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    struct itimerval soon = {{0, 0}, {0, 50000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
}

void waitsOnTheKeyboard() {
    platformOpen();
    unsigned char buffer[16];
    long long start = platformMicros();
    check(platformRead(buffer, sizeof buffer, 0) == 0, "a key came from nowhere");
    check(platformMicros() - start < 20000, "a read told not to wait waited");
    for (long long wait : {5000000LL, -1LL}) {
        alarmSoon();
        start = platformMicros();
        int count = platformRead(buffer, sizeof buffer, wait);
        check(count == PLATFORM_INTERRUPTED, "a caught signal did not end the wait of " + std::to_string(wait));
        check(platformMicros() - start < 2000000, "the wait of " + std::to_string(wait) + " went on after the signal");
    }
    ready();
    int count = platformRead(buffer, sizeof buffer, -1);
    check(count == 1 && buffer[0] == 'q', "a wait with no time limit did not end with the key");
    platformRestore();
}

// The kernel's SIGPIPE and SIGXFSZ for the program's own writes: the
// writes fail with EPIPE and EFBIG, and the program goes on.
void ownWritesFail() {
    platformOpen();
    int ends[2];
    if (pipe(ends) != 0) return check(false, "no pipe");
    close(ends[0]);
    errno = 0;
    check(write(ends[1], "x", 1) == -1 && errno == EPIPE, "a write to a closed pipe did not fail with EPIPE");
    close(ends[1]);
    std::string path = scratch::systemTempDir() + "/keyhaunt-limit-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return check(false, "no scratch file");
    unlink(path.c_str());
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &limit);
    const char bytes[20] = {};
    check(write(fd, bytes, sizeof bytes) == 10, "a write across the size limit was not cut short at it");
    errno = 0;
    check(write(fd, bytes, sizeof bytes) == -1 && errno == EFBIG, "a write past the size limit did not fail");
    close(fd);
    platformRestore();
}

void terminalGoesAway() {
    signal(SIGHUP, SIG_IGN);  // so that the read itself sees the terminal gone
    platformOpen();
    ready();
    unsigned char buffer[16];
    for (;;) platformRead(buffer, sizeof buffer, 1000000);
}

void breakKeysReleased() {
    platformOpen();
    platformGuardBreaks();
    platformReleaseBreaks();
    ready();
    unsigned char buffer[16];
    platformRead(buffer, sizeof buffer, 5000000);
    check(false, "Ctrl-C came as a key while released");
}

// Released, the break keys are keys while the control character prompt
// asks for them: their characters are off, the signals stay on for Ctrl-\;
// afterwards the released modes are back exactly.
void breakKeysAsKeys() {
    platformOpen();
    platformGuardBreaks();
    platformReleaseBreaks();
    struct termios released = modes();
    platformBreakKeysAsKeys(true);
    struct termios asKeys = modes();
    check(asKeys.c_lflag & ISIG, "the signals are off: Ctrl-\\ would not quit");
    check(asKeys.c_cc[VINTR] == _POSIX_VDISABLE && asKeys.c_cc[VSUSP] == _POSIX_VDISABLE,
          "Ctrl-C or Ctrl-Z would still signal");
    check(asKeys.c_cc[VQUIT] == released.c_cc[VQUIT], "Ctrl-\\ no longer quits");
    ready();
    check(readBytes(3) == "\x03\x1a\x13", "Ctrl-C, Ctrl-Z and Ctrl-S not delivered as keys");
    platformBreakKeysAsKeys(false);
    check(sameModes(modes(), released), "the released modes are not back");
    platformRestore();
}

// Ctrl-Z while released: stopped with the terminal as found, and raw again
// when continued. The program runs in a process group of its own under this
// child, as under a shell, since an orphaned group would not stop.
void suspendAndContinue() {
    struct termios found = modes();
    int toGame[2];
    if (pipe(toGame) < 0) return;
    pid_t game = fork();
    if (game == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        platformOpen();
        ready();
        unsigned char buffer[16];
        // Continued: the wait ends with the report, then the next key comes.
        int count = platformRead(buffer, sizeof buffer, 5000000);
        check(count == PLATFORM_INTERRUPTED && platformTakeEvents() == PLATFORM_RESUMED, "the continue not reported");
        count = platformRead(buffer, sizeof buffer, 5000000);
        check(count == 1 && buffer[0] == 'k', "no key after the continue");
        platformRestore();
        _exit(0);
    }
    int status = 0;
    waitpid(game, &status, WUNTRACED);
    check(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP, "Ctrl-Z did not stop the program");
    check(sameModes(modes(), found), "stopped with the terminal in raw mode");
    struct termios raw = modes();
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, game);
    kill(game, SIGCONT);
    for (int naps = 0; naps < 5000 && (raw = modes()).c_lflag & ICANON; ++naps) usleep(1000);
    check(!(raw.c_lflag & (ICANON | ECHO)), "raw mode not back after the continue");
    ready();
    waitpid(game, &status, 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the continued program did not end normally");
    tcsetpgrp(STDIN_FILENO, getpgrp());
}

}  // namespace

TEST(RealTerminal, ModesAndDispositionsFromStartToEnd) {
    Outcome outcome = runOnPty(modesAndDispositions, {});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
}

TEST(RealTerminal, KeysArriveAsCodes) {
    Outcome outcome = runOnPty(keysArrive, {"a\r\x03\x1c\x1a\x7f\x1b"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
}

TEST(RealTerminal, WaitsAsLongAsToldAndReturnsWhenASignalIsCaught) {
    Outcome outcome = runOnPty(waitsOnTheKeyboard, {"q"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
}

TEST(RealTerminal, OwnWritesIntoAClosedPipeOrPastTheSizeLimitFailAsWrites) {
    Outcome outcome = runOnPty(ownWritesFail, {});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
    EXPECT_TRUE(outcome.modesRestored);
}

TEST(RealTerminal, AResizeOrAContinueCutsAWaitShortAndIsReportedOnce) {
    Outcome outcome = runOnPty(reportsCutWaitsShort, {"k"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
    EXPECT_TRUE(outcome.modesRestored);
}

TEST(RealTerminal, EndsWithAMessageWhenTheTerminalGoesAway) {
    Outcome outcome = runOnPty(terminalGoesAway, {HANG_UP});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 1) << outcome.status;
    EXPECT_EQ(outcome.errors, "keyhaunt: the terminal has gone away\n");
}

TEST(RealTerminal, ReleasedCtrlCEndsByItsSignalWithTheTerminalAsFound) {
    Outcome outcome = runOnPty(breakKeysReleased, {"\x03"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGINT) << outcome.status;
    EXPECT_TRUE(outcome.modesRestored);
}

TEST(RealTerminal, AtTheControlPromptCtrlCAndCtrlZAreKeys) {
    Outcome outcome = runOnPty(breakKeysAsKeys, {"\x03\x1a\x13"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
    EXPECT_TRUE(outcome.modesRestored);
}

TEST(RealTerminal, ReleasedCtrlZSuspendsWithTheTerminalAsFound) {
    Outcome outcome = runOnPty(suspendAndContinue, {"\x1a", "k"});
    EXPECT_EQ(outcome.failures, "");
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status << outcome.errors;
    EXPECT_TRUE(outcome.modesRestored);
}
