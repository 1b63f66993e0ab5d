// The file layer over real files in a fresh temporary directory: the four
// modes, transfers cut short by pipes, full devices and size limits, the
// counted directory lock, where data files are found, and the failures the
// tests inject.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/files.h"
#include "testfiles.h"
#include "testusers.h"

namespace {

// No fault left armed once a test is over.
struct FilesDir : TempDir {
    ~FilesDir() {
        for (int op = 0; op < FILE_OP_KINDS; op++) injectFileFault(static_cast<FileOp>(op), 0);
        injectAnyFileFault(0);
        releaseDirectoryLock();
    }
};

std::string readAll(int fd) {
    std::string bytes;
    unsigned char buffer[64];
    for (int n; (n = fileRead(fd, buffer, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

bool writes(int fd, const char* text) {
    int count = static_cast<int>(std::strlen(text));
    return fileWrite(fd, reinterpret_cast<const unsigned char*>(text), count) == count;
}

// Whether another process could take the lock on path now (a file that
// cannot be read is opened for writing).
bool freeToLock(const char* path) {
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path, O_RDONLY | O_NONBLOCK);
        if (fd < 0) fd = open(path, O_WRONLY | O_NONBLOCK);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool directoryFree() { return freeToLock("."); }

// Run as the copy that DataFiles.InstalledCopies makes, this program opens
// the data file named in the environment, writes what it read (or
// "missing") to the file named there, and ends before any test runs.
const bool probing = [] {
    const char* name = std::getenv("KEYHAUNT_PROBE_NAME");
    const char* out = std::getenv("KEYHAUNT_PROBE_OUT");
    if (name == nullptr || out == nullptr) return false;
    int fd = openDataFile(name);
    std::string read = fd >= 0 ? readAll(fd) : "missing";
    int outFd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool written = outFd >= 0 && write(outFd, read.data(), read.size()) == static_cast<ssize_t>(read.size());
    std::_Exit(written ? 0 : 1);
}();

}  // namespace

TEST(FileModes, OpenWhatTheyShouldAndTruncateNothing) {
    struct Case {
        const char* name;
        FileMode mode;
        bool exists;
        bool opens;
        const char* written;  // written at the start once open, or nullptr
        const char* after;    // the file afterwards, or nullptr for no file
    };
    const Case cases[] = {
        {"read-only, existing", FILE_READ_ONLY, true, true, nullptr, "abc"},
        {"read-only, missing", FILE_READ_ONLY, false, false, nullptr, nullptr},
        {"create-new, missing", FILE_CREATE_NEW, false, true, nullptr, ""},
        {"create-new, existing", FILE_CREATE_NEW, true, false, nullptr, "abc"},
        {"read-write, existing", FILE_READ_WRITE, true, true, "X", "Xbc"},
        {"read-write, missing", FILE_READ_WRITE, false, false, nullptr, nullptr},
        {"write-only, existing", FILE_WRITE_ONLY, true, true, "XY", "XYc"},
        {"write-only, missing", FILE_WRITE_ONLY, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilesDir dir;
        if (c.exists) writeFileBytes("f", "abc");
        int fd = fileOpen("f", c.mode);
        ASSERT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            if (c.written != nullptr) {
                EXPECT_TRUE(writes(fd, c.written));
            }
            EXPECT_TRUE(fileClose(fd));
        }
        struct stat info;
        ASSERT_EQ(stat("f", &info) == 0, c.after != nullptr);
        if (c.after != nullptr) {
            EXPECT_EQ(fileBytes("f"), c.after);
        }
        if (c.mode == FILE_CREATE_NEW && !c.exists) {
            EXPECT_EQ(info.st_mode & 0777, newFileMode());
        }
    }
}

TEST(FileModes, ReadOnlyTakesNoWriteAndWriteOnlyNoRead) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    int fd = fileOpen("f", FILE_READ_ONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileWrite(fd, reinterpret_cast<const unsigned char*>("x"), 1), -1);
    EXPECT_EQ(std::string(fileFailure()), std::strerror(EBADF));
    fileClose(fd);
    fd = fileOpen("f", FILE_WRITE_ONLY);
    ASSERT_GE(fd, 0);
    unsigned char byte;
    EXPECT_EQ(fileRead(fd, &byte, 1), -1);
    fileClose(fd);
    EXPECT_EQ(fileBytes("f"), "abc");
}

TEST(FileTransfers, AReadCarriesOnThroughPartialTransfersToItsCount) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t writer = fork();
    if (writer == 0) {
        close(pipeEnds[0]);
        // Three pieces with pauses, so that each reaches the reader alone.
        for (const char* piece : {"abc", "de", "fghij"}) {
            if (write(pipeEnds[1], piece, std::strlen(piece)) < 0) _exit(1);
            usleep(20000);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    unsigned char bytes[16];
    EXPECT_EQ(fileRead(pipeEnds[0], bytes, 7), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 7), "abcdefg");
    EXPECT_EQ(fileRead(pipeEnds[0], bytes, 16), 3) << "the end of the input ends a read short";
    EXPECT_EQ(fileRead(pipeEnds[0], bytes, 16), 0);
    close(pipeEnds[0]);
    waitpid(writer, nullptr, 0);
}

TEST(FileTransfers, AReadTakesWhatAFifoHasWithoutWaiting) {
    FilesDir dir;
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    int fd = openDataFile("fifo");
    ASSERT_GE(fd, 0) << "the open waits for no writer";
    int writer = open("fifo", O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abc", 3), 3);
    unsigned char bytes[16];
    EXPECT_EQ(fileRead(fd, bytes, 16), 3);
    EXPECT_EQ(fileRead(fd, bytes, 16), -1) << "nothing more to be had at once";
    close(writer);
    fileClose(fd);
}

// Anything but a regular file fails as the open, at once and with no
// descriptor left: a FIFO with no writer, a device, a directory, a link to
// either; a link to a regular file is taken.
TEST(FileModes, TakeOnlyARegularFileAndNeverWait) {
    FilesDir dir;
    writeFileBytes("regular", "abc");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    ASSERT_EQ(symlink("/dev/full", "device"), 0);
    ASSERT_EQ(symlink("/dev/null", "null"), 0);
    ASSERT_EQ(symlink("fifo", "to-fifo"), 0);
    ASSERT_EQ(symlink("regular", "to-regular"), 0);
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {{"fifo", false}, {"folder", false},  {"device", false},
                 {"null", false}, {"to-fifo", false}, {"to-regular", true}};
    int before = openDescriptors();
    for (const Case& c : cases) {
        for (FileMode mode : {FILE_READ_ONLY, FILE_READ_WRITE, FILE_WRITE_ONLY}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            int fd = fileOpen(c.name, mode);
            EXPECT_EQ(fd >= 0, c.opens);
            if (fd >= 0) {
                EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK) << "transfers wait as they always do";
                EXPECT_TRUE(fileClose(fd));
            } else if (mode == FILE_READ_ONLY) {
                EXPECT_EQ(std::string(fileFailure()),
                          std::string(c.name) == "folder" ? "Is a directory" : "Not a regular file");
                EXPECT_FALSE(fileMissing());
                EXPECT_FALSE(fileAlreadyThere());
            }
        }
    }
    int append = fileOpen("regular", FILE_APPEND);
    EXPECT_TRUE(fcntl(append, F_GETFL) & O_APPEND) << "an append that waits again is still an append";
    EXPECT_TRUE(fileClose(append));
    EXPECT_EQ(fileOpen("fifo", FILE_APPEND), -1);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(fileOpen("missing", FILE_READ_ONLY), -1);
    EXPECT_TRUE(fileMissing());
    EXPECT_EQ(fileOpen("regular", FILE_CREATE_NEW), -1);
    EXPECT_TRUE(fileAlreadyThere());
}

// The modes of every open, with what each must give on a name that a link
// or a hard link holds.
constexpr FileMode EVERY_MODE[] = {FILE_READ_ONLY, FILE_CREATE_NEW, FILE_READ_WRITE, FILE_WRITE_ONLY, FILE_APPEND};

// Opens name in each mode and closes it again; "" when each did as
// expected (reason nullptr: opens; otherwise fails with that reason, and a
// create-new fails on the name taken), else what went wrong.
std::string opensInEveryMode(const char* name, const char* reason) {
    std::string wrong;
    for (FileMode mode : EVERY_MODE) {
        int fd = fileOpen(name, mode);
        const char* expected = mode == FILE_CREATE_NEW ? std::strerror(EEXIST) : reason;
        std::string got = fd >= 0 ? "opened" : fileFailure();
        if (fd >= 0) fileClose(fd);
        if (got != (expected == nullptr ? "opened" : expected)) {
            wrong += std::string(name) + " in mode " + std::to_string(mode) + ": " + got + "; ";
        } else if (fd < 0 && fileMissing()) {
            wrong += std::string(name) + " in mode " + std::to_string(mode) + " counts as missing; ";
        }
    }
    return wrong;
}

// The player's own links are followed, through a folder and another link
// too, each link's target taken from the link's own folder; a link to no
// file fails every open and no file is made at its target; a hard link
// fails every open, and the lock leaves the file alone.
TEST(FileLinks, OnlyThePlayersOwnLinksAreFollowedAndNoneThatLeadsNowhere) {
    struct Case {
        const char* what;
        std::function<void()> make;  // makes "f" beside "target", which holds "abc"
        const char* reason;          // of every failed open; nullptr: they open
        bool lockedThrough;          // the lock on "f" locks "target"
    } cases[] = {
        {"the player's own link", [] { ASSERT_EQ(symlink("target", "f"), 0); }, nullptr, true},
        {"an own link to an own link in a folder",
         [] {
             ASSERT_EQ(mkdir("sub", 0700), 0);
             ASSERT_EQ(symlink("../target", "sub/link"), 0);
             ASSERT_EQ(symlink("sub/link", "f"), 0);
         },
         nullptr, true},
        {"an own link to no file", [] { ASSERT_EQ(symlink("gone", "f"), 0); }, "a symbolic link to no file", false},
        {"an own link to a link to no file",
         [] {
             ASSERT_EQ(symlink("gone", "middle"), 0);
             ASSERT_EQ(symlink("middle", "f"), 0);
         },
         "a symbolic link to no file", false},
        {"a hard link", [] { ASSERT_EQ(link("target", "f"), 0); }, "a file with more than one hard link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilesDir dir;
        writeFileBytes("target", "abc");
        c.make();
        EXPECT_EQ(opensInEveryMode("f", c.reason), "");
        lockDirectory("f");
        EXPECT_EQ(!freeToLock("target"), c.lockedThrough);
        unlockDirectory();
        EXPECT_EQ(fileBytes("target"), "abc");
        struct stat info;
        EXPECT_NE(lstat("gone", &info), 0) << "a file was made at the link's target";
    }
}

// A link planted by another user in a directory shared with the player, to
// a file of the player's or to one the player would make: never followed,
// by any open or the lock, nor where the player's own link leads to it. In
// a sticky directory, where each may remove only their own, and in a
// setgid group directory, where every member may replace any name.
TEST(FileLinks, ALinkPlantedByAnotherUserIsNeverFollowed) {
    TestUsers users("kh17links", {"kh17links-attacker", "kh17links-victim"});
    if (!users.missing.empty()) GTEST_SKIP() << users.missing;
    const uid_t attacker = users.uid(0), victim = users.uid(1);
    ScratchDir top;
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    const std::string home = top.file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), victim, users.gid), 0);
    const std::string profile = home + "/.profile", bashrc = home + "/.bashrc", login = home + "/.bash_login";
    for (const std::string& file : {profile, bashrc}) {
        writeFileBytes(file, "export PATH=$HOME/bin:$PATH\n");
        ASSERT_EQ(chown(file.c_str(), victim, users.gid), 0);
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    }
    struct Kind {
        const char* what;
        const char* folder;
        mode_t mode;
    } kinds[] = {{"a sticky directory", "sticky", 01777}, {"a setgid group directory", "group", 02775}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string shared = top.file(kind.folder);
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), 0, users.gid), 0);
        ASSERT_EQ(chmod(shared.c_str(), kind.mode), 0);
        std::string planted = asUser(attacker, users.gid, [&] {
            bool made = symlink(profile.c_str(), (shared + "/Names").c_str()) == 0 &&
                        symlink(bashrc.c_str(), (shared + "/Keyhaunt.log").c_str()) == 0 &&
                        symlink(login.c_str(), (shared + "/to-nothing").c_str()) == 0;
            return made ? std::string() : std::string("planting: ") + std::strerror(errno);
        });
        ASSERT_EQ(planted, "");
        const std::string own = home + "/own-" + kind.folder;
        std::string seen = asUser(victim, users.gid, [&] {
            if (symlink((shared + "/Names").c_str(), own.c_str()) != 0) return std::string("own link not made");
            if (chdir(shared.c_str()) != 0) return std::string("no way in");
            const char* refused = "a symbolic link owned by another user";
            std::string wrong = opensInEveryMode("Names", refused) + opensInEveryMode("Keyhaunt.log", refused) +
                                opensInEveryMode("to-nothing", refused) + opensInEveryMode(own.c_str(), refused);
            lockDirectory("Names", "Keyhaunt.log");
            if (directoryLockState() != LOCK_HELD) wrong += "the directory's lock is not held; ";
            if (!freeToLock(profile.c_str()) || !freeToLock(bashrc.c_str())) wrong += "the lock took a victim's file; ";
            unlockDirectory();
            return wrong;
        });
        EXPECT_EQ(seen, "");
        EXPECT_EQ(fileBytes(profile), "export PATH=$HOME/bin:$PATH\n");
        EXPECT_EQ(fileBytes(bashrc), "export PATH=$HOME/bin:$PATH\n");
        EXPECT_NE(access(login.c_str(), F_OK), 0) << "a file was made at the planted link's target";
    }
}

