// The player file "Names": the packed record layout, the lock that keeps
// programs in one directory from mixing their accesses, and the accesses
// themselves, each telling a failure in its fault record with the reason.
// Every write reads its record first, so that a file replaced meanwhile
// never takes one player's data over another's record. The file calls are
// the file layer's.
#include "records/playerfile.h"

#include <cstdio>
#include <cstring>

#include "frame/files.h"
#include "records/history.h"

namespace {

// Offsets of the fields in a record of the file.
constexpr int OFFSET_RECORD_NO = 0;
constexpr int OFFSET_NAME = 2;
constexpr int OFFSET_BEST_SCORE = 32;
constexpr int OFFSET_MOST_GHOSTS = 76;
constexpr int OFFSET_BOARD_SAVED = 98;
constexpr int OFFSET_LETTER1 = 100;
constexpr int OFFSET_LETTER2 = 101;
constexpr int OFFSET_SAVED_BOARD = 102;
static_assert(OFFSET_SAVED_BOARD + SAVED_BOARD_SIZE == RECORD_SIZE, "record layout");

// ---- Failures ----

FileFault noFault(FileAccess access) { return FileFault{access, STEP_NONE, 0, {}}; }

// Notes that step failed, with the reason given, else the system's for the
// last failed call (none for a full file); false, for the caller to pass
// on.
bool noteFault(FileFault& fault, FileStep step, int readCount = 0, const char* reason = nullptr) {
    fault.step = step;
    fault.readCount = readCount;
    if (reason == nullptr) reason = step == STEP_FILE_FULL ? "" : fileFailure();
    std::snprintf(fault.reason, sizeof fault.reason, "%s", reason);
    return false;
}

// Lets go of what a failed access holds: fd (if open) and its lock.
void letGo(int fd) {
    if (fd >= 0) fileRelease(fd);
    unlockPlayerFile();
}

// Notes the failure and lets go; false, what a failed access returns.
bool failAccess(FileFault& fault, FileStep step, int fd, int readCount = 0, const char* reason = nullptr) {
    noteFault(fault, step, readCount, reason);
    letGo(fd);
    return false;
}

int32_t recordOffset(int16_t number) { return (static_cast<int32_t>(number) - 1) * RECORD_SIZE; }

// ---- Layout ----

void putInt16(unsigned char* at, int16_t value) {
    uint16_t bits = static_cast<uint16_t>(value);
    at[0] = static_cast<unsigned char>(bits & 0xFF);
    at[1] = static_cast<unsigned char>(bits >> 8);
}

void putInt32(unsigned char* at, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) at[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
}

int16_t getInt16(const unsigned char* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

int32_t getInt32(const unsigned char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// True when the stored name equals the typed one up to and including its NUL,
// looking only inside the 30 bytes of each.
bool nameMatches(const unsigned char* stored, const unsigned char* typed) {
    for (int i = 0; i < NAME_SIZE; i++) {
        if (stored[i] != typed[i]) return false;
        if (typed[i] == 0) return true;
    }
    return false;
}

// ---- Finding a record ----

// A record's place in the file and what the file holds there.
struct Place {
    int16_t number;
    int count;  // bytes of the record the file holds, RECORD_SIZE when whole
    unsigned char bytes[RECORD_SIZE];
};

enum Scan { NAME_FOUND, FILE_ENDED, READ_FAILED, FILE_IS_FULL };

// The lookup's reading, one at a time.
RecordReader lookupReader;

// Reads record after record from where fd stands (record 1) until one holds
// name (its place), or one is incomplete (the place of a new record).
Scan scanForName(int fd, const unsigned char* name, Place& place) {
    startRecords(lookupReader, fd, -1);
    for (place.number = 1;; place.number++) {
        const unsigned char* record = nextRecord(lookupReader);
        if (record == nullptr) {
            if (lookupReader.failed) return READ_FAILED;
            place.count = lookupReader.count - lookupReader.start;
            std::memcpy(place.bytes, lookupReader.bytes + lookupReader.start, static_cast<size_t>(place.count));
            return FILE_ENDED;
        }
        if (nameMatches(record + OFFSET_NAME, name)) {
            place.count = RECORD_SIZE;
            std::memcpy(place.bytes, record, RECORD_SIZE);
            return NAME_FOUND;
        }
        // Record numbers end at 32767: a full file takes no new player
        // rather than one written over another's record.
        if (place.number == INT16_MAX) return FILE_IS_FULL;
    }
}

// What the file open on fd holds at the record of number, read into place,
// place.count being the count read, -1 on a read error. False when the
// seek failed.
bool readPlace(int fd, int16_t number, Place& place, FileFault& fault) {
    place.number = number;
    if (!fileSeek(fd, recordOffset(number))) return noteFault(fault, STEP_POSITION);
    place.count = fileRead(fd, place.bytes, RECORD_SIZE);
    return true;
}

// Reads the place of new record n into place, with the record before it
// (n > 1) in the same read; asLookedUp is true when that one is whole and
// the place is not, as the lookup found them. False when a call failed.
bool placeAsLookedUp(int fd, int16_t n, Place& place, FileFault& fault, bool& asLookedUp) {
    int before = n > 1 ? RECORD_SIZE : 0;
    unsigned char bytes[2 * RECORD_SIZE];
    place.number = n;
    if (!fileSeek(fd, recordOffset(n) - before)) return noteFault(fault, STEP_POSITION);
    int count = fileRead(fd, bytes, before + RECORD_SIZE);
    if (count < 0) return noteFault(fault, STEP_READ, count);
    place.count = count > before ? count - before : 0;
    std::memcpy(place.bytes, bytes + before, static_cast<size_t>(place.count));
    asLookedUp = count >= before && place.count < RECORD_SIZE;
    return true;
}

// The record at place is not the player's (the file was replaced, or written
// by a program that had no lock): looks for the name again from record 1.
// found is true when it is there, place then being the player's record, and
// false when the name is gone, place then being where a new record goes.
// False when a call failed or the file is full.
bool findAgain(int fd, const unsigned char* name, Place& place, FileFault& fault, bool& found) {
    if (!fileSeek(fd, 0)) return noteFault(fault, STEP_POSITION);
    Scan scan = scanForName(fd, name, place);
    if (scan == READ_FAILED) return noteFault(fault, STEP_READ, -1);
    if (scan == FILE_IS_FULL) return noteFault(fault, STEP_FILE_FULL);
    found = scan == NAME_FOUND;
    return true;
}

// Writes bytes as the record at place and closes fd, which is -1 after. A
// write that fails puts back what it changed, so that the file holds what
// place held. False when a call failed.
bool writePlace(int& fd, const Place& place, const unsigned char* bytes, FileFault& fault) {
    if (!fileSeek(fd, recordOffset(place.number))) return noteFault(fault, STEP_POSITION);
    int written = fileWrite(fd, bytes, RECORD_SIZE);
    if (written != RECORD_SIZE) {
        fileUndoWrite(fd, recordOffset(place.number), place.bytes, place.count, written);
        return noteFault(fault, STEP_WRITE);
    }
    bool closed = fileClose(fd);
    fd = -1;
    return closed || noteFault(fault, STEP_CLOSE);
}

// Starts a write: the fault record cleared, the lock taken and the file
// opened for reading and writing. The descriptor, or -1 when the open
// failed, the access then over.
int openToWrite(FileAccess access, FileFault& fault) {
    fault = noFault(access);
    lockPlayerFile();
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_WRITE);
    if (fd < 0) failAccess(fault, STEP_OPEN, -1);
    return fd;
}

// Ends a write: bytes written as the record at place, the file closed and
// the lock let go, whether it went in or not.
void finishWrite(int fd, const Place& place, const unsigned char* bytes, FileFault& fault) {
    if (!writePlace(fd, place, bytes, fault)) {
        letGo(fd);
        return;
    }
    unlockPlayerFile();
}

// The player's record has moved to place: the record and its number follow.
void movedTo(const Place& place, PlayerRecord& record, int16_t& number) {
    if (place.number == number) return;
    number = place.number;
    record.recordNo = place.number;
}

// Raises the record's best score and most ghosts to those of the file's
// copy of it, which another program of the same player may have raised
// meanwhile.
void keepHigherScores(const unsigned char* inFile, PlayerRecord& record) {
    for (int i = 0; i < BOARD_LETTERS; i++) {
        int32_t best = getInt32(inFile + OFFSET_BEST_SCORE + 4 * i);
        int16_t most = getInt16(inFile + OFFSET_MOST_GHOSTS + 2 * i);
        if (best > record.bestScore[i]) record.bestScore[i] = best;
        if (most > record.mostGhosts[i]) record.mostGhosts[i] = most;
    }
}

}  // namespace

void encodeRecord(const PlayerRecord& record, unsigned char* bytes) {
    putInt16(bytes + OFFSET_RECORD_NO, record.recordNo);
    std::memcpy(bytes + OFFSET_NAME, record.name, NAME_SIZE);
    for (int i = 0; i < BOARD_LETTERS; i++) {
        putInt32(bytes + OFFSET_BEST_SCORE + 4 * i, record.bestScore[i]);
        putInt16(bytes + OFFSET_MOST_GHOSTS + 2 * i, record.mostGhosts[i]);
    }
    putInt16(bytes + OFFSET_BOARD_SAVED, record.boardSaved);
    bytes[OFFSET_LETTER1] = record.savedLetter1;
    bytes[OFFSET_LETTER2] = record.savedLetter2;
    std::memcpy(bytes + OFFSET_SAVED_BOARD, record.savedBoard, SAVED_BOARD_SIZE);
}

void decodeRecord(const unsigned char* bytes, PlayerRecord& record) {
    record.recordNo = getInt16(bytes + OFFSET_RECORD_NO);
    std::memcpy(record.name, bytes + OFFSET_NAME, NAME_SIZE);
    for (int i = 0; i < BOARD_LETTERS; i++) {
        record.bestScore[i] = getInt32(bytes + OFFSET_BEST_SCORE + 4 * i);
        record.mostGhosts[i] = getInt16(bytes + OFFSET_MOST_GHOSTS + 2 * i);
    }
    record.boardSaved = getInt16(bytes + OFFSET_BOARD_SAVED);
    record.savedLetter1 = bytes[OFFSET_LETTER1];
    record.savedLetter2 = bytes[OFFSET_LETTER2];
    std::memcpy(record.savedBoard, bytes + OFFSET_SAVED_BOARD, SAVED_BOARD_SIZE);
}

void startRecords(RecordReader& reader, int fd, long long wanted) {
    reader.fd = fd;
    reader.left = wanted;
    reader.start = 0;
    reader.count = 0;
    reader.ended = wanted == 0;
    reader.failed = false;
}

const unsigned char* nextRecord(RecordReader& reader) {
    if (reader.count - reader.start < RECORD_SIZE && !reader.ended) {
        // What is left of the block goes to the start, a block after it.
        int kept = reader.count - reader.start;
        std::memmove(reader.bytes, reader.bytes + reader.start, static_cast<size_t>(kept));
        reader.start = 0;
        reader.count = kept;
        int wanted = reader.left >= 0 && reader.left < PLAYER_FILE_BLOCK_SIZE ? static_cast<int>(reader.left)
                                                                              : PLAYER_FILE_BLOCK_SIZE;
        int n = fileRead(reader.fd, reader.bytes + kept, wanted);
        if (n < 0) {
            reader.failed = true;
            reader.ended = true;
            return nullptr;
        }
        reader.count += n;
        if (reader.left >= 0) reader.left -= n;
        // Fewer bytes than asked for: the file ends there.
        reader.ended = n < wanted || reader.left == 0;
    }
    if (reader.count - reader.start < RECORD_SIZE) return nullptr;
    const unsigned char* record = reader.bytes + reader.start;
    reader.start += RECORD_SIZE;
    return record;
}

// The history is locked with "Names": a file the program opens for writing
// anyway, which is what a network file system locks.
void lockPlayerFile() { lockDirectory(PLAYER_FILE_NAME, HISTORY_FILE_NAME); }

void unlockPlayerFile() { unlockDirectory(); }

LockState tryLockPlayerFile() { return tryLockDirectory(PLAYER_FILE_NAME, HISTORY_FILE_NAME); }

LockState waitForPlayerFile(long long waitMicros) { return waitForDirectoryLock(waitMicros); }

LockState playerFileLockState() { return directoryLockState(); }

bool checkPlayerFile(FileFault& fault) {
    fault = noFault(ACCESS_CHECK);
    lockPlayerFile();
    bool existed = true;
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) {
        // Whatever kept it from opening, when the file is there after all.
        char unopened[96];
        std::snprintf(unopened, sizeof unopened, "%s", fileFailure());
        bool missing = fileMissing();
        existed = false;
        fd = fileOpen(PLAYER_FILE_NAME, FILE_CREATE_NEW);
        if (fd < 0 && fileAlreadyThere()) {
            if (!missing) return failAccess(fault, STEP_OPEN, -1, 0, unopened);
            // Another program made it just now.
            existed = true;
            fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
        }
        if (fd < 0) return failAccess(fault, STEP_OPEN, -1);
    }
    if (!fileClose(fd)) return failAccess(fault, STEP_CLOSE, -1);
    unlockPlayerFile();
    return existed;
}

