// The player file "Names": fixed 1740-byte records, one per player, and the
// accesses that sign-in, board storing and the end of a game make to it.
#pragma once

#include <cstdint>

#include "frame/files.h"
#include "records/filefault.h"
#include "records/playerrecord.h"

constexpr int RECORD_SIZE = 1740;
constexpr const char* PLAYER_FILE_NAME = "Names";

// Field-by-field conversion to and from the file layout of RECORD_SIZE bytes.
void encodeRecord(const PlayerRecord& record, unsigned char* bytes);
void decodeRecord(const unsigned char* bytes, PlayerRecord& record);

// Where the file is read through, record after record (the name lookup, the
// score table), it is read this much at a time, so that a long file is read
// at the pace of the disk; a record may lie across two blocks.
constexpr int PLAYER_FILE_BLOCK_SIZE = 131072;

// The records of "Names" read in order from where the descriptor stands, a
// block at a time into a fixed buffer.
struct RecordReader {
    int fd;
    long long left;  // bytes still to be read of those wanted, below 0 for all there are
    // A block, after what is left of the last one: a record begun there.
    unsigned char bytes[RECORD_SIZE + PLAYER_FILE_BLOCK_SIZE];
    int start, count;  // the bytes not yet taken, from start up to count
    bool ended;        // no more bytes: the end of the file or of those wanted, or a failed read
    bool failed;       // a read failed
};
// Starts reading fd, wanted bytes at most (below 0: up to the end).
void startRecords(RecordReader& reader, int fd, long long wanted);
// The next whole record's bytes, valid until the next call; nullptr at the
// end, the bytes of an incomplete last record (fewer than RECORD_SIZE,
// perhaps none) then being those from reader.bytes + reader.start up to
// reader.count, and reader.failed telling a read that failed.
const unsigned char* nextRecord(RecordReader& reader);

// Each access below opens "Names" in the current directory, does its work and
// closes it again, on values (a name or a record in; a record, its number
// and a fault record with any failure's reason out), and lets go of its
// descriptor and lock. Anything but a regular file fails as the open.

// Serialises this program's accesses with those of other programs playing in
// the same directory. Called around each access, and by sign-in around the
// existence check, the lookup and the new record taken as one step.
void lockPlayerFile();
void unlockPlayerFile();
// The same lock taken without waiting, counted as lockPlayerFile is:
// LOCK_BUSY while another program holds a part of it, which
// waitForPlayerFile waits for, at most waitMicros (below 0: for as long as
// it takes); unlockPlayerFile lets go either way. Called by the game's and
// the reports' hold of the player file, which say so while they wait.
LockState tryLockPlayerFile();
LockState waitForPlayerFile(long long waitMicros);
// Where the lock stands.
LockState playerFileLockState();

// Existence check: opens "Names" read-only, or creates it when missing.
// True when it existed (or another program made it meanwhile), false when
// it was created. Called by signIn.
bool checkPlayerFile(FileFault& fault);
// Name lookup of name: reads records into record and
// sets number. True on a match, false for a new player (then
// number is the number of the first incomplete record). Called by sign-in.
bool findPlayer(const unsigned char* name, PlayerRecord& record, int16_t& number, FileFault& fault);
// The existence check, the lookup and a new player's record, as one step
// under the lock, so that two programs never hand out one record number.
// True for a returning player. Called by sign-in.
bool signInPlayer(const unsigned char* name, PlayerRecord& record, int16_t& number, FileFault& fault);
// The three writes read their record first. Where it is not the player's,
// the file having been replaced or written meanwhile, the name is looked up
// again from record 1 and the player's record written where it is found, or
// added as a new one where the name is gone; number follows.

// Writes record as record n = number while the file is as the lookup
// left it (record n - 1 whole, record n not); otherwise behind the last
// whole record, or, where the name has come meanwhile, that record is
// taken into record instead. Called by signInPlayer and createPlayerRecord.
void writeNewPlayer(PlayerRecord& record, int16_t& number, FileFault& fault);
// Writes record at number, with the scores raised to
// those in the file. Called by makeBoard.
void storeBoard(PlayerRecord& record, int16_t& number, FileFault& fault);
// Score update of board index letterIndex (0..10): reads the player's record
// into a scratch record, raises bestScore and mostGhosts there and in
// record, and writes the scratch record back. A record added
// for a name gone holds record's scores and no stored board.
// Called by updateHighScores.
void updateScores(int letterIndex, int32_t score, int16_t ghosts, PlayerRecord& record, int16_t& number,
                  FileFault& fault);
