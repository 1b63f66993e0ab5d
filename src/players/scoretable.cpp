// The score table: the records of "Names" up to the length it had under the
// player file's lock, then written as lines of glyphs and numbers through
// the frame's plain output.
#include "players/scoretable.h"

#include <cstdio>
#include <cstring>

#include "frame/files.h"
#include "frame/plainoutput.h"
#include "players/lockwait.h"
#include "records/playerfile.h"

namespace {

constexpr const char* NO_FILE = "keyhaunt: no player file Names in this directory\n";
constexpr const char* CANNOT_READ = "keyhaunt: cannot read the player file Names";
constexpr const char* CANNOT_WRITE = "keyhaunt: cannot write the output";
constexpr const char* LEFT_OUT = "  (%lld record%s past record %d left out: the game never reads them)\n";
constexpr int MESSAGE_SIZE = 256;
constexpr int OUTPUT_SIZE = 16384;
// The columns before the board's: the record number, the name, each with
// the gap after it. A player's further lines leave them blank.
constexpr int NUMBER_WIDTH = 5;
constexpr int COLUMN_GAP = 2;
constexpr int FURTHER_LINE_INDENT = NUMBER_WIDTH + COLUMN_GAP + NAME_SIZE + COLUMN_GAP;

// The records of the last read, in file order.
ScoreRow rows[SCORE_TABLE_PLAYERS];

void reportFailure(const char* what, const char* reason) {
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof message, "%s: %s\n", what, reason);
    writeStandardError(message);
}

// Reads the whole records of "Names" into rows, up to the length the file
// had under the lock, which is let go before the reading: a short last
// record is left out, as the game leaves it, and so are the records past
// the last number, counted into *leftOut. The count, or -1 after the
// message when the file is missing or cannot be read.
int readScoreRows(long long* leftOut) {
    holdPlayerFileForReport();
    int fd = fileOpen(PLAYER_FILE_NAME, FILE_READ_ONLY);
    long long length = fd >= 0 ? fileEnd(fd) : -1;
    unlockPlayerFile();
    if (fd < 0) {
        if (fileMissing()) {
            writeStandardError(NO_FILE);
        } else {
            reportFailure(CANNOT_READ, fileFailure());
        }
        return -1;
    }
    long long records = length / RECORD_SIZE;
    *leftOut = records > SCORE_TABLE_PLAYERS ? records - SCORE_TABLE_PLAYERS : 0;
    int wanted = static_cast<int>(records - *leftOut);
    static RecordReader reader;
    PlayerRecord record;
    int count = 0;
    bool failed = length < 0 || !fileSeek(fd, 0);
    if (!failed) {
        startRecords(reader, fd, static_cast<long long>(wanted) * RECORD_SIZE);
        const unsigned char* bytes = nullptr;
        while (count < wanted && (bytes = nextRecord(reader)) != nullptr) {
            decodeRecord(bytes, record);
            takeScoreRow(record, rows[count++]);
        }
        failed = reader.failed;
    }
    if (failed) reportFailure(CANNOT_READ, fileFailure());
    // What was read stays read whatever the close says.
    fileClose(fd);
    return failed ? -1 : count;
}

bool sendOutput(const char* bytes, int count) {
    if (writeStandardOutput(bytes, count)) return true;
    reportFailure(CANNOT_WRITE, outputFailure());
    return false;
}

int putName(const ScoreRow& row, bool utf8, char* out) {
    int at = 0;
    for (int i = 0; i < row.nameLength; i++) at += glyphBytes(row.name[i], utf8, out + at);
    for (int i = row.nameLength; i < NAME_SIZE; i++) out[at++] = ' ';
    return at;
}

}  // namespace

int listScores(bool utf8) {
    long long leftOut = 0;
    int count = readScoreRows(&leftOut);
    if (count < 0) return 1;
    char output[OUTPUT_SIZE];
    int used = static_cast<int>(std::strlen(SCORE_TABLE_HEADER));
    std::memcpy(output, SCORE_TABLE_HEADER, static_cast<size_t>(used));
    for (int i = 0; i < count; i++) {
        if (used + SCORE_ROW_BYTES_MAX > OUTPUT_SIZE) {
            if (!sendOutput(output, used)) return 1;
            used = 0;
        }
        used += formatScoreRow(rows[i], i + 1, utf8, output + used);
    }
    if (leftOut > 0) {
        if (used + SCORE_ROW_BYTES_MAX > OUTPUT_SIZE) {
            if (!sendOutput(output, used)) return 1;
            used = 0;
        }
        used += std::snprintf(output + used, static_cast<size_t>(OUTPUT_SIZE - used), LEFT_OUT, leftOut,
                              leftOut == 1 ? "" : "s", SCORE_TABLE_PLAYERS);
    }
    return sendOutput(output, used) ? 0 : 1;
}

void takeScoreRow(const PlayerRecord& record, ScoreRow& row) {
    std::memcpy(row.name, record.name, NAME_SIZE);
    row.nameLength = 0;
    while (row.nameLength < NAME_SIZE && record.name[row.nameLength] != 0) row.nameLength++;
    std::memcpy(row.bestScore, record.bestScore, sizeof row.bestScore);
    std::memcpy(row.mostGhosts, record.mostGhosts, sizeof row.mostGhosts);
}

int formatScoreRow(const ScoreRow& row, int number, bool utf8, char* out) {
    int at = std::snprintf(out, SCORE_ROW_BYTES_MAX, "%*d%*s", NUMBER_WIDTH, number, COLUMN_GAP, "");
    at += putName(row, utf8, out + at);
    at += std::snprintf(out + at, static_cast<size_t>(SCORE_ROW_BYTES_MAX - at), "%*s", COLUMN_GAP, "");
    bool played = false;
    for (int board = 0; board < BOARD_LETTERS; board++) {
        if (row.bestScore[board] == 0 && row.mostGhosts[board] == 0) continue;
        size_t room = static_cast<size_t>(SCORE_ROW_BYTES_MAX - at);
        if (played) at += std::snprintf(out + at, room, "%*s", FURTHER_LINE_INDENT, "");
        room = static_cast<size_t>(SCORE_ROW_BYTES_MAX - at);
        // Board letter in the middle of its heading, the numbers right-aligned under theirs.
        at += std::snprintf(out + at, room, "  %c    %11ld  %11d\n", 'A' + board,
                            static_cast<long>(row.bestScore[board]), static_cast<int>(row.mostGhosts[board]));
        played = true;
    }
    if (!played) at += std::snprintf(out + at, static_cast<size_t>(SCORE_ROW_BYTES_MAX - at), "  -\n");
    return at;
}