bool findPlayer(const unsigned char* name, PlayerRecord& record, int16_t& number, FileFault& fault) {
    fault = noFault(ACCESS_LOOKUP);
    lockPlayerFile();
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) return failAccess(fault, STEP_OPEN, -1);
    Place place;
    Scan scan = scanForName(fd, name, place);
    if (scan == READ_FAILED) return failAccess(fault, STEP_READ, fd, -1);
    if (scan == FILE_IS_FULL) return failAccess(fault, STEP_FILE_FULL, fd);
    if (scan == NAME_FOUND) decodeRecord(place.bytes, record);
    number = place.number;
    if (!fileClose(fd)) return failAccess(fault, STEP_CLOSE, -1);
    unlockPlayerFile();
    return scan == NAME_FOUND;
}

bool signInPlayer(const unsigned char* name, PlayerRecord& record, int16_t& number, FileFault& fault) {
    lockPlayerFile();
    bool returning = false;
    bool existed = checkPlayerFile(fault);
    if (!failed(fault)) {
        if (!existed) {
            number = 1;
        } else {
            returning = findPlayer(name, record, number, fault);
        }
        if (!failed(fault) && !returning) {
            newRecord(name, number, record);
            writeNewPlayer(record, number, fault);
        }
    }
    unlockPlayerFile();
    return returning;
}

