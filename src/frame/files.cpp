// The file layer over POSIX: the modes of the player file with the links it
// follows and refuses, transfers carried through partial and interrupted
// calls, the parts of the lock on the current directory, where the game's
// data files are looked for, and, in the tests' build, the failures that
// the tests inject.
#include "frame/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifndef KEYHAUNT_DATADIR
#define KEYHAUNT_DATADIR "/usr/local/share/keyhaunt"
#endif

namespace {

// The open flags of each FileMode, in its order, and those of every open:
// no wait on a FIFO's other end or a device, no terminal taken as the
// controlling one, nothing left open in a program started later.
constexpr int OPEN_FLAGS[] = {O_RDONLY, O_RDONLY | O_CREAT | O_EXCL, O_RDWR, O_WRONLY, O_RDWR | O_APPEND | O_CREAT};
constexpr int APPEND_ONLY_FLAGS = O_WRONLY | O_APPEND | O_CREAT;
constexpr int EVERY_OPEN = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Less the umask: 0644 under 022, 0664 under 002 in a shared group directory.
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;
// lastError values where no errno says what is wrong, and their reasons,
// in this order from -1 down.
constexpr int NOT_REGULAR_FILE = -1;
constexpr int LINK_OF_ANOTHER = -2;
constexpr int LINK_TO_NOTHING = -3;
constexpr int SHARED_HARD_LINK = -4;
constexpr const char* OWN_REASONS[] = {"Not a regular file", "a symbolic link owned by another user",
                                       "a symbolic link to no file", "a file with more than one hard link"};
constexpr int OWN_REASON_COUNT = sizeof OWN_REASONS / sizeof OWN_REASONS[0];
// Links followed one after the other, at most, before the open fails as the
// system's own would.
constexpr int LINK_HOPS = 8;
// The parts of the lock, in the order they are taken: the directory (part
// 0), then the two files.
constexpr int LOCK_PARTS = 3;
constexpr const char* THE_DIRECTORY = ".";
// How a file part is opened for its lock, in order of preference: only a
// descriptor open for writing locks a whole file over a network.
constexpr int LOCK_OPEN_FLAGS[] = {O_RDWR, O_WRONLY, O_RDONLY};
// A wait with a limit tries again this often.
constexpr long long LOCK_RETRY_MICROS = 10000;
// Where an installed program finds its data, from the folder it is in.
constexpr const char* BESIDE_PROGRAM = "/../share/keyhaunt/";

// Where one part of the lock stands. PART_MISSING: its file was not there,
// and a lock call within tries it again.
enum PartState { PART_UNTRIED, PART_MISSING, PART_HELD, PART_BUSY, PART_FAILED };

struct LockPart {
    const char* name;  // THE_DIRECTORY, a file's name, or nullptr for no such part
    int fd;            // open while held or waited for, else -1
    PartState state;
};

// Everything this layer keeps between calls.
struct FileLayer {
#ifdef KEYHAUNT_FILE_FAULTS
    int faultCountdown[FILE_OP_KINDS];  // calls of each kind left until an injected failure; 0 = none armed
    int faultReason[FILE_OP_KINDS];     // the errno of each kind's injected failures
    int faultRepeats[FILE_OP_KINDS];    // injected failures of each kind still to come in a row, the armed one included
    int anyFaultCountdown;              // the same for a call of any kind
    long calls;                         // calls of every kind so far
#endif
    int lastError;              // errno of the last call that failed, or one of this layer's own
    LockPart lock[LOCK_PARTS];  // in the order they are taken
    int lockDepth;              // lock calls not yet undone
};

constexpr LockPart NO_PART = {nullptr, -1, PART_UNTRIED};
#ifdef KEYHAUNT_FILE_FAULTS
FileLayer layer = {{}, {}, {}, 0, 0, 0, {NO_PART, NO_PART, NO_PART}, 0};
#else
FileLayer layer = {0, {NO_PART, NO_PART, NO_PART}, 0};
#endif

void noteFailure() { layer.lastError = errno; }

#ifdef KEYHAUNT_FILE_FAULTS
// Counts a call of kind op; true when it is to fail, noted with the
// failure's chosen reason.
bool faultDue(FileOp op) {
    layer.calls++;
    int reason = EIO;
    bool due = false;
    if (layer.faultCountdown[op] > 0 && --layer.faultCountdown[op] == 0) {
        due = true;
        reason = layer.faultReason[op];
        if (--layer.faultRepeats[op] > 0) layer.faultCountdown[op] = 1;
    }
    if (layer.anyFaultCountdown > 0 && --layer.anyFaultCountdown == 0) due = true;
    if (due) {
        errno = reason;
        noteFailure();
    }
    return due;
}
#else
// The program's build injects nothing.
constexpr bool faultDue(FileOp) { return false; }
#endif

// Opens path for reading without waiting on a writer, so that a FIFO or a
// device in a data file's place cannot stall the game; a directory counts as
// missing.
int openForReading(const char* path) {
    if (faultDue(FILE_OPEN)) return -1;
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        noteFailure();
        return -1;
    }
    struct stat info;
    bool usable = fstat(fd, &info) == 0;
    if (usable && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        usable = false;
    }
    if (!usable) {
        noteFailure();
        fileRelease(fd);
        return -1;
    }
    return fd;
}

