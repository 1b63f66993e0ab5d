// The player file "Names": the packed record layout, the lock that keeps
// programs in one directory from mixing their accesses, and the accesses
// themselves, each with its own failure lines and the reason after them.
// Every write reads its record first, so that a file replaced meanwhile
// never takes one player's data over another's record. The file calls are
// the file layer's.
#include "players/playerfile.h"

#include <cstdio>
#include <cstring>

#include "frame/console.h"
#include "frame/files.h"
#include "game/gamestate.h"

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

// The lines one failing step writes: one, or two.
struct Lines {
    const char* first;
    const char* second;
};

// The lines of each step of a writing access.
struct AccessLines {
    Lines open;
    Lines seek;
    Lines write;  // also when the record cannot be read back before it is written
    Lines close;
};

constexpr const char* CHECK_DISK_SPACE = "  Please check disk space.";
constexpr Lines CHECK_LINES = {"Can't Open or Create file NAMES", CHECK_DISK_SPACE};
constexpr Lines CHECK_CLOSE_LINES = {"can't close Names after reading # of players.", nullptr};
constexpr Lines LOOKUP_OPEN_LINES = {"Can't Open file NAMES at check is new player.", CHECK_DISK_SPACE};
constexpr Lines LOOKUP_READ_LINES = {"\nAn error prevents reading at new player check,",
                                     " please check the the file NAMES."};

constexpr AccessLines NEW_PLAYER_LINES = {
    {"Can't Open file NAMES to make new player.", CHECK_DISK_SPACE},
    {"Can't position in names at add new name", nullptr},
    {"Can't add name to file NAMES\n check disk space.", nullptr},
    {"can't close Names after making new name", nullptr},
};

constexpr AccessLines BOARD_STORE_LINES = {
    {"Can't Open file NAMES to store board.", CHECK_DISK_SPACE},
    {"Can't position in names at add new board", nullptr},
    {"Can't add new board to file NAMES\n check disk space.", nullptr},
    {"can't close Names after storing board", nullptr},
};

constexpr AccessLines SCORE_UPDATE_LINES = {
    {"Can't Open file NAMES to update score.\n", "  Please check disk space.\n"},
    {"Can't position in names at score update", nullptr},
    {"can't write score to Names at score update.\n", nullptr},
    {"can't close Names after making new name\n", nullptr},
};

// Reasons where the system gives none.
constexpr const char* FILE_FULL = "the file holds as many records as it can (32767)";
constexpr const char* RECORD_CUT_SHORT = "the player's record is cut short";

// Writes the failure's lines and one more with the file's name and the
// reason (the system's for the last failed call unless given), and ends the
// program; fd (if open) is closed first.
[[noreturn]] void fail(int fd, const Lines& lines, const char* reason = nullptr) {
    char because[128];
    std::snprintf(because, sizeof because, "%s: %s", PLAYER_FILE_NAME, reason != nullptr ? reason : fileFailure());
    if (fd >= 0) fileRelease(fd);
    releaseDirectoryLock();
    writeLine(lines.first);
    if (lines.second != nullptr) writeLine(lines.second);
    writeLine(because);
    endProgram(1);
}

// The score update's read failure lines, with the count the read returned.
using JunkLine = char[64];
Lines scoreReadLines(int count, JunkLine& junk) {
    std::snprintf(junk, sizeof junk, " junk is %d  and sizia is %d \n", count, RECORD_SIZE);
    return {"can't read Names at score update.\n", junk};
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

// Reads record after record from where fd stands (record 1) until one holds
// name (its place), or one is incomplete (the place of a new record).
Scan scanForName(int fd, const unsigned char* name, Place& place) {
    for (place.number = 1;; place.number++) {
        place.count = fileRead(fd, place.bytes, RECORD_SIZE);
        if (place.count < 0) return READ_FAILED;
        if (place.count < RECORD_SIZE) return FILE_ENDED;
        if (nameMatches(place.bytes + OFFSET_NAME, name)) return NAME_FOUND;
        // Record numbers end at 32767: a full file takes no new player
        // rather than one written over another's record.
        if (place.number == INT16_MAX) return FILE_IS_FULL;
    }
}

// What the file open on fd holds at the record of number, read into place;
// the count read, -1 on a read error. A failed seek ends the program.
int readPlace(int fd, int16_t number, Place& place, const AccessLines& lines) {
    place.number = number;
    if (!fileSeek(fd, recordOffset(number))) fail(fd, lines.seek);
    place.count = fileRead(fd, place.bytes, RECORD_SIZE);
    return place.count;
}

// Reads the place of new record n into place, with the record before it
// (n > 1) in the same read; true when that one is whole and the place is
// not, as the lookup found them. A failed read ends the program.
bool placeAsLookedUp(int fd, int16_t n, Place& place, const AccessLines& lines) {
    int before = n > 1 ? RECORD_SIZE : 0;
    unsigned char bytes[2 * RECORD_SIZE];
    place.number = n;
    if (!fileSeek(fd, recordOffset(n) - before)) fail(fd, lines.seek);
    int count = fileRead(fd, bytes, before + RECORD_SIZE);
    if (count < 0) fail(fd, lines.write);
    place.count = count > before ? count - before : 0;
    std::memcpy(place.bytes, bytes + before, static_cast<size_t>(place.count));
    return count >= before && place.count < RECORD_SIZE;
}

// The record at place is not the player's (the file was replaced, or written
// by a program that had no lock): looks for the name again from record 1.
// True when found, place then being the player's record; false when the name
// is gone, place then being where a new record goes.
bool findAgain(int fd, const unsigned char* name, Place& place, const AccessLines& lines, const Lines& readFailed) {
    if (!fileSeek(fd, 0)) fail(fd, lines.seek);
    Scan scan = scanForName(fd, name, place);
    if (scan == READ_FAILED) fail(fd, readFailed);
    if (scan == FILE_IS_FULL) fail(fd, lines.write, FILE_FULL);
    return scan == NAME_FOUND;
}

// Writes bytes as the record at place and closes fd. A write that fails puts
// back what it changed, so that the file holds what place held.
void writePlace(int fd, const Place& place, const unsigned char* bytes, const AccessLines& lines) {
    if (!fileSeek(fd, recordOffset(place.number))) fail(fd, lines.seek);
    int written = fileWrite(fd, bytes, RECORD_SIZE);
    if (written != RECORD_SIZE) {
        fileUndoWrite(fd, recordOffset(place.number), place.bytes, place.count, written);
        fail(fd, lines.write);
    }
    if (!fileClose(fd)) fail(-1, lines.close);
}

// The player's record has moved to place: currentRecord and recordNumber follow.
void movedTo(const Place& place) {
    if (place.number == game.recordNumber) return;
    game.recordNumber = place.number;
    game.currentRecord.recordNo = place.number;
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

void lockPlayerFile() { lockDirectory(PLAYER_FILE_NAME); }

void unlockPlayerFile() { unlockDirectory(); }

bool checkPlayerFile() {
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
            if (!missing) fail(-1, CHECK_LINES, unopened);
            // Another program made it just now.
            existed = true;
            fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
        }
        if (fd < 0) fail(-1, CHECK_LINES);
    }
    if (!fileClose(fd)) fail(-1, CHECK_CLOSE_LINES);
    unlockPlayerFile();
    return existed;
}