// New files are 0666 less the umask: shared with a group under 002, readable
// by all under 022, the player's alone under 077.
TEST(FilePermissions, NewFilesAreMadeAsTheUmaskLets) {
    for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
        FilesDir dir;
        mode_t before = umask(mask);
        for (FileMode mode : {FILE_CREATE_NEW, FILE_APPEND}) {
            const char* name = mode == FILE_CREATE_NEW ? "new" : "appended";
            int fd = fileOpen(name, mode);
            EXPECT_GE(fd, 0) << name;
            if (fd >= 0) fileClose(fd);
            struct stat info;
            ASSERT_EQ(stat(name, &info), 0) << name;
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name;
        }
        umask(before);
    }
}

TEST(FileTransfers, AFullDeviceFailsTheWriteWithItsReason) {
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    unsigned char bytes[100] = {};
    EXPECT_EQ(fileWrite(fd, bytes, 100), -1);
    EXPECT_EQ(std::string(fileFailure()), std::strerror(ENOSPC));
    fileClose(fd);
}

TEST(FileTransfers, AWriteCutShortByASizeLimitCountsWhatWentIn) {
    FilesDir dir;
    writeFileBytes("f", "");
    int status = inChild([] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        int fd = fileOpen("f", FILE_WRITE_ONLY);
        if (fd < 0) return 11;
        unsigned char bytes[1740] = {};
        if (fileWrite(fd, bytes, 1740) != 100) return 12;
        if (std::string(fileFailure()) != std::strerror(EFBIG)) return 13;
        if (!fileSeek(fd, 100) || fileWrite(fd, bytes, 1) != -1) return 14;
        return fileClose(fd) ? 0 : 15;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes("f").size(), 100u);
}