// Where the symbolic link at path leads, into target (capacity bytes), when
// the link is the player's own; false, noted, when it is another user's or
// cannot be read. Read through a descriptor of the link itself, so that the
// link whose owner is looked at is the one whose target is read. A name
// that is no link any more leads to itself, to be opened again as it is.
bool ownLinkTarget(const char* path, char* target, int capacity) {
    char text[PATH_MAX];
    ssize_t length = -1;
    struct stat info;
#ifdef O_PATH
    int link = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
        noteFailure();
        return false;
    }
    bool seen = fstat(link, &info) == 0;
    if (seen && S_ISLNK(info.st_mode) && info.st_uid == geteuid()) length = readlinkat(link, "", text, sizeof text - 1);
    fileRelease(link);
#else
    // Without a descriptor of the link: the same link before and after.
    struct stat again;
    bool seen = lstat(path, &info) == 0;
    if (seen && S_ISLNK(info.st_mode) && info.st_uid == geteuid()) {
        length = readlink(path, text, sizeof text - 1);
        if (length >= 0 && (lstat(path, &again) != 0 || again.st_ino != info.st_ino || again.st_dev != info.st_dev)) {
            errno = ELOOP;
            length = -1;
        }
    }
#endif
    if (!seen) {
        noteFailure();
        return false;
    }
    if (!S_ISLNK(info.st_mode)) {
        std::snprintf(target, static_cast<size_t>(capacity), "%s", path);
        return true;
    }
    if (info.st_uid != geteuid()) {
        layer.lastError = LINK_OF_ANOTHER;
        return false;
    }
    if (length < 0) {
        noteFailure();
        return false;
    }
    text[length] = 0;
    // A relative target starts from the link's own directory.
    const char* slash = text[0] == '/' ? nullptr : std::strrchr(path, '/');
    int prefix = slash == nullptr ? 0 : static_cast<int>(slash - path) + 1;
    int made = std::snprintf(target, static_cast<size_t>(capacity), "%.*s%s", prefix, path, text);
    if (made < 0 || made >= capacity) {
        errno = ENAMETOOLONG;
        noteFailure();
        return false;
    }
    return true;
}

// fd when it is a regular file of one name, with its transfers waiting
// again; otherwise -1, noted, and fd released.
int regularOrReleased(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        noteFailure();
    } else if (!S_ISREG(info.st_mode)) {
        layer.lastError = S_ISDIR(info.st_mode) ? EISDIR : NOT_REGULAR_FILE;
    } else if (info.st_nlink > 1) {
        layer.lastError = SHARED_HARD_LINK;
    } else {
        // Transfers wait again as they always do; an append stays one.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    fileRelease(fd);
    return -1;
}

