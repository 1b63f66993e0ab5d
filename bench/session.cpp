// The program in a pseudo-terminal for the benchmark: started by fork and
// exec so that its process id, its kernel statistics and its rusage at the
// end are at hand, which the test harness keeps to itself.
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pty.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;
constexpr int BOARD_ROWS = 23;
constexpr size_t CARRY_LIMIT = 1 << 20;

void dropReply(const char*, size_t, void*) {}

[[noreturn]] void runChild(int slave, const std::string& workDir) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(workDir.c_str()) < 0) _exit(126);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(KEYHAUNT_BINARY, KEYHAUNT_BINARY, static_cast<char*>(nullptr));
    _exit(127);
}

// The value after "name: " in a /proc file of such lines, -1 when absent.
long long procField(const char* path, const char* name) {
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char line[256];
    long long value = -1;
    size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') value = std::atoll(line + length + 1);
    }
    std::fclose(file);
    return value;
}

}  // namespace

long long benchMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

bool sessionStart(Session& session) {
    char name[] = "/tmp/keyhaunt-bench-XXXXXX";
    if (!mkdtemp(name)) return false;
    session.workDir = name;
    int slave = -1;
    if (ptyOpenPair(&session.master, &slave) < 0) return false;
    struct winsize size = {ROWS, COLS, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    session.startedAt = benchMicros();
    session.pid = fork();
    if (session.pid == 0) {
        close(session.master);
        runChild(slave, session.workDir);
    }
    close(slave);
    fcntl(session.master, F_SETFL, fcntl(session.master, F_GETFL) | O_NONBLOCK);
    session.vt = vterm_new(ROWS, COLS);
    vterm_set_utf8(session.vt, 1);
    vterm_output_set_callback(session.vt, dropReply, nullptr);
    session.screen = vterm_obtain_screen(session.vt);
    vterm_screen_reset(session.screen, 1);
    return session.pid > 0;
}

int sessionPump(Session& session, long long timeoutMicros) {
    struct pollfd fd = {session.master, POLLIN, 0};
    struct timespec wait = {static_cast<time_t>(timeoutMicros / 1000000),
                            static_cast<long>(timeoutMicros % 1000000) * 1000};
    if (ppoll(&fd, 1, timeoutMicros < 0 ? nullptr : &wait, nullptr) <= 0) return 0;
    char bytes[16384];
    ssize_t n = read(session.master, bytes, sizeof bytes);
    if (n <= 0) return 0;
    session.lastChunkAt = benchMicros();
    vterm_input_write(session.vt, bytes, static_cast<size_t>(n));
    if (session.carry.size() > CARRY_LIMIT) session.carry.erase(0, session.carry.size() - CARRY_LIMIT / 2);
    session.carry.append(bytes, static_cast<size_t>(n));
    return static_cast<int>(n);
}

void sessionPumpFor(Session& session, long long micros) {
    long long end = benchMicros() + micros;
    for (long long left = micros; left > 0; left = end - benchMicros()) sessionPump(session, left);
}

bool sessionWaitText(Session& session, const char* text, int timeoutMillis) {
    long long end = benchMicros() + timeoutMillis * 1000LL;
    for (;;) {
        for (int row = 0; row < ROWS; ++row) {
            if (sessionRow(session, row).find(text) != std::string::npos) return true;
        }
        long long left = end - benchMicros();
        if (left <= 0) return false;
        sessionPump(session, left);
    }
}

void sessionClearCarry(Session& session) { session.carry.clear(); }

long long sessionWaitBytes(Session& session, const std::string& pattern, long long timeoutMicros, bool spin) {
    long long end = benchMicros() + timeoutMicros;
    size_t searched = 0;
    for (;;) {
        size_t at = session.carry.find(pattern, searched);
        if (at != std::string::npos) return session.lastChunkAt;
        if (session.carry.size() >= pattern.size()) searched = session.carry.size() - pattern.size() + 1;
        long long left = end - benchMicros();
        if (left <= 0) return -1;
        sessionPump(session, spin ? 0 : left);
    }
}

long long sessionType(Session& session, const std::string& bytes) {
    long long at = benchMicros();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(session.master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            sessionPump(session, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    return at;
}

std::string sessionBlinkingCells(Session& session) {
    std::string cells(BOARD_ROWS * COLS, '0');
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int col = 0; col < COLS; ++col) {
            VTermScreenCell cell = {};
            vterm_screen_get_cell(session.screen, VTermPos{row, col}, &cell);
            if (cell.attrs.blink) cells[row * COLS + col] = '1';
        }
    }
    return cells;
}

std::string sessionRow(Session& session, int row) {
    std::string text;
    for (int col = 0; col < COLS; ++col) {
        VTermScreenCell cell = {};
        vterm_screen_get_cell(session.screen, VTermPos{row, col}, &cell);
        uint32_t code = cell.chars[0];
        text += code == 0 ? ' ' : code < 0x80 ? static_cast<char>(code) : '?';
    }
    return text;
}

long long sessionCpuNanos(const Session& session) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(session.pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    long long nanos = -1;
    if (std::fscanf(file, "%lld", &nanos) != 1) nanos = -1;
    std::fclose(file);
    return nanos;
}

void sessionWrites(const Session& session, long long* bytes, long long* calls) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(session.pid));
    *bytes = procField(path, "wchar");
    *calls = procField(path, "syscw");
}

long sessionFinish(Session& session) {
    long peak = -1;
    if (session.pid > 0) {
        kill(session.pid, SIGTERM);
        long long end = benchMicros() + 2000000;
        int status = 0;
        struct rusage usage = {};
        pid_t got = 0;
        while ((got = wait4(session.pid, &status, WNOHANG, &usage)) == 0 && benchMicros() < end) {
            sessionPump(session, 10000);
        }
        if (got == 0) {
            kill(session.pid, SIGKILL);
            got = wait4(session.pid, &status, 0, &usage);
        }
        if (got == session.pid) peak = usage.ru_maxrss;
        session.pid = -1;
    }
    if (session.master >= 0) close(session.master);
    session.master = -1;
    if (session.vt) vterm_free(session.vt);
    session.vt = nullptr;
    if (!session.workDir.empty()) {
        std::string command = "rm -rf '" + session.workDir + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "keyhaunt_bench: could not remove %s\n", session.workDir.c_str());
    }
    return peak;
}