// A write that a size limit cuts short is undone: the bytes it changed are
// the old ones again, and a file it lengthened is as long as it was.
TEST(FileTransfers, AWriteCutShortIsUndone) {
    struct Case {
        const char* what;
        int size;    // of the file before
        int offset;  // where the write goes; the old bytes there are the file's
        int count;   // of the write
        int limit;   // the file size limit
    } cases[] = {
        {"a new record behind the end", 10, 10, 1740, 100},
        {"a new record over stray bytes", 30, 10, 1740, 100},
        {"a record in place", 3000, 1740, 1740, 1800},
        {"nothing written at all", 3000, 1740, 1740, 1740},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilesDir dir;
        std::string before;
        for (int i = 0; i < c.size; i++) before += static_cast<char>('a' + i % 26);
        writeFileBytes("f", before);
        int status = inChild([&c] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(c.limit), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            int fd = fileOpen("f", FILE_READ_WRITE);
            unsigned char old[1740], bytes[1740];
            std::memset(bytes, 'X', sizeof bytes);
            if (fd < 0 || !fileSeek(fd, c.offset)) return 11;
            int oldCount = fileRead(fd, old, c.count);
            if (!fileSeek(fd, c.offset)) return 12;
            int written = fileWrite(fd, bytes, c.count);
            if (written == c.count) return 13;
            fileUndoWrite(fd, c.offset, old, oldCount, written);
            if (std::string(fileFailure()) != std::strerror(EFBIG)) return 14;
            return fileClose(fd) ? 0 : 15;
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(fileBytes("f") == before) << fileBytes("f").size() << " bytes";
    }
}

TEST(FileTransfers, SeeksAreAbsolute) {
    FilesDir dir;
    writeFileBytes("f", "0123456789");
    int fd = fileOpen("f", FILE_READ_ONLY);
    ASSERT_GE(fd, 0);
    unsigned char bytes[3];
    EXPECT_TRUE(fileSeek(fd, 6));
    EXPECT_EQ(fileRead(fd, bytes, 3), 3);
    EXPECT_TRUE(fileSeek(fd, 2));
    EXPECT_EQ(fileRead(fd, bytes, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "234");
    EXPECT_FALSE(fileSeek(fd, -1740));
    EXPECT_EQ(std::string(fileFailure()), std::strerror(EINVAL));
    fileClose(fd);
}

TEST(FileTransfers, AReleasedDescriptorKeepsTheReasonOfTheFailure) {
    FilesDir dir;
    EXPECT_EQ(fileOpen("missing", FILE_READ_ONLY), -1);
    writeFileBytes("f", "abc");
    int fd = open("f", O_RDONLY);
    ASSERT_GE(fd, 0);
    fileRelease(fd);
    fileRelease(fd);  // closing a closed descriptor fails, and changes nothing
    EXPECT_EQ(std::string(fileFailure()), std::strerror(ENOENT));
}

TEST(DirectoryLock, IsCountedAndHeldUntilTheOutermostUnlock) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    ASSERT_TRUE(directoryFree());
    ASSERT_TRUE(freeToLock("f"));
    lockDirectory("f");
    lockDirectory("f");
    EXPECT_FALSE(directoryFree());
    EXPECT_FALSE(freeToLock("f")) << "the file is locked with the directory";
    unlockDirectory();
    EXPECT_FALSE(directoryFree()) << "an inner unlock keeps the lock";
    EXPECT_FALSE(freeToLock("f"));
    unlockDirectory();
    EXPECT_TRUE(directoryFree());
    EXPECT_TRUE(freeToLock("f"));
    unlockDirectory();  // one too many changes nothing
    lockDirectory("f");
    lockDirectory("f");
    lockDirectory("f");
    releaseDirectoryLock();
    EXPECT_TRUE(directoryFree()) << "released whatever the count";
    EXPECT_TRUE(freeToLock("f"));
    lockDirectory("f");
    EXPECT_FALSE(directoryFree()) << "and counted afresh";
    unlockDirectory();
    EXPECT_TRUE(directoryFree());
}

// A part whose lock fails is left out until the next outermost lock; the
// others still hold.
TEST(DirectoryLock, APartThatFailsIsLeftOutAndCounted) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    injectFileFault(FILE_LOCK, 1);
    lockDirectory("f");
    EXPECT_TRUE(directoryFree());
    EXPECT_FALSE(freeToLock("f")) << "the file's lock holds without the directory's";
    EXPECT_EQ(directoryLockState(), LOCK_HELD);
    EXPECT_EQ(std::string(fileFailure()), std::strerror(EIO));
    lockDirectory("f");
    EXPECT_TRUE(directoryFree()) << "the inner lock only counts";
    unlockDirectory();
    unlockDirectory();
    EXPECT_TRUE(freeToLock("f"));
    EXPECT_EQ(directoryLockState(), LOCK_OFF);
    lockDirectory("f");
    EXPECT_FALSE(directoryFree()) << "the next outermost lock is taken";
    EXPECT_FALSE(freeToLock("f"));
    unlockDirectory();
}

