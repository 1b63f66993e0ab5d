// The wait for the player file's lock as the player sees it, against a real
// second process that holds a part of the lock in a fresh temporary
// directory: the waiting line on the last row after a second, the row put
// back from the copy, the keys typed meanwhile left unread; and, by the file
// layer's fault injection, no lock at all told once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/files.h"
#include "players/lockwait.h"
#include "records/history.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"

namespace {

const std::string WAITING = "Waiting for another Keyhaunt using Names in this directory...";
const std::string UNLOCKED = "Names is not locked: another player's game may be lost";

// Both files there, so that each part of the lock can be held elsewhere.
struct LockDir : TempDir {
    LockDir() {
        fakeReset();
        writeFileBytes(PLAYER_FILE_NAME, encoded(namedRecord(1, "Ann")));
        writeFileBytes(HISTORY_FILE_NAME, "");
    }
    ~LockDir() { resetProgram(); }
};

// Another program holding the lock on path (a file, or "." for the
// directory) for the given time, from when this returns.
pid_t holdElsewhere(const char* path, int millis) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path, O_RDONLY);
        char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1) _exit(1);
        usleep(static_cast<useconds_t>(millis) * 1000);
        _exit(0);
    }
    close(ready[1]);
    char held = 'n';
    if (read(ready[0], &held, 1) != 1 || held != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }
    close(ready[0]);
    return child;
}

long long millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// True when another process could take every part of the lock now.
bool lockFree() {
    return inChild([] {
               for (const char* path : {".", PLAYER_FILE_NAME, HISTORY_FILE_NAME}) {
                   int fd = open(path, O_RDONLY);
                   if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return 1;
               }
               return 0;
           }) == 0;
}

}  // namespace

// Another program holds a part of the lock: under a second nothing is said;
// past it the last row says so until the lock is had, and is then what it
// was, the cursor and the look as they stood. No key is read meanwhile.
TEST(LockWait, AWaitPastASecondIsToldOnTheLastRowThenTheRowIsPutBack) {
    struct {
        const char* what;
        const char* held;
        int millis;
        bool told;
    } const cases[] = {
        {"the directory, a moment", ".", 300, false},
        {"the directory", ".", 1600, true},
        {"Names", PLAYER_FILE_NAME, 1600, true},
        {"the history", HISTORY_FILE_NAME, 1600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockDir dir;
        setCursor(24, 0);
        writeText("%s", "what the last row held");
        setCursor(10, 5);
        writeText(BLINK_ON);
        writeText("x");
        fakeType("ab");
        fakeClearWritten();
        pid_t holder = holdElsewhere(c.held, c.millis);
        ASSERT_GT(holder, 0);
        auto start = std::chrono::steady_clock::now();
        holdPlayerFile();
        long long waited = millisSince(start);
        EXPECT_GE(waited, c.millis - 50) << "the lock was had while held elsewhere";
        std::string written = fakeWritten();
        size_t note = written.find("\x1b[25;1H");
        EXPECT_EQ(note != std::string::npos && written.find(WAITING, note) != std::string::npos, c.told) << written;
        EXPECT_EQ(screenCopyFaults(), "") << "the last row is not put back:\n" << screenText();
        EXPECT_EQ(screenRow(24).rfind("what the last row held", 0), 0u);
        EXPECT_EQ(cursorRow(), 10);
        EXPECT_EQ(cursorCol(), 6);
        EXPECT_EQ(fakeUnread(), "ab") << "keys typed meanwhile are left for the screen that follows";
        EXPECT_FALSE(lockFree());
        releasePlayerFile();
        EXPECT_TRUE(lockFree());
        waitpid(holder, nullptr, 0);
    }
}

// No part of the lock can be had, as on a network file system without
// locks: the last row says so once in a run, for a moment, and the game goes
// on. A lock of which a part holds says nothing.
TEST(LockWait, NoLockAtAllIsToldOnceAndTheGameGoesOn) {
    struct {
        const char* what;
        int reason;
        int failures;  // of the three parts, in their order
        bool told;
    } const cases[] = {
        {"every part refused, no locks available", ENOLCK, 3, true},
        {"every part refused, a descriptor not for writing", EBADF, 3, true},
        {"the directory's refused", ENOLCK, 1, false},
        {"the directory's and Names' refused", ENOLCK, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockDir dir;
        writeText(CLEAR_SCREEN);
        writeText("%s", "the screen");
        for (int round = 0; round < 2; round++) {
            fakeClearWritten();
            long long slept = fakeSleptMicros();
            injectFileFault(FILE_LOCK, 1, c.reason, c.failures);
            holdPlayerFile();
            releasePlayerFile();
            bool told = fakeWritten().find(UNLOCKED) != std::string::npos;
            EXPECT_EQ(told, c.told && round == 0) << "round " << round;
            if (told) {
                EXPECT_EQ(screenRow(24).rfind(UNLOCKED, 0), 0u) << screenText();
                EXPECT_GE(fakeSleptMicros() - slept, 2000000) << "the note stands a moment";
                EXPECT_EQ(screenRow(0).rfind("the screen", 0), 0u);
            }
            EXPECT_TRUE(lockFree());
        }
        // The next screen takes the note with it.
        writeText(CLEAR_SCREEN);
        EXPECT_EQ(screenCopyFaults(), "");
    }
}