// True when path's last step is a symbolic link; errno is kept.
bool isLink(const char* path) {
    int reason = errno;
    struct stat info;
    bool link = lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
    errno = reason;
    return link;
}

// One open of path that follows no link at its last step.
int openOnce(const char* path, int flags) {
    int fd;
    do {
        fd = open(path, flags | EVERY_OPEN | O_NOFOLLOW, NEW_FILE_PERMISSIONS);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens path with flags, waiting on nothing; the descriptor of a regular
// file, or -1 (noted) for anything else. Each open follows no link at its
// last step, so that what it opens is what was looked at: a link is read
// and checked, then its target opened the same way, never created.
int openRegular(const char* path, int flags) {
    char hops[2][PATH_MAX];
    const char* at = path;
    for (int hop = 0; hop <= LINK_HOPS; hop++) {
        int fd = openOnce(at, flags);
        // A kernel may refuse a create through another user's link in a
        // sticky directory outright; such a link is refused as a link. (A
        // refusal for anything else stands: it may guard a file planted
        // there, which an open without the create would take.)
        if (fd < 0 && errno == EACCES && (flags & O_CREAT) && isLink(at)) errno = ELOOP;
        if (fd >= 0) return regularOrReleased(fd);
        if (errno != ELOOP) {
            noteFailure();
            if (hop > 0 && errno == ENOENT) layer.lastError = LINK_TO_NOTHING;
            return -1;
        }
        char* next = hops[hop % 2];
        if (!ownLinkTarget(at, next, PATH_MAX)) return -1;
        at = next;
        flags &= ~(O_CREAT | O_EXCL);
    }
    errno = ELOOP;
    noteFailure();
    return -1;
}

long long monotonicMicros() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

void pauseMicros(long long micros) {
    struct timespec pause = {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    nanosleep(&pause, nullptr);
}

// Opens the part for its lock; false, with the part missing or failed,
// when it cannot be.
bool openPart(int index) {
    LockPart& part = layer.lock[index];
    if (index == 0) {
        part.fd = open(THE_DIRECTORY, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (part.fd >= 0) return true;
        noteFailure();
        part.state = PART_FAILED;
        return false;
    }
    for (int flags : LOCK_OPEN_FLAGS) {
        part.fd = openRegular(part.name, flags);
        if (part.fd >= 0) return true;
        if (layer.lastError == ENOENT) {
            part.state = PART_MISSING;
            return false;
        }
    }
    part.state = PART_FAILED;
    return false;
}

// Lets go of the part's descriptor, and its lock with it.
void closePart(LockPart& part, PartState state) {
    if (part.fd >= 0) fileRelease(part.fd);
    part.fd = -1;
    part.state = state;
}

// One try of the part's lock without waiting. A part held elsewhere is
// waited for (PART_BUSY) only when mayWait; otherwise it is left out.
void tryPart(LockPart& part, bool mayWait) {
    int locked = -1;
    if (!faultDue(FILE_LOCK)) {
        do {
            locked = flock(part.fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) noteFailure();
    }
    if (locked == 0) {
        part.state = PART_HELD;
    } else if (errno == EWOULDBLOCK && mayWait) {
        part.state = PART_BUSY;
    } else {
        closePart(part, PART_FAILED);
    }
}

bool laterPartHeld(int index) {
    for (int later = index + 1; later < LOCK_PARTS; later++) {
        if (layer.lock[later].state == PART_HELD) return true;
    }
    return false;
}

// Tries, in order, each part not yet tried or missing before, until one is
// held elsewhere.
void tryParts() {
    for (int i = 0; i < LOCK_PARTS; i++) {
        LockPart& part = layer.lock[i];
        if (part.name == nullptr || (part.state != PART_UNTRIED && part.state != PART_MISSING)) continue;
        if (!openPart(i)) continue;
        // Out of order, a wait could be one half of two programs waiting on each other.
        tryPart(part, !laterPartHeld(i));
        if (part.state == PART_BUSY) return;
    }
}

LockPart* busyPart() {
    for (LockPart& part : layer.lock) {
        if (part.state == PART_BUSY) return &part;
    }
    return nullptr;
}

// Waits until the busy part is held or has failed, at most until deadline
// (below 0: none); false when the time ran out.
bool waitForPart(LockPart& part, long long deadline) {
    for (;;) {
        int locked;
        do {
            locked = flock(part.fd, deadline < 0 ? LOCK_EX : LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            part.state = PART_HELD;
            return true;
        }
        if (errno != EWOULDBLOCK) {
            noteFailure();
            closePart(part, PART_FAILED);
            return true;
        }
        long long left = deadline - monotonicMicros();
        if (left <= 0) return false;
        pauseMicros(left < LOCK_RETRY_MICROS ? left : LOCK_RETRY_MICROS);
    }
}

bool regularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// folder, within and name, one after the other, into path; false when they
// do not fit or name no regular file.
bool regularFileAt(const char* folder, const char* within, const char* name, char* path, int capacity) {
    int length = std::snprintf(path, capacity, "%s%s%s", folder, within, name);
    return length > 0 && length < capacity && regularFile(path);
}

// The first installed copy of the data file that is a regular file: beside
// the program, then in the data directory it was built for.
bool installedCopy(const char* name, char* path, int capacity) {
    char program[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) {
        program[n] = 0;
        char* slash = std::strrchr(program, '/');
        if (slash) *slash = 0;
        if (regularFileAt(program, BESIDE_PROGRAM, name, path, capacity)) return true;
    }
    return regularFileAt(KEYHAUNT_DATADIR, "/", name, path, capacity);
}

}  // namespace

LockState tryLockDirectory(const char* file, const char* otherFile) {
    if (layer.lockDepth++ == 0) {
        const char* names[LOCK_PARTS] = {THE_DIRECTORY, file, otherFile};
        for (int i = 0; i < LOCK_PARTS; i++) layer.lock[i] = {names[i], -1, PART_UNTRIED};
    }
    if (busyPart() == nullptr) tryParts();
    return directoryLockState();
}

LockState waitForDirectoryLock(long long waitMicros) {
    long long deadline = waitMicros < 0 ? -1 : monotonicMicros() + waitMicros;
    while (LockPart* part = busyPart()) {
        if (!waitForPart(*part, deadline)) break;
        tryParts();
    }
    return directoryLockState();
}

LockState directoryLockState() {
    if (layer.lockDepth == 0) return LOCK_OFF;
    if (busyPart() != nullptr) return LOCK_BUSY;
    for (const LockPart& part : layer.lock) {
        if (part.state == PART_HELD) return LOCK_HELD;
    }
    return LOCK_NONE;
}

void lockDirectory(const char* file, const char* otherFile) {
    if (tryLockDirectory(file, otherFile) == LOCK_BUSY) waitForDirectoryLock(-1);
}

void unlockDirectory() {
    if (layer.lockDepth == 0) return;
    if (--layer.lockDepth > 0) return;
    releaseDirectoryLock();
}

void releaseDirectoryLock() {
    for (LockPart& part : layer.lock) {
        closePart(part, PART_UNTRIED);
        part.name = nullptr;
    }
    layer.lockDepth = 0;
}

int fileOpen(const char* path, FileMode mode) {
    if (faultDue(FILE_OPEN)) return -1;
    int fd = openRegular(path, OPEN_FLAGS[mode]);
    // An append reads where the player may; a file that only takes writes
    // is appended to all the same.
    if (fd < 0 && mode == FILE_APPEND && layer.lastError == EACCES) fd = openRegular(path, APPEND_ONLY_FLAGS);
    return fd;
}

int openDataFile(const char* name) {
    int fd = openForReading(name);
    if (fd >= 0) return fd;
    char path[PATH_MAX];
    return installedCopy(name, path, PATH_MAX) ? openForReading(path) : -1;
}

bool fileSeek(int fd, int32_t offset) {
    if (faultDue(FILE_SEEK)) return false;
    if (lseek(fd, offset, SEEK_SET) == static_cast<off_t>(offset)) return true;
    noteFailure();
    return false;
}

int fileRead(int fd, unsigned char* bytes, int count) {
    if (faultDue(FILE_READ)) return -1;
    int total = 0;
    while (total < count) {
        ssize_t n = read(fd, bytes + total, count - total);
        if (n > 0) {
            total += static_cast<int>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN && total > 0) {
            break;  // what a FIFO had so far; the next read tells whether more comes
        } else if (errno != EINTR) {
            noteFailure();
            return -1;
        }
    }
    return total;
}

int fileWrite(int fd, const unsigned char* bytes, int count) {
    if (faultDue(FILE_WRITE)) return -1;
    int total = 0;
    while (total < count) {
        ssize_t n = write(fd, bytes + total, count - total);
        if (n > 0) {
            total += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) noteFailure();
        return total > 0 ? total : -1;
    }
    return total;
}

long long fileEnd(int fd) {
    if (faultDue(FILE_SEEK)) return -1;
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) noteFailure();
    return end;
}

int fileByteAt(int fd, long long offset) {
    if (faultDue(FILE_READ)) return -1;
    unsigned char byte = 0;
    ssize_t n;
    do {
        n = pread(fd, &byte, 1, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n == 1) return byte;
    if (n < 0) noteFailure();
    return -1;
}

bool fileTruncate(int fd, long long size) {
    if (faultDue(FILE_WRITE)) return false;
    int done;
    do {
        done = ftruncate(fd, static_cast<off_t>(size));
    } while (done != 0 && errno == EINTR);
    if (done != 0) noteFailure();
    return done == 0;
}

bool fileClose(int fd) {
    bool failed = faultDue(FILE_CLOSE);
    // Linux releases the descriptor even when close is interrupted.
    if (close(fd) != 0 && errno != EINTR) {
        noteFailure();
        failed = true;
    }
    return !failed;
}

void fileRelease(int fd) {
    int reason = errno;
    close(fd);
    errno = reason;
}

void fileUndoWrite(int fd, int32_t offset, const unsigned char* old, int oldCount, int changed) {
    int reason = errno;
    int restored = changed < oldCount ? changed : oldCount;
    for (int done = 0; done < restored;) {
        ssize_t n = pwrite(fd, old + done, static_cast<size_t>(restored - done), static_cast<off_t>(offset) + done);
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    if (changed > oldCount) {
        while (ftruncate(fd, static_cast<off_t>(offset) + oldCount) != 0 && errno == EINTR) {}
    }
    errno = reason;
}

const char* fileFailure() {
    int own = -layer.lastError - 1;
    return own >= 0 && own < OWN_REASON_COUNT ? OWN_REASONS[own] : std::strerror(layer.lastError);
}

bool fileMissing() { return layer.lastError == ENOENT; }

bool fileAlreadyThere() { return layer.lastError == EEXIST; }

void clearFileFaults() {
#ifdef KEYHAUNT_FILE_FAULTS
    for (int op = 0; op < FILE_OP_KINDS; op++) {
        layer.faultCountdown[op] = 0;
        layer.faultRepeats[op] = 0;
    }
    layer.anyFaultCountdown = 0;
#endif
}

#ifdef KEYHAUNT_FILE_FAULTS
void injectFileFault(FileOp op, int nthCall, int reason, int failures) {
    if (op < 0 || op >= FILE_OP_KINDS) return;
    layer.faultCountdown[op] = nthCall > 0 ? nthCall : 0;
    layer.faultReason[op] = reason;
    layer.faultRepeats[op] = failures > 0 ? failures : 1;
}

void injectAnyFileFault(int nthCall) { layer.anyFaultCountdown = nthCall > 0 ? nthCall : 0; }

long fileCalls() { return layer.calls; }
#endif
