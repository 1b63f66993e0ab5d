// The built program waiting for the player file's lock, which this test
// holds for three seconds as another Keyhaunt in the directory would: the
// waiting line on the last row, in ASCII in any locale, the row put back
// once the lock is had, and the keys typed meanwhile taken by the screen
// that follows. And the reports and the practice board, which say on
// standard error that they wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "piperun.h"
#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 10000;
constexpr int HELD_MILLIS = 3000;
const std::string WAITING = "Waiting for another Keyhaunt using Names in this directory...";

// Ann, and Bob with a stored board of set A.
std::string twoPlayers() {
    StoredRecord ann;
    ann.recordNo = 1;
    ann.name = nameField("Ann", ' ');
    StoredRecord bob;
    bob.recordNo = 2;
    bob.name = nameField("Bob", ' ');
    bob.boardSaved = 1;
    bob.savedLetter1 = 'A';
    bob.savedBoard = std::string(layout::BOARD_BYTES, 'a');
    return recordBytes(ann) + recordBytes(bob);
}

// The lock on the directory, held as another program holds it.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const std::string& dir) {
        fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // not the program's too
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    void release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~HeldLock() { release(); }
};

long long millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool blank(const std::string& row) { return row.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// A sign-in while another program holds the lock for three seconds: a
// second of quiet, then the waiting line until the lock is had, then the
// last row as it was. A returning player sees the question of the stored
// board under a clean screen; a new player who typed the board's letter and
// Enter meanwhile gets that board, its screen never waiting for them.
TEST(LockWait, ASignInWhileTheLockIsHeldElsewhereSaysSoAndKeepsTheKeys) {
    struct {
        const char* what;
        const char* name;
        const char* lang;
        std::string typedMeanwhile;
        std::string then;
    } const cases[] = {
        {"a returning player, nothing typed, UTF-8", "Bob", "C.UTF-8", "", "Would you like to use the"},
        {"a new player typing the board meanwhile, LANG=C", "Dee", "C", "A\r", "Watch me make the board"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFileBytes(dir.file("Names"), twoPlayers());
        PtyOptions how;
        how.workDir = dir.path;
        how.env = {std::string("LANG=") + c.lang};
        PtyRun* run = ptyLaunch(how);
        ASSERT_EQ(ptyDialogue(run,
                              {{"", "Would you like instructions ?"},
                               {"n", "What is your name ?"},
                               {std::string(c.name) + "\r", "Is that correct ?  [ Y or N ] :"}},
                              WAIT_MILLIS),
                  "");
        HeldLock lock(dir.path);
        ptyType(run, "y");
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(ptyWaitFor(run, WAITING, 2500)) << ptyScreen(run);
        long long toldAfter = millisSince(start);
        EXPECT_GE(toldAfter, 900) << "told before a second had passed";
        EXPECT_TRUE(ptyTextAt(run, 24, 0, WAITING)) << ptyScreen(run);
        EXPECT_EQ(ptyScreen(run).find(c.then), std::string::npos) << "went on while the lock was held";
        ptyType(run, c.typedMeanwhile);
        ptyPump(run, static_cast<int>(HELD_MILLIS - millisSince(start)));
        EXPECT_TRUE(ptyTextAt(run, 24, 0, WAITING)) << "the line stands while the wait lasts\n" << ptyScreen(run);
        lock.release();
        ASSERT_TRUE(ptyWaitFor(run, c.then, WAIT_MILLIS)) << ptyScreen(run);
        EXPECT_TRUE(ptyWaitUntil(
            run, [&] { return blank(ptyRow(run, 24)); }, WAIT_MILLIS))
            << ptyScreen(run);
        if (c.typedMeanwhile.empty()) {
            // The screen as it stood, the question under the name.
            EXPECT_TRUE(ptyTextAt(run, 7, 0, "Is that correct ?  [ Y or N ] :")) << ptyScreen(run);
            EXPECT_TRUE(ptyTextAt(run, 8, 0, "y")) << ptyScreen(run);
            EXPECT_EQ(ptyScreen(run).find(WAITING), std::string::npos) << ptyScreen(run);
            ASSERT_EQ(ptyDialogue(run, {{"n", "BOARD CHOICES"}}, WAIT_MILLIS), "");
        } else {
            EXPECT_NE(ptyScreen(run).find("Watch me make the board"), std::string::npos);
        }
        ptyFinish(run);
    }
}

// The reports take the lock only to note the length of the file, and wait
// for it as the game does: past a second, standard error says so, and the
// report is the file as it was once the lock was had.
TEST(LockWait, TheReportsSayOnStandardErrorThatTheyWait) {
    const std::string told = "keyhaunt: " + WAITING + "\n";
    struct {
        const char* what;
        std::vector<std::string> args;
        int heldMillis;
        std::string err;
        std::string inOut;
    } const cases[] = {
        {"the score table, a moment", {"--scores"}, 300, "", "    1  Ann"},
        {"the score table", {"--scores"}, 1500, told, "    1  Ann"},
        {"the stats", {"--stats", "Ann"}, 1500, told, "Typing progress of Ann: 3 games"},
        // The lock is waited for at the reading; the store comes after it.
        {"the practice board", {"--practice", "Ann"}, 1500, told, "Practice board for Ann: s (slowest), padded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFileBytes(dir.file("Names"), twoPlayers());
        std::string game =
            "keyhaunt-1\t2026-12-20T09:00:00\tAnn\tA-\t43\t0\t50\t43\t7\t60.000\t97:40:4000,115:3:3000\n";
        writeFileBytes(dir.file("Keyhaunt.log"), game + game + game);
        HeldLock lock(dir.path);
        PipeRun started = pipeStart({.args = c.args, .workDir = dir.path});
        usleep(static_cast<useconds_t>(c.heldMillis) * 1000);
        lock.release();
        PipeOutcome outcome = pipeFinish(started);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_NE(outcome.out.find(c.inOut), std::string::npos) << outcome.out;
    }
}
