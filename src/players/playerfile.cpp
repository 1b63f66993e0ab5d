// The player file "Names": the packed record layout, the lock that keeps
// programs in one directory from mixing their accesses, and the accesses
// themselves, each with its own failure lines. The file calls are the file
// layer's.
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

// Writes the failure's lines and ends the program; fd (if open) is closed first.
[[noreturn]] void fail(int fd, const char* first, const char* second = nullptr) {
    if (fd >= 0) fileRelease(fd);
    releaseDirectoryLock();
    writeLine(first);
    if (second != nullptr) writeLine(second);
    endProgram(1);
}

[[noreturn]] void failLookup(int fd) {
    fail(fd, "\nAn error prevents reading at new player check,", " please check the the file NAMES.");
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

// Reads record number of the file into record, quietly: true when a whole
// record arrived. A failure here only means there is nothing to merge.
bool peekRecord(int16_t number, PlayerRecord& record) {
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) return false;
    unsigned char bytes[RECORD_SIZE];
    bool whole = fileSeek(fd, recordOffset(number)) && fileRead(fd, bytes, RECORD_SIZE) == RECORD_SIZE;
    fileClose(fd);
    if (whole) decodeRecord(bytes, record);
    return whole;
}

// Raises the record's best score and most ghosts to those of the file's
// copy, which another program of the same player may have raised meanwhile.
void keepHigherScores(int16_t number, PlayerRecord& record) {
    PlayerRecord inFile;
    if (!peekRecord(number, inFile) || !nameMatches(inFile.name, record.name)) return;
    for (int i = 0; i < BOARD_LETTERS; i++) {
        if (inFile.bestScore[i] > record.bestScore[i]) record.bestScore[i] = inFile.bestScore[i];
        if (inFile.mostGhosts[i] > record.mostGhosts[i]) record.mostGhosts[i] = inFile.mostGhosts[i];
    }
}

// Opens, positions at record number, writes game.currentRecord and closes,
// with the failure lines of one access.
struct WriteTexts {
    FileMode mode;
    const char* openFailed;
    const char* seekFailed;
    const char* writeFailed;
    const char* closeFailed;
};

void writeCurrentRecord(int16_t number, const WriteTexts& texts) {
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(game.currentRecord, bytes);
    int fd = fileOpen(PLAYER_FILE_NAME, texts.mode);
    if (fd < 0) fail(-1, texts.openFailed, "  Please check disk space.");
    if (!fileSeek(fd, recordOffset(number))) fail(fd, texts.seekFailed);
    if (fileWrite(fd, bytes, RECORD_SIZE) != RECORD_SIZE) fail(fd, texts.writeFailed);
    if (!fileClose(fd)) fail(-1, texts.closeFailed);
}

constexpr WriteTexts NEW_PLAYER_TEXTS = {
    FILE_READ_WRITE,
    "Can't Open file NAMES to make new player.",
    "Can't position in names at add new name",
    "Can't add name to file NAMES\n check disk space.",
    "can't close Names after making new name",
};

constexpr WriteTexts BOARD_STORE_TEXTS = {
    FILE_WRITE_ONLY,
    "Can't Open file NAMES to store board.",
    "Can't position in names at add new board",
    "Can't add new board to file NAMES\n check disk space.",
    "can't close Names after storing board",
};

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

void lockPlayerFile() { lockDirectory(); }

void unlockPlayerFile() { unlockDirectory(); }

bool checkPlayerFile() {
    lockPlayerFile();
    bool existed = true;
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) {
        existed = false;
        fd = fileOpen(PLAYER_FILE_NAME, FILE_CREATE_NEW);
        if (fd < 0) fail(-1, "Can't Open or Create file NAMES", "  Please check disk space.");
    }
    if (!fileClose(fd)) fail(-1, "can't close Names after reading # of players.");
    unlockPlayerFile();
    return existed;
}

bool findPlayer() {
    lockPlayerFile();
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    if (fd < 0) fail(-1, "Can't Open file NAMES at check is new player.", "  Please check disk space.");
    unsigned char bytes[RECORD_SIZE];
    bool matched = false;
    int16_t number = 1;
    for (;;) {
        int count = fileRead(fd, bytes, RECORD_SIZE);
        if (count < 0) failLookup(fd);
        if (count < RECORD_SIZE) break;
        decodeRecord(bytes, game.currentRecord);
        if (nameMatches(game.currentRecord.name, game.playerName)) {
            matched = true;
            break;
        }
        // Record numbers end at 32767: a full file takes no new player
        // rather than one written over another's record.
        if (number == INT16_MAX) failLookup(fd);
        number++;
    }
    game.recordNumber = number;
    if (!fileClose(fd)) fail(-1, "can't close Names after reading # of players.");
    unlockPlayerFile();
    return matched;
}

void writeNewPlayer(int16_t n) {
    lockPlayerFile();
    writeCurrentRecord(n, NEW_PLAYER_TEXTS);
    unlockPlayerFile();
}

void storeBoard() {
    lockPlayerFile();
    keepHigherScores(game.recordNumber, game.currentRecord);
    writeCurrentRecord(game.recordNumber, BOARD_STORE_TEXTS);
    unlockPlayerFile();
}

void updateScores(int letterIndex, int32_t score, int16_t ghosts) {
    if (letterIndex < 0 || letterIndex >= BOARD_LETTERS) return;
    lockPlayerFile();
    int32_t offset = game.recordNumber <= 1 ? 0 : recordOffset(game.recordNumber);
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_WRITE);
    if (fd < 0) fail(-1, "Can't Open file NAMES to update score.\n", "  Please check disk space.\n");
    if (!fileSeek(fd, offset)) fail(fd, "Can't position in names at score update");
    unsigned char bytes[RECORD_SIZE];
    int count = fileRead(fd, bytes, RECORD_SIZE);
    if (count != RECORD_SIZE) {
        char junk[64];
        std::snprintf(junk, sizeof junk, " junk is %d  and sizia is %d \n", count, RECORD_SIZE);
        fail(fd, "can't read Names at score update.\n", junk);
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
    if (!fileSeek(fd, offset)) fail(fd, "Can't position in names at score update");
    if (fileWrite(fd, bytes, RECORD_SIZE) != RECORD_SIZE) fail(fd, "can't write score to Names at score update.\n");
    if (!fileClose(fd)) fail(-1, "can't close Names after making new name\n");
    unlockPlayerFile();
}