void writeNewPlayer(PlayerRecord& record, int16_t& number, FileFault& fault) {
    int fd = openToWrite(ACCESS_NEW_PLAYER, fault);
    if (fd < 0) return;
    Place place;
    // As the lookup left it, the record before the place is whole and the
    // place is not; otherwise the file has changed since, and the end (or
    // the player's own record, made meanwhile) is looked for again.
    bool asLookedUp = false;
    bool found = false;
    if (!placeAsLookedUp(fd, number, place, fault, asLookedUp) ||
        (!asLookedUp && !findAgain(fd, record.name, place, fault, found))) {
        letGo(fd);
        return;
    }
    if (found) {
        // The player's own, made meanwhile: taken as the lookup would have.
        decodeRecord(place.bytes, record);
        number = place.number;
        if (!fileClose(fd)) {
            failAccess(fault, STEP_CLOSE, -1);
            return;
        }
        unlockPlayerFile();
        return;
    }
    movedTo(place, record, number);
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(record, bytes);
    finishWrite(fd, place, bytes, fault);
}

void storeBoard(PlayerRecord& record, int16_t& number, FileFault& fault) {
    int fd = openToWrite(ACCESS_BOARD_STORE, fault);
    if (fd < 0) return;
    Place place;
    if (!readPlace(fd, number, place, fault)) {
        letGo(fd);
        return;
    }
    if (place.count < 0) {
        failAccess(fault, STEP_READ, fd, place.count);
        return;
    }
    const unsigned char* name = record.name;
    bool found = place.count == RECORD_SIZE && nameMatches(place.bytes + OFFSET_NAME, name);
    if (!found && !findAgain(fd, name, place, fault, found)) {
        letGo(fd);
        return;
    }
    if (found) keepHigherScores(place.bytes, record);
    movedTo(place, record, number);
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(record, bytes);
    finishWrite(fd, place, bytes, fault);
}

