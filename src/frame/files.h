// The file layer: the one place that opens, positions, reads, writes, closes
// and locks files. Partial transfers and interrupted calls are dealt with
// here once, and in the tests' build (KEYHAUNT_FILE_FAULTS) every call can
// be made to fail on purpose, so that the tests reach the failures that
// real files seldom give. Listed in the order the game uses them.
#pragma once

#include <cstdint>

// How a file is opened. None of them truncates, waits (on a FIFO's other
// end, say) or takes a terminal as the controlling one; only a regular file
// is taken, anything else failing as the open; no descriptor outlives an exec.
// A new file is readable and writable by all that the umask lets (0666 less
// the umask), so that players who share a directory by choice share its
// files. A symbolic link is followed only where it is the player's own (its
// owner the effective user), at every link on the way: one of another user
// fails the open ("a symbolic link owned by another user"), and so does a
// link to no file ("a symbolic link to no file"), for nothing is ever made
// at a link's target. A regular file with more than one hard link fails too
// ("a file with more than one hard link"): planted in a shared directory,
// it would be someone else's file under the game's name.
enum FileMode {
    FILE_READ_ONLY,   // an existing file, for reading
    FILE_CREATE_NEW,  // a new empty file, for reading; fails when the name is taken (by a link too)
    FILE_READ_WRITE,  // an existing file, for reading and writing; never creates it
    FILE_WRITE_ONLY,  // an existing file, for writing; never creates it
    FILE_APPEND,      // for writing at its end, and reading where the player may; created when missing
};

// The lock that serialises the accesses of all programs playing in the
// current directory, in parts always taken in this order, so that two
// programs never wait on each other: the directory itself (lockable before
// any file exists), then file and otherFile once each is there as a
// regular file, opened read-write where it can be, else write-only, else
// read-only. A network file system locks a whole file only through a
// descriptor open for writing, and may lock a directory on one machine
// alone or not at all: a part that cannot be locked is left out and the
// others still hold. Counted: only the outermost unlockDirectory lets go;
// a call within takes the parts whose file was missing before, without
// waiting where a later part is held already. Nothing guards against a
// file renamed over another. The names are the outermost call's, and
// must stay as they are until the lock is let go (constants).
//
// LOCK_OFF: no lock call in force. LOCK_HELD: a part or more is held.
// LOCK_BUSY: another program holds a part, which waitForDirectoryLock
// waits for; the parts before it are held meanwhile. LOCK_NONE: no part
// could be had at all, and the program goes on unguarded; fileFailure says
// why the last part failed.
enum LockState { LOCK_OFF, LOCK_HELD, LOCK_BUSY, LOCK_NONE };
// Takes what can be had of the lock without waiting, counted as
// lockDirectory is; after LOCK_BUSY the caller waits with
// waitForDirectoryLock, or lets go with unlockDirectory. A caller that
// shows a line of its own while it waits tries first, then waits.
LockState tryLockDirectory(const char* file, const char* otherFile = nullptr);
// Waits at most waitMicros (below 0: for as long as it takes) for the part
// that another program holds, then takes the rest; LOCK_BUSY when the time
// ran out first. Returns at once unless the lock is LOCK_BUSY.
LockState waitForDirectoryLock(long long waitMicros);
// The lock as it stands.
LockState directoryLockState();
// tryLockDirectory, then the wait for as long as it takes. Called by the
// player file's lock.
void lockDirectory(const char* file, const char* otherFile = nullptr);
void unlockDirectory();
// Lets go of the lock whatever the count. Called by unlockDirectory and by
// the program's reset.
void releaseDirectoryLock();

// Opens path; the descriptor, or -1 (fileMissing tells a file that is not
// there from one that cannot be opened). Called by the player file's
// accesses, the score table and the history of games.
int fileOpen(const char* path, FileMode mode);
// Opens the game's data file of that name for reading: the copy in the
// current directory, else the installed one (beside the program in
// ../share/keyhaunt, then the data directory it was built for). Never waits
// for a writer; a directory counts as missing, and only a regular file is
// taken from the installed places. The descriptor, or -1. Called by the
// manual reader.
int openDataFile(const char* name);
// True when the file is now at byte offset. Called by the player file.
bool fileSeek(int fd, int32_t offset);
// Reads up to count bytes, continuing a partial transfer until count bytes,
// the end of the file, or nothing more to be had at once. The count read, or
// -1 on an error (also after some bytes). Called by the player file and the
// manual reader.
int fileRead(int fd, unsigned char* bytes, int count);
// Writes count bytes, continuing a partial transfer. The count written, less
// when the file stopped taking them, or -1 when an error came first. Called
// by the player file.
int fileWrite(int fd, const unsigned char* bytes, int count);
// The file's size, with the descriptor at its end; -1 on a failure. Counted
// and failed as a seek. Called by the history of games before it appends.
long long fileEnd(int fd);
// The byte at offset, or -1 when there is none or it cannot be read (a
// file open for writing alone). Counted and failed as a read. Called by the
// history of games, which looks at the last byte before it appends.
int fileByteAt(int fd, long long offset);
// Cuts the file back to size bytes; true when done. Counted and failed as a
// write. Called by the history of games when an append went in only in part.
bool fileTruncate(int fd, long long size);
// True when the descriptor closed cleanly; it is released either way. Called
// at the end of every access.
bool fileClose(int fd);
// Releases the descriptor of a failed access, keeping the failure's reason
// for fileFailure. Not counted or made to fail. Called by the player file.
void fileRelease(int fd);
// Puts back what a write that failed part way changed: of the changed bytes
// from offset, those that old had (oldCount) are old's again, and the file
// is cut back to offset + oldCount when the write took it past that. Not
// counted or made to fail, and the failure's reason is kept. Called by the
// player file.
void fileUndoWrite(int fd, int32_t offset, const unsigned char* old, int oldCount, int changed);

// The system's reason for the last call of this layer that failed, or this
// layer's own (above); an injected failure reads as its chosen reason.
const char* fileFailure();
// True when the last call of this layer that failed found no file at its
// path. Called by the existence check and the score table.
bool fileMissing();
// True when the last call that failed was a create-new that found a file
// there already. Called by the existence check.
bool fileAlreadyThere();

// Disarms every failure injected below; in the program's build, where
// none can be, it has nothing to do. Called by the program's reset.
void clearFileFaults();

// The kinds of call, FILE_LOCK being the taking of one part of the lock.
enum FileOp { FILE_OPEN, FILE_SEEK, FILE_READ, FILE_WRITE, FILE_CLOSE, FILE_LOCK, FILE_OP_KINDS };

#ifdef KEYHAUNT_FILE_FAULTS
#include <cerrno>

// Fault injection for what cannot be made real (a failing close, a lock
// refused as a network file system refuses it), in the tests' build alone:
// the program as shipped holds no counter of it.
// The nthCall-th call of kind op, counted from now, fails with reason (an
// errno value), and so do the failures - 1 calls of that kind after it; 0
// turns it off.
void injectFileFault(FileOp op, int nthCall, int reason = EIO, int failures = 1);
// The nthCall-th call of any kind, counted from now, fails with an
// input/output error; 0 turns it off.
void injectAnyFileFault(int nthCall);
// Calls of every kind made so far (each open of openDataFile's places counts
// as one), so that a test that fails call 1, 2, ... knows when none is left.
long fileCalls();
#endif
