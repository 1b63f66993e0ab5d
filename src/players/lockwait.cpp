// The wait for the player file's lock, in slices between which the screen
// keeps up with the terminal, and the notes on the last row.
#include "players/lockwait.h"

#include "frame/console.h"
#include "records/playerfile.h"

namespace {

constexpr long long WAIT_SLICE_MICROS = 100000;
constexpr int QUIET_SLICES = 10;  // a second without a word: most waits are shorter
constexpr const char* WAITING_NOTE = "Waiting for another Keyhaunt using Names in this directory...";
constexpr const char* UNLOCKED_NOTE = "Names is not locked: another player's game may be lost";
constexpr int UNLOCKED_NOTE_MILLIS = 2000;

// Whether the missing lock was told in this run.
bool unlockedTold = false;

}  // namespace

void holdPlayerFile() {
    LockState state = tryLockPlayerFile();
    int slice = 0;
    for (; state == LOCK_BUSY; slice++) {
        if (slice == QUIET_SLICES) showLastRowNote(WAITING_NOTE);
        state = waitForPlayerFile(WAIT_SLICE_MICROS);
        keepUpWithTerminal();
    }
    if (slice > QUIET_SLICES) clearLastRowNote();
}

void releasePlayerFile() {
    if (playerFileLockState() == LOCK_NONE && !unlockedTold) {
        unlockedTold = true;
        showLastRowNote(UNLOCKED_NOTE);
        pauseBriefly(UNLOCKED_NOTE_MILLIS);
    }
    unlockPlayerFile();
}

void resetLockWait() { unlockedTold = false; }