bool findPlayer() {
    lockPlayerFile();
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) fail(-1, LOOKUP_OPEN_LINES);
    Place place;
    Scan scan = scanForName(fd, game.playerName, place);
    if (scan == READ_FAILED) fail(fd, LOOKUP_READ_LINES);
    if (scan == FILE_IS_FULL) fail(fd, LOOKUP_READ_LINES, FILE_FULL);
    if (scan == NAME_FOUND) decodeRecord(place.bytes, game.currentRecord);
    game.recordNumber = place.number;
    if (!fileClose(fd)) fail(-1, CHECK_CLOSE_LINES);
    unlockPlayerFile();
    return scan == NAME_FOUND;
}

void writeNewPlayer(int16_t n) {
    lockPlayerFile();
    const AccessLines& lines = NEW_PLAYER_LINES;
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_WRITE);
    if (fd < 0) fail(-1, lines.open);
    Place place;
    game.recordNumber = n;
    // As the lookup left it, the record before the place is whole and the
    // place is not; otherwise the file has changed since, and the end (or
    // the player's own record, made meanwhile) is looked for again.
    if (!placeAsLookedUp(fd, n, place, lines) && findAgain(fd, game.currentRecord.name, place, lines, lines.write)) {
        // The player's own, made meanwhile: taken as the lookup would have.
        decodeRecord(place.bytes, game.currentRecord);
        game.recordNumber = place.number;
        if (!fileClose(fd)) fail(-1, lines.close);
        unlockPlayerFile();
        return;
    }
    movedTo(place);
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(game.currentRecord, bytes);
    writePlace(fd, place, bytes, lines);
    unlockPlayerFile();
}

void storeBoard() {
    lockPlayerFile();
    const AccessLines& lines = BOARD_STORE_LINES;
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_WRITE);
    if (fd < 0) fail(-1, lines.open);
    Place place;
    if (readPlace(fd, game.recordNumber, place, lines) < 0) fail(fd, lines.write);
    const unsigned char* name = game.currentRecord.name;
    bool own = place.count == RECORD_SIZE && nameMatches(place.bytes + OFFSET_NAME, name);
    if (own || findAgain(fd, name, place, lines, lines.write)) keepHigherScores(place.bytes, game.currentRecord);
    movedTo(place);
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(game.currentRecord, bytes);
    writePlace(fd, place, bytes, lines);
    unlockPlayerFile();
}

void updateScores(int letterIndex, int32_t score, int16_t ghosts) {
    if (letterIndex < 0 || letterIndex >= BOARD_LETTERS) return;
    lockPlayerFile();
    const AccessLines& lines = SCORE_UPDATE_LINES;
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_WRITE);
    if (fd < 0) fail(-1, lines.open);
    Place place;
    int count = readPlace(fd, game.recordNumber <= 1 ? 1 : game.recordNumber, place, lines);
    JunkLine junk;
    if (count != RECORD_SIZE) fail(fd, scoreReadLines(count, junk), count < 0 ? nullptr : RECORD_CUT_SHORT);
    const unsigned char* name = game.currentRecord.name;
    bool own = nameMatches(place.bytes + OFFSET_NAME, name);
    if (!own) {
        own = findAgain(fd, name, place, lines, scoreReadLines(-1, junk));
        movedTo(place);
    }
    unsigned char bytes[RECORD_SIZE];
    if (own) {
        std::memcpy(bytes, place.bytes, RECORD_SIZE);
    } else {
        // The name is gone: a new record of the player's scores. The stored
        // board went with the file, and the board in play may be unstored.
        game.currentRecord.boardSaved = 0;
        PlayerRecord added = game.currentRecord;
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
    if (game.currentRecord.bestScore[letterIndex] < best) game.currentRecord.bestScore[letterIndex] = best;
    if (game.currentRecord.mostGhosts[letterIndex] < most) game.currentRecord.mostGhosts[letterIndex] = most;
    writePlace(fd, place, bytes, lines);
    unlockPlayerFile();
}
