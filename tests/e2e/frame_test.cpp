// The built program in a pseudo-terminal: what it needs of its terminal, the
// window-size wait, and the terminal as it was found after every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "pty.h"
#include "testfiles.h"

namespace {

constexpr const char* WELCOME = "Welcome to Keyhaunt";
constexpr int TIMEOUT_MILLIS = 5000;

// Every run starts on the welcome screen; without it there is nothing to drive.
#define REQUIRE_WELCOME(run)                                       \
    if (!ptyWaitFor(run, WELCOME, TIMEOUT_MILLIS)) {               \
        ADD_FAILURE() << "no welcome screen:\n" << ptyScreen(run); \
        ptyFinish(run);                                            \
        return;                                                    \
    }

// Runs the program with the given descriptors as standard input and output
// and TERM set to term (nullptr: unset); returns its wait status and what
// it wrote on standard error.
int runWithoutTerminal(int input, int output, const char* term, std::string& errors) {
    int errorPipe[2];
    EXPECT_EQ(pipe(errorPipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(input, 0);
        dup2(output, 1);
        dup2(errorPipe[1], 2);
        close(errorPipe[0]);
        if (term) {
            setenv("TERM", term, 1);
        } else {
            unsetenv("TERM");
        }
        alarm(10);  // a program that starts the game after all ends by the alarm
        execl(KEYHAUNT_BINARY, KEYHAUNT_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errorPipe[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(errorPipe[0], buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<size_t>(n));
    close(errorPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

const std::string DUMB =
    "keyhaunt: this terminal cannot place the cursor (TERM=dumb); it needs an ANSI terminal of at least 80 x 25\n";
const std::string NOT_A_TERMINAL =
    "keyhaunt: this terminal cannot place the cursor (standard output is not a terminal); it needs an ANSI "
    "terminal of at least 80 x 25\n";

}  // namespace

// Where the cursor cannot be placed the game says so and ends, status 1,
// having written nothing to the terminal and left its modes alone.
TEST(Terminal, RefusesToRunWithoutATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(ptyOpenPair(&master, &slave), 0);
    ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int devNull = open("/dev/null", O_RDWR);
    int toPipe[2];
    ASSERT_EQ(pipe(toPipe), 0);
    struct Case {
        const char* what;
        int input, output;
        const char* term;
        std::string errors;
    } cases[] = {
        {"TERM=dumb on a terminal", slave, slave, "dumb", DUMB},
        {"TERM=dumb, output to a pipe", slave, toPipe[1], "dumb", DUMB},
        {"output to a pipe", slave, toPipe[1], "xterm-256color", NOT_A_TERMINAL},
        {"output to /dev/null", slave, devNull, "xterm-256color", NOT_A_TERMINAL},
        {"output to a pipe, TERM unset", slave, toPipe[1], nullptr, NOT_A_TERMINAL},
        {"neither a terminal", devNull, devNull, "xterm-256color", NOT_A_TERMINAL},
        {"input from /dev/null", devNull, slave, "xterm-256color",
         "keyhaunt: needs a terminal on standard input and output\n"},
    };
    for (const Case& c : cases) {
        std::string errors;
        int status = runWithoutTerminal(c.input, c.output, c.term, errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": status " << status;
        EXPECT_EQ(errors, c.errors) << c.what;
        char shown[256];
        EXPECT_EQ(read(master, shown, sizeof shown), -1) << c.what << ": something reached the terminal";
        struct termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag) << c.what;
    }
    close(toPipe[0]);
    close(toPipe[1]);
    close(devNull);
    close(slave);
    close(master);
}

// Only "dumb" is refused: with TERM unset, empty or unknown the game plays
// with its ANSI sequences as on any terminal.
TEST(Terminal, AnUnsetOrUnknownTermStillPlays) {
    for (const char* entry : {"TERM", "TERM=", "TERM=no-such-terminal", "TERM=dumb-but-not-quite"}) {
        ScratchDir dir;
        PtyOptions how;
        how.workDir = dir.path;
        how.env = {entry};  // "TERM" alone takes it out of the environment
        PtyRun* run = ptyLaunch(how);
        EXPECT_TRUE(ptyWaitFor(run, WELCOME, TIMEOUT_MILLIS)) << entry << ":\n" << ptyScreen(run);
        ptyFinish(run);
    }
}

TEST(Terminal, WaitsForAWindowOfAtLeast80By25) {
    ScratchDir dir;
    PtyOptions small;
    small.workDir = dir.path;
    small.rows = 20;
    small.cols = 70;
    PtyRun* run = ptyLaunch(small);
    EXPECT_TRUE(ptyWaitFor(run, "Please make the window at least 80 x 25; it is now 70 x 20.", TIMEOUT_MILLIS))
        << ptyScreen(run);
    ptyResize(run, 25, 75);
    EXPECT_TRUE(ptyWaitFor(run, "it is now 75 x 25.", TIMEOUT_MILLIS)) << ptyScreen(run);
    EXPECT_EQ(ptyWaitExit(run, 300), -1) << "the program must wait, not end";
    ptyResize(run, 30, 100);
    EXPECT_TRUE(ptyWaitFor(run, WELCOME, TIMEOUT_MILLIS)) << ptyScreen(run);
    EXPECT_EQ(ptyScreen(run).find("Please make the window"), std::string::npos) << ptyScreen(run);
    ptySignal(run, SIGTERM);
    int status = ptyWaitExit(run, TIMEOUT_MILLIS);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(ptyModesRestored(run));
    ptyFinish(run);
}

TEST(Terminal, StartsOnTheWelcomeScreen) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    REQUIRE_WELCOME(run);
    EXPECT_EQ(ptyWaitExit(run, 200), -1) << "the program must wait for the player";
    ptyFinish(run);
}

TEST(Terminal, EndingSignalsLeaveTheTerminalAsFound) {
    for (int sig : {SIGTERM, SIGHUP}) {
        ScratchDir dir;
        PtyRun* run = ptyStart(dir.path);
        REQUIRE_WELCOME(run);
        ptySignal(run, sig);
        int status = ptyWaitExit(run, TIMEOUT_MILLIS);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": status " << status;
        EXPECT_TRUE(ptyModesRestored(run)) << strsignal(sig);
        ptyFinish(run);
    }
}

TEST(Terminal, EndsWhenTheTerminalIsClosed) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    REQUIRE_WELCOME(run);
    ptyHangUp(run);
    EXPECT_NE(ptyWaitExit(run, 1000), -1) << "still running a second after the terminal went away";
    ptyFinish(run);
}

TEST(Terminal, BreakKeysAreKeysWhileGuarded) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    REQUIRE_WELCOME(run);
    ptyType(run, "\x03\x1c\x1a");
    EXPECT_EQ(ptyWaitExit(run, 500), -1) << "Ctrl-C, Ctrl-\\ or Ctrl-Z ended or stopped the program";
    int status = 0;
    ptySignal(run, SIGTERM);
    status = ptyWaitExit(run, TIMEOUT_MILLIS);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    ptyFinish(run);
}

// From the welcome screen to E at the end-of-game menu, by the shortest way:
// a new player, board A, not stored, 200 points, ^A, then ^A and E at once.
TEST(Terminal, PlaysToTheEndAndLeavesTheTerminalAsFound) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    REQUIRE_WELCOME(run);
    ASSERT_EQ(ptyDialogue(run,
                          {
                              // Keys typed before the offer shows are discarded with its type-ahead.
                              {"", "Y or N : "},
                              {"N", "What is your name"},
                              {"ann\r", "Is that correct"},
                              {"Y", "BOARD CHOICES"},
                              {"A\r", "save the new Board"},
                              {"N", "How many points"},
                              {"200\r", "Is that correct"},
                              {"Y", "Control character"},
                              {"\x01", "Press any letter"},
                              {"s", "WARNING"},
                              {"\x03\x1c\x1a", "WARNING"},
                              {"\x01", "End this session"},
                              {"E", "End the program"},
                          },
                          20000),
              "");
    ptyType(run, "E");
    int status = ptyWaitExit(run, TIMEOUT_MILLIS);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ptyModesRestored(run));
    ptyFinish(run);
}
