// The pseudo-terminal harness: the built program (or a function of the
// tests) on the slave side of a fresh pty as its controlling terminal, its
// output read from the master into a libvterm screen, and the slave kept
// open here so that the modes can be compared after the end.
#include "pty.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <glob.h>

namespace {

// ptyTextAt and the board searches stop at this fixed width, while ptyRow and ptyScreen ask the
// terminal model for its size. On a wider terminal, text past column 79 therefore appears in
// ptyScreen but is not matched by ptyTextAt or ptyFind.
constexpr int COLS = 80;  // of the game's screen

long long nowMillis() { return ptyMicros() / 1000; }

// The lead byte carries the length and the top bits, and each following byte carries six more. For
// 0x20AC the third branch gives E2 (0x20AC >> 12 is 2), then 82, then AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Answers the terminal model would send (to queries the program does not
// make) are dropped.
void dropReply(const char*, size_t, void*) {}

// The flag belongs to the descriptor, not to the open terminal: the copies that dup2 makes in
// runChild do not inherit it, so the program keeps its standard streams across exec.
void keepFromLaterChildren(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The child's side, between fork and exec: argv and the environment entries
// are made before the fork.
[[noreturn]] void runChild(const PtyOptions& how, int slave, char* const* argv, const std::vector<char*>& env) {
    // A controlling terminal can only be taken by a session leader that has none yet, so the new
    // session must come before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    // Done after the loop, which would otherwise put the terminal back over descriptor 2.
    if (how.errorFd >= 0) dup2(how.errorFd, 2);
    if (slave > 2) close(slave);
    // A blocked signal stays blocked across exec, so the mask inherited from the tests is emptied
    // here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Whatever the tests were started with ignoring, the program finds every
    // signal at its default (those the C library keeps for itself refuse).
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // Must follow the loop above, which would set SIGHUP back to its default. An ignored signal
    // stays ignored across exec.
    if (how.ignoreHangUp) signal(SIGHUP, SIG_IGN);
    // A signal that dumps core leaves no core file behind.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (how.fileSizeLimit > 0) {
        // A write past the limit then fails with EFBIG, as a full disk fails
        // with ENOSPC; with SIGXFSZ ignored, the kernel's signal for it
        // cannot end the program either.
        struct rlimit limit;
        // Only the soft limit is lowered; the hard limit is read first and handed back unchanged.
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(how.fileSizeLimit);
        if (setrlimit(RLIMIT_FSIZE, &limit) < 0) _exit(125);
        if (how.ignoreSizeSignal) signal(SIGXFSZ, SIG_IGN);
    }
    // A group of 0 means that none was chosen, and the user's number serves as the group's too.
    gid_t group = how.group != 0 ? how.group : how.user;
    // The user is switched last, because after setuid to an ordinary user the process may no
    // longer change its groups. The chdir comes afterwards, so access to the directory is checked
    // as that user.
    if (how.user != 0 && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(how.user) != 0)) _exit(124);
    if (chdir(how.workDir.c_str()) < 0) _exit(126);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // Applied after the defaults, so an entry such as "TERM=dumb" replaces the value set above.
    // putenv keeps the pointer itself, so the strings must live until exec or the end of the body;
    // they are the child's copy of the vector in ptySpawn.
    for (char* entry : env) putenv(entry);
    if (how.body != nullptr) {
        how.body();
        // _exit skips the exit handlers and the buffered output that the fork copied from the
        // tests, which would otherwise run or be written a second time.
        _exit(0);
    }
    execv(argv[0], argv);
    // Reached only when execv fails. The statuses tell the failed step: 127 the exec, 126 the
    // directory, 125 the file size limit, 124 the change of user.
    _exit(127);
}

}  // namespace

// Returns 0 with both descriptors open and owned by the caller, or -1 with nothing left open.
// O_NOCTTY keeps the terminal from becoming the controlling terminal of the tests themselves.
int ptyOpenPair(int* master, int* slave) {
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0) return -1;
    if (grantpt(*master) < 0 || unlockpt(*master) < 0 || (*slave = open(ptsname(*master), O_RDWR | O_NOCTTY)) < 0) {
        close(*master);
        return -1;
    }
    // Another program started meanwhile must not hold this terminal open,
    // or closing the master would not hang it up.
    keepFromLaterChildren(*master);
    keepFromLaterChildren(*slave);
    return 0;
}