// What a network file system, or one without locks, does to each part: the
// part is left out, the others hold, and only when none could be had does
// the lock say so.
TEST(DirectoryLock, EachPartRefusedAsANetworkRefusesItLeavesTheOthers) {
    struct Case {
        const char* what;
        int nthLock;   // the first lock call to fail: 1 the directory's, 2 "f"'s, 3 "log"'s
        int failures;  // calls failing in a row from it
        int reason;
        bool directory, file, log;  // held afterwards
        LockState state;
    } cases[] = {
        {"none refused", 0, 0, 0, true, true, true, LOCK_HELD},
        {"the directory's, no locks there", 1, 1, ENOLCK, false, true, true, LOCK_HELD},
        {"the file's, a descriptor not open for writing", 2, 1, EBADF, true, false, true, LOCK_HELD},
        {"the log's, no lock daemon", 3, 1, ENOLCK, true, true, false, LOCK_HELD},
        {"every part, no lock daemon", 1, 3, ENOLCK, false, false, false, LOCK_NONE},
        {"every part, no descriptor open for writing", 1, 3, EBADF, false, false, false, LOCK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilesDir dir;
        writeFileBytes("f", "abc");
        writeFileBytes("log", "line\n");
        injectFileFault(FILE_LOCK, c.nthLock, c.reason, c.failures);
        EXPECT_EQ(tryLockDirectory("f", "log"), c.state);
        injectFileFault(FILE_LOCK, 0);
        EXPECT_EQ(directoryLockState(), c.state);
        EXPECT_EQ(!directoryFree(), c.directory);
        EXPECT_EQ(!freeToLock("f"), c.file);
        EXPECT_EQ(!freeToLock("log"), c.log);
        if (c.state == LOCK_NONE) {
            EXPECT_EQ(std::string(fileFailure()), std::strerror(c.reason)) << "why none could be had";
        }
        // The files stay usable whatever the lock.
        int fd = fileOpen("f", FILE_READ_WRITE);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(writes(fd, "X"));
        EXPECT_TRUE(fileClose(fd));
        unlockDirectory();
        EXPECT_EQ(directoryLockState(), LOCK_OFF);
        EXPECT_TRUE(directoryFree());
        EXPECT_TRUE(freeToLock("f"));
        EXPECT_TRUE(freeToLock("log"));
    }
}

// The access mode of this process's descriptor of path that the lock
// holds, from /proc; -1 when there is none.
int lockDescriptorMode(const std::string& name) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return -1;
    const std::string path = std::string(here) + "/" + name;
    DIR* fds = opendir("/proc/self/fd");
    int mode = -1;
    while (dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (path != target) continue;
        std::string info = fileBytes(std::string("/proc/self/fdinfo/") + entry->d_name);
        size_t at = info.find("flags:");
        if (at != std::string::npos)
            mode = static_cast<int>(std::strtol(info.c_str() + at + 6, nullptr, 8)) & O_ACCMODE;
    }
    if (fds != nullptr) closedir(fds);
    return mode;
}

