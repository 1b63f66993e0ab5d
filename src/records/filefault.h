// The fault record of an access to the player file: which access failed,
// at which step, and the system's reason. The accesses fill it in
// (records/playerfile.h); the game's failure screen shows it
// (players/filefaults.h).
#pragma once

// The accesses, and the steps at which one fails.
enum FileAccess {
    ACCESS_CHECK,         // the existence check
    ACCESS_LOOKUP,        // the name lookup
    ACCESS_NEW_PLAYER,    // the new player's record
    ACCESS_BOARD_STORE,   // the board store
    ACCESS_SCORE_UPDATE,  // the score update
    FILE_ACCESSES
};
enum FileStep {
    STEP_NONE,       // nothing failed
    STEP_OPEN,       // the open, or the existence check's create
    STEP_POSITION,   // a move to a record
    STEP_READ,       // a read that reports an error, or a write's read of the record it writes over
    STEP_WRITE,      // a write that does not transfer all 1740 bytes
    STEP_CLOSE,      // the close
    STEP_FILE_FULL,  // the file holds as many records as numbers go (32767), the player's not among them
    FILE_STEPS
};

constexpr int FAULT_REASON_SIZE = 128;

// What failed: the access, its step, the system's reason (empty for a full
// file, which is no system failure), and for a read the count it returned
// (-1 for an error).
struct FileFault {
    FileAccess access;
    FileStep step;
    int readCount;
    char reason[FAULT_REASON_SIZE];
};

inline bool failed(const FileFault& fault) { return fault.step != STEP_NONE; }