// On true the caller owns the process and both descriptors; on false both descriptors have been
// closed again. A failure inside the child, such as a missing program, still gives true and shows
// only in the exit status.
bool ptySpawn(const PtyOptions& how, PtyChild* child) {
    *child = PtyChild{};
    if (ptyOpenPair(&child->master, &child->slave) < 0) return false;
    struct winsize size = {static_cast<unsigned short>(how.rows), static_cast<unsigned short>(how.cols), 0, 0};
    // The size is set and the modes are recorded before the fork, so the program finds its size
    // from the start and cannot have touched the modes that ptyModesRestored later compares with.
    ioctl(child->slave, TIOCSWINSZ, &size);
    tcgetattr(child->slave, &child->before);
    // argv points into these strings, so the vector must not change once the pointers are taken; a
    // reallocation would leave them dangling.
    std::vector<std::string> words = {how.binary.empty() ? std::string(KEYHAUNT_BINARY) : how.binary};
    words.insert(words.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = how.env;
    std::vector<char*> env;
    for (std::string& entry : entries) env.push_back(entry.data());
    child->pid = fork();
    if (child->pid == 0) {
        // The child would otherwise hold a master of its own, and ptyHangUp in the tests would not
        // hang the terminal up. Close-on-exec does not cover this when a body runs instead of a
        // program.
        close(child->master);
        runChild(how, child->slave, argv.data(), env);
    }
    // With a non-blocking master, readOnce returns at once when nothing is waiting, and ptyType
    // gets EAGAIN on a full input queue instead of hanging.
    fcntl(child->master, F_SETFL, fcntl(child->master, F_GETFL) | O_NONBLOCK);
    if (child->pid > 0) return true;
    close(child->master);
    close(child->slave);
    return false;
}

// One running program with its terminal model. ptyLaunch creates it, reap alone sets ended, status
// and usage, and ptyFinish releases everything it holds.
struct PtyRun {
    PtyChild child;  // its master is -1 once hung up; its slave is kept to read the modes after the end
    int pidFd;       // readable when the program ends; -1 when the kernel has none
    VTerm* vt;
    VTermScreen* screen;
    bool ended;
    int status;
    struct rusage usage;
    int bells;  // bell characters the program has written
    bool cursorVisible;
    char carry[4];  // the start of a character whose other bytes are still to come
    size_t carryCount;
    bool keepOutput;
    std::string output;  // with keepOutput, the raw bytes since the last clear
    // On the clock of ptyMicros; 0 until the first output has been read.
    long long lastOutputAt;
};

namespace {

constexpr size_t READ_LIMIT = 16384;      // a whole board drawing in one read
constexpr size_t OUTPUT_LIMIT = 1 << 20;  // raw output kept, at most

// Feeds what is readable now to the screen, at most limit bytes; returns
// the bytes read, 0 when there were none.
int readOnce(PtyRun* run, size_t limit = READ_LIMIT) {
    // A result of 0 does not tell "nothing yet" from a closed or failed master, so the waiting
    // loops learn of the end from reap.
    if (run->child.master < 0) return 0;
    char bytes[READ_LIMIT + sizeof run->carry];
    std::memcpy(bytes, run->carry, run->carryCount);
    ssize_t n = read(run->child.master, bytes + run->carryCount, std::min(limit, READ_LIMIT));
    if (n <= 0) return 0;
    run->lastOutputAt = ptyMicros();
    if (run->keepOutput) {
        // Cutting back to half the limit, 524288 bytes, rather than just under it keeps the costly
        // shift of the string rare.
        if (run->output.size() > OUTPUT_LIMIT) run->output.erase(0, run->output.size() - OUTPUT_LIMIT / 2);
        run->output.append(bytes + run->carryCount, static_cast<size_t>(n));
    }
    size_t count = run->carryCount + static_cast<size_t>(n);
    // The terminal model goes wrong on a character split between two of its
    // inputs at the right margin, so a character's bytes go in together.
    size_t whole = count;
    // Looks back for the last lead byte, at most three bytes, since a four-byte character lacking
    // one byte has three here. With input ending in E2 94, the first step skips 94, the second
    // finds E2 with length 3 > 2, and both bytes go to carry for the next read.
    for (size_t back = 1; back <= 3 && back <= count; ++back) {
        unsigned char byte = static_cast<unsigned char>(bytes[count - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) whole = count - back;
        break;
    }
    run->carryCount = count - whole;
    std::memcpy(run->carry, bytes + whole, run->carryCount);
    vterm_input_write(run->vt, bytes, whole);
    return static_cast<int>(n);
}

// Waits up to timeoutMicros for output (or the end) and reads it; returns
// the bytes read.
int pumpMicros(PtyRun* run, long long timeoutMicros) {
    struct pollfd fds[2] = {{run->child.master, POLLIN, 0}, {run->pidFd, POLLIN, 0}};
    // A process descriptor stays readable after the end, so once the program is reaped it is left
    // out; otherwise each further wait would return at once. A master of -1 is ignored by ppoll,
    // and the call then waits for the end or the timeout.
    nfds_t count = run->pidFd >= 0 && !run->ended ? 2 : 1;
    // ppoll takes nanoseconds, so waits below a millisecond are kept: 1500250 microseconds become
    // 1 s and 500250000 ns.
    struct timespec wait = {static_cast<time_t>(timeoutMicros / 1000000),
                            static_cast<long>(timeoutMicros % 1000000) * 1000};
    if (ppoll(fds, count, &wait, nullptr) > 0 && (fds[0].revents & POLLIN)) return readOnce(run);
    return 0;
}

void pumpFor(PtyRun* run, int millis) { pumpMicros(run, millis * 1000LL); }

// user is the run handed to vterm_screen_set_callbacks; returning 1 tells libvterm that the event
// was handled.
int countBell(void* user) {
    static_cast<PtyRun*>(user)->bells++;
    return 1;
}

int noteTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<PtyRun*>(user)->cursorVisible = value->boolean != 0;
    return 1;
}

VTermScreenCallbacks screenCallbacks() {
    VTermScreenCallbacks callbacks = {};
    callbacks.bell = countBell;
    callbacks.settermprop = noteTermProp;
    return callbacks;
}

// libvterm keeps the pointer and does not copy the table, so it has to outlive every run.
const VTermScreenCallbacks SCREEN_CALLBACKS = screenCallbacks();

// With WNOHANG this only looks; with 0 it blocks until the end. The status can be collected just
// once, and afterwards the kernel may give the pid to another process, so ended guards every later
// wait and kill.
void reap(PtyRun* run, int options) {
    if (run->ended) return;
    int status = 0;
    if (wait4(run->child.pid, &status, options, &run->usage) == run->child.pid) {
        run->ended = true;
        run->status = status;
    }
}

}  // namespace

PtyRun* ptyStart(const std::string& workDir) {
    PtyOptions how;
    how.workDir = workDir;
    return ptyLaunch(how);
}

// Aborts the whole test program when the terminal or the fork fails, so callers get a usable run
// and need no null check. The run must be given back with ptyFinish.
PtyRun* ptyLaunch(const PtyOptions& how) {
    PtyRun* run = new PtyRun{};
    if (!ptySpawn(how, &run->child)) std::abort();
    run->pidFd = static_cast<int>(syscall(SYS_pidfd_open, run->child.pid, 0));
    run->keepOutput = how.keepOutput;
    run->cursorVisible = true;
    run->vt = vterm_new(how.rows, how.cols);
    vterm_set_utf8(run->vt, 1);
    vterm_output_set_callback(run->vt, dropReply, nullptr);
    run->screen = vterm_obtain_screen(run->vt);
    // Registered before the reset, so property changes that the reset reports already reach the
    // run.
    vterm_screen_set_callbacks(run->screen, &SCREEN_CALLBACKS, run);
    vterm_screen_reset(run->screen, 1);
    return run;
}

pid_t ptyPid(PtyRun* run) { return run->child.pid; }

// The ioctl makes the kernel send SIGWINCH to the terminal's foreground processes. The model is
// resized as well, so that the repaint is laid out in the new size; output still unread from
// before is laid out in it too.
void ptyResize(PtyRun* run, int rows, int cols) {
    struct winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    vterm_set_size(run->vt, rows, cols);
    ioctl(run->child.slave, TIOCSWINSZ, &size);
}

// Writes can be partial, so done tracks the progress. Any error but a full queue or an
// interruption drops the remaining keys without a report.
void ptyType(PtyRun* run, const std::string& bytes) {
    size_t done = 0;
    while (run->child.master >= 0 && done < bytes.size()) {
        ssize_t n = write(run->child.master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd out = {run->child.master, POLLOUT, 0};
            poll(&out, 1, 100);
            // The program may itself be stuck writing to a full terminal and so not reading its
            // keys; taking its output here lets both sides move on.
            readOnce(run);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Looks at the whole screen with rows joined by newlines, so text that wraps onto the next row is
// not found. Text already showing counts at once.
bool ptyWaitFor(PtyRun* run, const std::string& text, int timeoutMillis) {
    long long deadline = nowMillis() + timeoutMillis;
    for (;;) {
        while (readOnce(run)) {}
        if (ptyScreen(run).find(text) != std::string::npos) return true;
        long long left = deadline - nowMillis();
        // The end is tested before reap may note it, so after the program ends the loop goes round
        // once more, and its last output is read and searched before false is returned.
        if (left <= 0 || run->ended) return false;
        reap(run, WNOHANG);
        pumpFor(run, static_cast<int>(left));
    }
}

// ready is called after each piece of at most 64 bytes, so it may see a half-finished repaint and
// has to test everything it relies on.
bool ptyWaitUntil(PtyRun* run, const std::function<bool()>& ready, int timeoutMillis) {
    long long deadline = nowMillis() + timeoutMillis;
    for (;;) {
        // Small pieces, each looked at, so that a screen the program shows
        // only briefly is seen however far behind the reading is.
        while (readOnce(run, 64)) {
            if (ready()) return true;
        }
        if (ready()) return true;
        long long left = deadline - nowMillis();
        if (left <= 0 || run->ended) return false;
        reap(run, WNOHANG);
        pumpFor(run, static_cast<int>(left));
    }
}

// Runs for the full time even when the program ends earlier. The time left is worked out anew each
// round, because a pump returns as soon as there is output.
void ptyPump(PtyRun* run, int millis) {
    long long deadline = nowMillis() + millis;
    for (long long left = millis; left > 0; left = deadline - nowMillis()) {
        while (readOnce(run)) {}
        reap(run, WNOHANG);
        pumpFor(run, static_cast<int>(left));
    }
}

// Makes a single wait and a single read, without draining the terminal; 0 can mean a timeout or
// the end of the program.
int ptyReadSome(PtyRun* run, long long timeoutMicros) {
    int count = pumpMicros(run, timeoutMicros);
    reap(run, WNOHANG);
    return count;
}

// The steady clock is not moved by changes to the system time, so deadlines and differences hold;
// the value itself is no time of day.
long long ptyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

long long ptyLastOutputMicros(PtyRun* run) { return run->lastOutputAt; }

const std::string& ptyOutput(PtyRun* run) { return run->output; }

void ptyClearOutput(PtyRun* run) { run->output.clear(); }

// Empty cells become spaces, so the row is filled to the full width. Offsets in the result are
// bytes, which differ from columns as soon as a character outside ASCII stands in the row.
std::string ptyRow(PtyRun* run, int row) {
    std::string text;
    int rows = 0, cols = 0;
    vterm_get_size(run->vt, &rows, &cols);
    for (int col = 0; col < cols; ++col) {
        VTermScreenCell cell = {};
        vterm_screen_get_cell(run->screen, VTermPos{row, col}, &cell);
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) appendUtf8(text, cell.chars[i]);
        // A wide character also covers the next cell. With width 2 at column 5, col becomes 6 here
        // and the loop goes on at 7.
        if (cell.width > 1) col += cell.width - 1;
    }
    return text;
}

std::string ptyScreen(PtyRun* run) {
    std::string text;
    int rows = 0, cols = 0;
    vterm_get_size(run->vt, &rows, &cols);
    for (int row = 0; row < rows; ++row) text += ptyRow(run, row) + '\n';
    return text;
}

unsigned ptyChar(PtyRun* run, int row, int col) {
    VTermScreenCell cell = {};
    vterm_screen_get_cell(run->screen, VTermPos{row, col}, &cell);
    return cell.chars[0] ? cell.chars[0] : 32;
}

// Collects cells until at least as many bytes as the text has are there, then compares exactly.
// Text that would run past the last column stays short and does not match; an empty text matches
// anywhere.
bool ptyTextAt(PtyRun* run, int row, int col, const std::string& text) {
    std::string shown;
    for (int at = col; shown.size() < text.size() && at < COLS; ++at) appendUtf8(shown, ptyChar(run, row, at));
    return shown == text;
}

// Gives the first match in reading order, in screen columns rather than byte offsets. Without a
// match, row and col are left as they were.
bool ptyFind(PtyRun* run, const std::string& text, int* row, int* col) {
    int rows = 0, cols = 0;
    vterm_get_size(run->vt, &rows, &cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (ptyTextAt(run, r, c, text)) {
                *row = r;
                *col = c;
                return true;
            }
        }
    }
    return false;
}

bool ptyBlinks(PtyRun* run, int row, int col) {
    VTermScreenCell cell = {};
    vterm_screen_get_cell(run->screen, VTermPos{row, col}, &cell);
    return cell.attrs.blink;
}

PtyLook ptyLook(PtyRun* run, int row, int col) {
    VTermScreenCell cell = {};
    vterm_screen_get_cell(run->screen, VTermPos{row, col}, &cell);
    return lookOfCell(cell);
}

void ptyCursor(PtyRun* run, int* row, int* col) {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(run->vt), &pos);
    *row = pos.row;
    *col = pos.col;
}

bool ptyCursorVisible(PtyRun* run) { return run->cursorVisible; }

// Only characters count: a row of coloured but blank cells is passed over. A blank screen gives
// -1.
int ptyLastTextRow(PtyRun* run) {
    int rows = 0, cols = 0;
    vterm_get_size(run->vt, &rows, &cols);
    for (int row = rows - 1; row >= 0; --row) {
        if (ptyRow(run, row).find_first_not_of(' ') != std::string::npos) return row;
    }
    return -1;
}

struct termios ptyModes(PtyRun* run) {
    struct termios now = {};
    tcgetattr(run->child.slave, &now);
    return now;
}

int ptyBells(PtyRun* run) { return run->bells; }

// After reaping, the pid may belong to an unrelated process, so nothing is sent then.
void ptySignal(PtyRun* run, int signal) {
    if (!run->ended) kill(run->child.pid, signal);
}

// Closing the master hangs the terminal up, and the kernel sends SIGHUP to the session leader,
// here the program. The -1 makes later reads and typing do nothing and a second call harmless.
void ptyHangUp(PtyRun* run) {
    if (run->child.master < 0) return;
    close(run->child.master);
    run->child.master = -1;
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like: exit status 3 comes
// back as 768. -1 means that the time ran out. Output is read meanwhile, since a program stuck on
// a full terminal would not end.
int ptyWaitExit(PtyRun* run, int timeoutMillis) {
    long long deadline = nowMillis() + timeoutMillis;
    for (;;) {
        reap(run, WNOHANG);
        if (run->ended) break;
        long long left = deadline - nowMillis();
        if (left <= 0) return -1;
        // Without a process descriptor the end is noticed within 10 ms.
        pumpFor(run, run->pidFd >= 0 ? static_cast<int>(left) : std::min<int>(10, static_cast<int>(left)));
    }
    // What the program wrote just before its end may still be in the terminal, and it belongs on
    // the screen that the tests look at next.
    while (readOnce(run)) {}
    return run->status;
}

namespace {

// True when the process is in a write to its standard output that has not
// returned: /proc's view of its system call, "number first-argument ...".
bool blockedWritingOutput(pid_t pid) {
    int fd = open(("/proc/" + std::to_string(pid) + "/syscall").c_str(), O_RDONLY);
    if (fd < 0) return false;
    char bytes[256];
    ssize_t n = read(fd, bytes, sizeof bytes - 1);
    close(fd);
    if (n <= 0) return false;
    bytes[n] = 0;
    long number = -1;
    unsigned long first = 0;
    // A line starting "1 0x1" on x86-64 is a write to descriptor 1. For a process that is not
    // blocked the file says "running", sscanf converts nothing, and the answer is false.
    return std::sscanf(bytes, "%ld %lx", &number, &first) == 2 && number == SYS_write && first == 1;
}

}  // namespace

// Reads nothing from the master, so the terminal's buffer fills until the program hangs in its
// write. Pumping instead of sleeping here would free it again.
bool ptyStallOutput(PtyRun* run, int timeoutMillis) {
    long long deadline = nowMillis() + timeoutMillis;
    int blockedLooks = 0;
    while (nowMillis() < deadline && !run->ended) {
        // Blocked at two looks 50 ms apart, with a repaint asked for between.
        if (blockedWritingOutput(run->child.pid)) {
            // A single look could catch a write that is about to return, so the second one must
            // find it blocked as well.
            if (++blockedLooks == 2) return true;
        } else {
            blockedLooks = 0;
        }
        kill(run->child.pid, SIGCONT);
        usleep(50000);
        reap(run, WNOHANG);
    }
    return false;
}

// The counterpart of ptyWaitExit for a stalled program: it leaves the output unread, so the end
// has to come about without the terminal being drained.
int ptyWaitExitUnread(PtyRun* run, int timeoutMillis) {
    long long deadline = nowMillis() + timeoutMillis;
    for (;;) {
        reap(run, WNOHANG);
        if (run->ended) return run->status;
        long long left = deadline - nowMillis();
        if (left <= 0) return -1;
        struct pollfd end = {run->pidFd, POLLIN, 0};
        // Each wait lasts at most 10 ms. Without a process descriptor the short sleep keeps the
        // loop from spinning.
        if (run->pidFd < 0 || poll(&end, 1, static_cast<int>(std::min<long long>(left, 10))) < 0) usleep(1000);
    }
}

// Filled in by reap, so all zero until the end has been noticed. The reference dies with
// ptyFinish.
const struct rusage& ptyUsage(PtyRun* run) { return run->usage; }

int ptyModesRestored(PtyRun* run) {
    struct termios after;
    if (tcgetattr(run->child.slave, &after) < 0) return 0;
    const struct termios& before = run->child.before;
    // Compared field by field, because bytes of padding in the struct could differ without any
    // mode having changed.
    return before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag && before.c_cflag == after.c_cflag &&
           before.c_lflag == after.c_lflag && std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
}

// SIGKILL cannot be caught, so the blocking reap gets its answer and leaves no zombie. The run and
// any reference from ptyOutput or ptyUsage are invalid afterwards.
void ptyFinish(PtyRun* run) {
    if (!run->ended) {
        kill(run->child.pid, SIGKILL);
        reap(run, 0);
    }
    ptyHangUp(run);
    close(run->child.slave);
    if (run->pidFd >= 0) close(run->pidFd);
    vterm_free(run->vt);
    delete run;
}

std::string ptyFaketimeLibrary() {
    const char* patterns[] = {"/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                              "/usr/lib64/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1",
                              "/usr/local/lib/*/faketime/libfaketime.so.1"};
    for (const char* pattern : patterns) {
        glob_t found = {};
        std::string path;
        // The path is copied into a string, since globfree releases the matches before it is used.
        if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
        globfree(&found);
        if (!path.empty() && access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

// Gives entries for the env of PtyOptions. A factor of 10 makes "FAKETIME=+0 x10": no offset, and
// a clock running ten times as fast.
std::vector<std::string> ptyFasterClockEnv(const std::string& library, int factor) {
    // A sanitized program must let the library come before its runtime.
    const char* asan = getenv("ASAN_OPTIONS");
    // Options already set are kept in front: "a=1" becomes
    // "ASAN_OPTIONS=a=1:verify_asan_link_order=0".
    std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    return {"LD_PRELOAD=" + library, "FAKETIME=+0 x" + std::to_string(factor), asanOptions};
}

// ---- Dialogues ----

std::string ptyDialogue(PtyRun* run, const std::vector<PtyStep>& steps, int timeoutMillis) {
    for (size_t at = 0; at < steps.size(); ++at) {
        const PtyStep& step = steps[at];
        ptyType(run, step.keys);
        // A step without an expected text goes straight on to the next keys. Text left showing
        // from an earlier step satisfies the wait at once, so each step should name something new.
        if (step.then.empty() || ptyWaitFor(run, step.then, timeoutMillis)) continue;
        std::ostringstream failure;
        failure << "step " << at + 1 << " of " << steps.size() << ": no \"" << step.then << "\" after typing \"";
        for (unsigned char ch : step.keys) {
            if (ch < 32 || ch == 127) {
                // Flipping bit 64 gives the usual caret form: 27 is shown as ^[, 13 as ^M and 127
                // as ^?.
                failure << "^" << static_cast<char>(ch ^ 64);
            } else {
                failure << ch;
            }
        }
        failure << "\"" << (run->ended ? " (the program has ended)" : "") << ":\n" << ptyScreen(run);
        return failure.str();
    }
    return "";
}

// ---- The game as a player reads it ----

bool ptyFindPlayer(PtyRun* run, int* row, int* col) {
    // Rows 0 to 22 are the board; row 23 holds the warning and the score and is left out. Without
    // a match, row and col keep their values.
    for (int r = 0; r <= 22; ++r) {
        for (int c = 0; c < COLS; ++c) {
            if (ptyChar(run, r, c) == PTY_PLAYER_GLYPH) {
                *row = r;
                *col = c;
                return true;
            }
        }
    }
    return false;
}

bool ptyFindBoldCell(PtyRun* run, int* row, int* col) {
    int found = 0;
    for (int r = 0; r <= 22; ++r) {
        for (int c = 0; c < COLS; ++c) {
            if (!ptyLook(run, r, c).bold) continue;
            *row = r;
            *col = c;
            ++found;
        }
    }
    // row and col hold the last bold cell seen, so they mean something definite only when the
    // result is true.
    return found == 1;
}

// Reads the ten columns 40 to 49, right-aligned: eight spaces and "12" give 12. A blank field, a
// space after the digits or any other character gives -1; a character outside ASCII becomes '?'
// and fails the same test.
long ptyScore(PtyRun* run) {
    std::string field;
    for (int col = 40; col <= 49; ++col)
        field += static_cast<char>(ptyChar(run, 23, col) < 128 ? ptyChar(run, 23, col) : '?');
    size_t digits = field.find_first_not_of(' ');
    if (digits == std::string::npos || field.find_first_not_of("0123456789", digits) != std::string::npos) return -1;
    return std::stol(field.substr(digits));
}

// Collects every fault instead of stopping at the first, so one failed test describes the whole
// screen. An empty result means that the start is as expected.
std::string ptyGameStartFaults(PtyRun* run) {
    std::ostringstream faults;
    for (int col = 0; col < COLS; ++col) {
        if (ptyChar(run, 0, col) != PTY_WALL_GLYPH || ptyChar(run, 22, col) != PTY_WALL_GLYPH) {
            faults << "no wall at column " << col << "; ";
        }
    }
    for (int row = 0; row <= 22; ++row) {
        if (ptyChar(run, row, 0) != PTY_WALL_GLYPH || ptyChar(run, row, 79) != PTY_WALL_GLYPH) {
            faults << "no wall at row " << row << "; ";
        }
    }
    int row = -1, col = -1;
    if (!ptyFindPlayer(run, &row, &col) || row != 10 || col != 38) faults << "player at " << row << "," << col << "; ";
    int blinking = 0;
    for (int r = 0; r <= 22; ++r) {
        for (int c = 0; c < COLS; ++c) blinking += ptyBlinks(run, r, c);
    }
    for (const auto& cell : PTY_GHOST_STARTS) {
        if (!ptyBlinks(run, cell[0], cell[1])) faults << "no ghost at " << cell[0] << "," << cell[1] << "; ";
        unsigned ch = ptyChar(run, cell[0], cell[1]);
        if ((ch < 32 || ch > 126) && ch != PTY_WALL_GLYPH)
            faults << "ghost at " << cell[0] << "," << cell[1] << " shows " << ch << "; ";
    }
    // The total catches blinking cells that lie outside the listed starting places.
    if (blinking != 6) faults << blinking << " blinking cells on the board; ";
    if (!ptyTextAt(run, 23, 29, " WARNING ")) faults << "no WARNING; ";
    // " WARNING " with its two spaces is nine characters, columns 29 to 37, and the spaces have to
    // blink too.
    for (int c = 29; c <= 37; ++c) {
        if (!ptyBlinks(run, 23, c)) faults << "WARNING not blinking at column " << c << "; ";
    }
    if (!ptyTextAt(run, 23, 40, "         0")) faults << "score field '" << ptyRow(run, 23).substr(40, 10) << "'; ";
    return faults.str();
}

bool ptyShowsGameStart(PtyRun* run) { return ptyGameStartFaults(run).empty(); }

bool ptyMove(PtyRun* run, PtyMove* move, int timeoutMillis) {
    *move = PtyMove{};
    if (!ptyFindPlayer(run, &move->fromRow, &move->fromCol)) return false;
    move->scoreBefore = ptyScore(run);
    // Noted before the key is typed, so that only a bell rung by this move counts as meeting a
    // ghost.
    int bells = run->bells;
    // The first neighbour that holds a typable character and no ghost.
    for (int dr = -1; dr <= 1 && move->key == 0; ++dr) {
        for (int dc = -1; dc <= 1 && move->key == 0; ++dc) {
            int r = move->fromRow + dr, c = move->fromCol + dc;
            unsigned ch = ptyChar(run, r, c);
            if ((dr == 0 && dc == 0) || ch < 32 || ch > 126 || ptyBlinks(run, r, c)) continue;
            move->key = static_cast<char>(ch);
            move->toRow = r;
            move->toCol = c;
        }
    }
    if (move->key == 0) return false;
    ptyType(run, std::string(1, move->key));
    // Scored when the player stands on the new cell and the score has moved
    // on by one; a ghost met there (the bell, or ten points) ends the wait too.
    bool scored = ptyWaitUntil(
        run,
        [&] {
            // The wait looks between small pieces of output, so the player may be drawn before the
            // score or after it; both must have arrived.
            if (ptyChar(run, move->toRow, move->toCol) != PTY_PLAYER_GLYPH) return false;
            long score = ptyScore(run);
            return score == move->scoreBefore + 1 || score == move->scoreBefore + 10 || run->bells != bells;
        },
        timeoutMillis);
    // Filled in even when the wait timed out, so a failing test can report the score that was
    // showing.
    move->scoreAfter = ptyScore(run);
    move->ghostMet = run->bells != bells || move->scoreAfter == move->scoreBefore + 10;
    return scored;
}

// Uses the first place where the text stands. strtol skips spaces and line ends before the number
// and gives 0 when no digits follow; -1 means that the text is not on the screen.
long ptyNumberAfter(PtyRun* run, const std::string& text) {
    std::string screen = ptyScreen(run);
    size_t at = screen.find(text);
    return at == std::string::npos ? -1 : std::strtol(screen.c_str() + at + text.size(), nullptr, 10);
}