// Over a network only a descriptor open for writing locks a whole file, so
// each file is locked through one opened read-write where it can be; one
// the player may only read, or only write, is still locked as it can be.
// Under a root test the player is nobody, as root may write anything.
TEST(DirectoryLock, TheFilesAreLockedThroughDescriptorsOpenForWriting) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    writeFileBytes("log", "line\n");
    lockDirectory("f", "log");
    EXPECT_EQ(lockDescriptorMode("f"), O_RDWR);
    EXPECT_EQ(lockDescriptorMode("log"), O_RDWR);
    unlockDirectory();
    bool root = geteuid() == 0;
    ASSERT_TRUE(!root ||
                (chown(".", 65534, 65534) == 0 && chown("f", 65534, 65534) == 0 && chown("log", 65534, 65534) == 0));
    ASSERT_EQ(chmod("f", 0444), 0);
    ASSERT_EQ(chmod("log", 0200), 0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    if (child == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        lockDirectory("f", "log");
        char modes[2] = {static_cast<char>('0' + lockDescriptorMode("f")),
                         static_cast<char>('0' + lockDescriptorMode("log"))};
        if (write(toParent[1], modes, 2) != 2 || read(toChild[0], modes, 1) != 1) _exit(4);
        unlockDirectory();
        _exit(0);
    }
    char modes[2] = {};
    ASSERT_EQ(read(toParent[0], modes, 2), 2);
    EXPECT_EQ(modes[0] - '0', O_RDONLY) << "a file the player may only read";
    EXPECT_EQ(modes[1] - '0', O_WRONLY) << "a file the player may only write";
    EXPECT_FALSE(freeToLock("f"));
    EXPECT_FALSE(freeToLock("log"));
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// Another process holding path's lock until told to let go.
struct LockHolder {
    pid_t pid = -1;
    int tell = -1;
};

LockHolder holdLock(const char* path) {
    int ready[2], tell[2];
    LockHolder holder;
    if (pipe(ready) != 0 || pipe(tell) != 0) return holder;
    holder.pid = fork();
    if (holder.pid == 0) {
        close(tell[1]);  // so that the parent's close ends the read
        int fd = open(path, O_RDONLY);
        char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(tell[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1 || byte != 'y') ADD_FAILURE() << "the holder has no lock on " << path;
    close(ready[0]);
    close(ready[1]);
    close(tell[0]);
    holder.tell = tell[1];
    return holder;
}

void letGo(LockHolder& holder) {
    if (holder.tell >= 0) close(holder.tell);
    if (holder.pid > 0) waitpid(holder.pid, nullptr, 0);
    holder = LockHolder{};
}

// A caller that shows a line of its own while it waits: the try says
// another program holds a part, with the parts before it held meanwhile
// and those after not yet tried; a wait with a limit can end still busy;
// the wait without one ends with the lock.
TEST(DirectoryLock, ATryThenAWaitWithALimitThenOneWithout) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    writeFileBytes("log", "line\n");
    LockHolder holder = holdLock("f");
    EXPECT_EQ(tryLockDirectory("f", "log"), LOCK_BUSY);
    EXPECT_EQ(directoryLockState(), LOCK_BUSY);
    EXPECT_FALSE(directoryFree()) << "the part before is held meanwhile";
    EXPECT_TRUE(freeToLock("log")) << "the part after is not tried yet";
    EXPECT_EQ(waitForDirectoryLock(0), LOCK_BUSY);
    EXPECT_EQ(waitForDirectoryLock(30000), LOCK_BUSY);
    EXPECT_EQ(tryLockDirectory("f", "log"), LOCK_BUSY) << "a call within while busy only counts";
    unlockDirectory();
    letGo(holder);
    EXPECT_EQ(waitForDirectoryLock(-1), LOCK_HELD);
    EXPECT_FALSE(freeToLock("f"));
    EXPECT_FALSE(freeToLock("log"));
    EXPECT_EQ(waitForDirectoryLock(-1), LOCK_HELD) << "nothing to wait for";
    unlockDirectory();
    EXPECT_TRUE(freeToLock("f"));
    EXPECT_TRUE(directoryFree());
    // The last part held elsewhere, let go within the limit.
    holder = holdLock("log");
    EXPECT_EQ(tryLockDirectory("f", "log"), LOCK_BUSY);
    EXPECT_FALSE(freeToLock("f"));
    letGo(holder);
    EXPECT_EQ(waitForDirectoryLock(5000000), LOCK_HELD);
    EXPECT_FALSE(freeToLock("log"));
    unlockDirectory();
}

// A file that comes while a later part is held is taken by a call within
// only when it is free at once: a wait for it, out of order, could be one
// half of two programs waiting on each other.
TEST(DirectoryLock, AFileThatComesLaterIsNotWaitedForOutOfOrder) {
    FilesDir dir;
    writeFileBytes("log", "line\n");
    lockDirectory("f", "log");
    EXPECT_FALSE(freeToLock("log"));
    writeFileBytes("f", "abc");
    LockHolder holder = holdLock("f");
    EXPECT_EQ(tryLockDirectory("f", "log"), LOCK_HELD) << "not waited for";
    letGo(holder);
    EXPECT_TRUE(freeToLock("f")) << "nor taken later by that call";
    unlockDirectory();
    unlockDirectory();
    ASSERT_EQ(unlink("f"), 0);
    lockDirectory("f", "log");
    writeFileBytes("f", "abc");
    lockDirectory("f", "log");
    EXPECT_FALSE(freeToLock("f")) << "free at once, it is taken";
    unlockDirectory();
    unlockDirectory();
}

// The file's lock comes with the first lock call that finds it there; a
// FIFO or a directory of that name is neither waited on nor locked.
TEST(DirectoryLock, TheFileIsLockedOnceItIsThereAndARegularFile) {
    FilesDir dir;
    lockDirectory("f");
    EXPECT_FALSE(directoryFree());
    writeFileBytes("f", "abc");
    EXPECT_TRUE(freeToLock("f")) << "missing at the outermost lock";
    lockDirectory("f");
    EXPECT_FALSE(freeToLock("f")) << "there at an inner one";
    unlockDirectory();
    EXPECT_FALSE(freeToLock("f")) << "held until the outermost unlock";
    unlockDirectory();
    EXPECT_TRUE(freeToLock("f"));
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    for (const char* name : {"fifo", "folder"}) {
        lockDirectory(name);
        EXPECT_FALSE(directoryFree()) << name;
        EXPECT_TRUE(freeToLock(name)) << name;
        unlockDirectory();
    }
}

// The program's side runs as nobody when the tests run as root, who opens
// any directory; the test's side opens the directory before it is made
// unreadable, so that a plain user's run looks at its lock too.
TEST(DirectoryLock, WhereTheDirectoryCannotBeReadTheFileIsLocked) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    bool root = geteuid() == 0;
    ASSERT_TRUE(!root || chown(".", 65534, 65534) == 0);
    ASSERT_TRUE(!root || chown("f", 65534, 65534) == 0);
    // Opened before it is made unreadable: a plain user's test could not
    // look at the directory's lock afterwards.
    int directory = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(chmod(".", 0311), 0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    if (child == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        lockDirectory("f");
        char done = open(".", O_RDONLY) < 0 ? 'y' : 'n';  // the directory is unreadable indeed
        if (write(toParent[1], &done, 1) != 1 || read(toChild[0], &done, 1) != 1) _exit(4);
        unlockDirectory();
        _exit(0);
    }
    char unreadable = 0;
    ASSERT_EQ(read(toParent[0], &unreadable, 1), 1);
    EXPECT_EQ(unreadable, 'y');
    EXPECT_FALSE(freeToLock("f")) << "no lock at all";
    EXPECT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0) << "the directory is not locked";
    flock(directory, LOCK_UN);
    close(directory);
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(freeToLock("f"));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// One call of each kind, true when it succeeded; "f" holds "abc".
bool callOfKind(FileOp op) {
    switch (op) {
    case FILE_OPEN: {
        int fd = fileOpen("f", FILE_READ_ONLY);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
    case FILE_SEEK:
    case FILE_READ:
    case FILE_WRITE: {
        int fd = open("f", O_RDWR);
        unsigned char byte = 'a';
        bool done = op == FILE_SEEK   ? fileSeek(fd, 1)
                    : op == FILE_READ ? fileRead(fd, &byte, 1) == 1
                                      : fileWrite(fd, &byte, 1) == 1;
        close(fd);
        return done;
    }
    case FILE_CLOSE:
        return fileClose(open("f", O_RDONLY));
    case FILE_LOCK: {
        lockDirectory(nullptr);  // the directory alone: one call
        bool locked = !directoryFree();
        unlockDirectory();
        return locked;
    }
    default:
        return false;
    }
}

TEST(FileFaults, TheNthCallOfAKindFailsAndNoOther) {
    for (int kind = 0; kind < FILE_OP_KINDS; kind++) {
        FileOp op = static_cast<FileOp>(kind);
        SCOPED_TRACE(kind);
        FilesDir dir;
        writeFileBytes("f", "abc");
        injectFileFault(op, 2);
        for (int other = 0; other < FILE_OP_KINDS; other++) {
            if (other != kind) {
                EXPECT_TRUE(callOfKind(static_cast<FileOp>(other))) << "kind " << other;
            }
        }
        EXPECT_TRUE(callOfKind(op)) << "the first call";
        EXPECT_FALSE(callOfKind(op)) << "the second call";
        EXPECT_EQ(std::string(fileFailure()), std::strerror(EIO));
        EXPECT_TRUE(callOfKind(op)) << "the third call";
        injectFileFault(op, 1);
        injectFileFault(op, 0);
        EXPECT_TRUE(callOfKind(op)) << "0 turns it off";
    }
}

// What a test that fails call 1, 2, ... of a run sees: each call in turn
// fails once, and the run after the last has none left to fail.
TEST(FileFaults, AFaultOfAnyKindSweepsThroughEveryCall) {
    FilesDir dir;
    writeFileBytes("f", "abc");
    const std::vector<FileOp> run = {FILE_LOCK, FILE_OPEN, FILE_SEEK, FILE_READ, FILE_WRITE, FILE_CLOSE};
    long before = fileCalls();
    for (FileOp op : run) ASSERT_TRUE(callOfKind(op));
    ASSERT_EQ(fileCalls() - before, static_cast<long>(run.size()));
    for (int nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        injectAnyFileFault(nth);
        long start = fileCalls();
        std::vector<int> failed;
        for (size_t i = 0; i < run.size(); i++) {
            if (!callOfKind(run[i])) failed.push_back(static_cast<int>(i) + 1);
        }
        if (fileCalls() - start < nth) {
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(nth, static_cast<int>(run.size()) + 1);
            break;
        }
        EXPECT_EQ(failed, std::vector<int>{nth});
        ASSERT_LE(nth, static_cast<int>(run.size()));
    }
    injectAnyFileFault(0);
}

TEST(DataFiles, TheCurrentDirectoryFirstAndADirectoryCountsAsMissing) {
    FilesDir dir;
    EXPECT_EQ(openDataFile("KEYHAUNT.MAN"), -1);
    writeFileBytes("KEYHAUNT.MAN", "manual");
    int fd = openDataFile("KEYHAUNT.MAN");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readAll(fd), "manual");
    EXPECT_TRUE(fileClose(fd));
    injectFileFault(FILE_OPEN, 1);
    EXPECT_EQ(openDataFile("KEYHAUNT.MAN"), -1) << "an open made to fail";
    ASSERT_EQ(unlink("KEYHAUNT.MAN"), 0);
    ASSERT_EQ(mkdir("KEYHAUNT.MAN", 0700), 0);
    EXPECT_EQ(openDataFile("KEYHAUNT.MAN"), -1);
    EXPECT_EQ(std::string(fileFailure()), std::strerror(EISDIR));
}

// A copy of this program in <top>/bin, so that <top>/share/keyhaunt is
// where it finds its installed data.
TEST(DataFiles, InstalledCopies) {
    struct Case {
        const char* name;
        const char* inCurrent;  // the current directory's copy: text, "/" for a directory, nullptr for none
        const char* installed;  // the same beside the program
        const char* read;
    };
    const Case cases[] = {
        {"only the installed copy", nullptr, "installed", "installed"},
        {"the current directory's copy comes first", "here", "installed", "here"},
        {"a directory here: the installed copy", "/", "installed", "installed"},
        {"a directory installed counts as missing", nullptr, "/", "missing"},
        {"a FIFO installed is not taken", nullptr, "|", "missing"},
        {"neither", nullptr, nullptr, "missing"},
    };
    ScratchDir top;
    ASSERT_EQ(mkdir(top.file("bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(top.file("share").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(top.file("share/keyhaunt").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(top.file("cwd").c_str(), 0700), 0);
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    const std::string program = top.file("bin/probe");
    writeFileBytes(program, fileBytes(self));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    auto place = [](const std::string& path, const char* what) {
        if (what == nullptr) return;
        if (std::strcmp(what, "/") == 0) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else if (std::strcmp(what, "|") == 0) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            writeFileBytes(path, what);
        }
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "DATA" + std::to_string(n++);
        place(top.file("cwd/") + name, c.inCurrent);
        place(top.file("share/keyhaunt/") + name, c.installed);
        const std::string out = top.file("out");
        std::string command = "cd '" + top.file("cwd") + "' && KEYHAUNT_PROBE_NAME=" + name + " KEYHAUNT_PROBE_OUT='" +
                              out + "' '" + program + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(fileBytes(out), c.read);
    }
}