void updateScores(int letterIndex, int32_t score, int16_t ghosts, PlayerRecord& record, int16_t& number,
                  FileFault& fault) {
    fault = noFault(ACCESS_SCORE_UPDATE);
    if (letterIndex < 0 || letterIndex >= BOARD_LETTERS) return;
    int fd = openToWrite(ACCESS_SCORE_UPDATE, fault);
    if (fd < 0) return;
    Place place;
    if (!readPlace(fd, number <= 1 ? 1 : number, place, fault)) {
        letGo(fd);
        return;
    }
    if (place.count < 0) {
        failAccess(fault, STEP_READ, fd, place.count);
        return;
    }
    // A record of another name, or none whole there: the file was replaced
    // (by a shorter one, say) or cut short meanwhile, and the game's scores
    // go where the name is now, or into a record added for it.
    const unsigned char* name = record.name;
    bool own = place.count == RECORD_SIZE && nameMatches(place.bytes + OFFSET_NAME, name);
    if (!own) {
        if (!findAgain(fd, name, place, fault, own)) {
            letGo(fd);
            return;
        }
        movedTo(place, record, number);
    }
    unsigned char bytes[RECORD_SIZE];
    if (own) {
        std::memcpy(bytes, place.bytes, RECORD_SIZE);
    } else {
        // The name is gone: a new record of the player's scores. The stored
        // board went with the file, and the board in play may be unstored.
        record.boardSaved = 0;
        PlayerRecord added = record;
        added.savedLetter1 = 0;
        added.savedLetter2 = 0;
        std::memset(added.savedBoard, 0, SAVED_BOARD_SIZE);
        encodeRecord(added, bytes);
    }
    // Only the two elements of the letter change, and neither goes down:
    // another program of this player may have raised them meanwhile.
    unsigned char* bestAt = bytes + OFFSET_BEST_SCORE + 4 * letterIndex;
    unsigned char* mostAt = bytes + OFFSET_MOST_GHOSTS + 2 * letterIndex;
    int32_t best = getInt32(bestAt) > score ? getInt32(bestAt) : score;
    int16_t most = getInt16(mostAt) > ghosts ? getInt16(mostAt) : ghosts;
    putInt32(bestAt, best);
    putInt16(mostAt, most);
    if (record.bestScore[letterIndex] < best) record.bestScore[letterIndex] = best;
    if (record.mostGhosts[letterIndex] < most) record.mostGhosts[letterIndex] = most;
    finishWrite(fd, place, bytes, fault);
}
