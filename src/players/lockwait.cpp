// The wait for the player file's lock, in slices between which the screen
// keeps up with the terminal, and the notes on the last row.
#include "players/lockwait.h"

#include "frame/console.h"
#include "frame/plainoutput.h"
#include "records/playerfile.h"

namespace {

constexpr long long WAIT_SLICE_MICROS = 100000;
constexpr int QUIET_SLICES = 10;  // a second without a word: most waits are shorter
constexpr long long QUIET_WAIT_MICROS = QUIET_SLICES * WAIT_SLICE_MICROS;
constexpr const char* WAITING_NOTE = "Waiting for another Keyhaunt using Names in this directory...";
constexpr const char* REPORT_WAITING_NOTE = "keyhaunt: Waiting for another Keyhaunt using Names in this directory...\n";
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

void holdPlayerFileForReport() {
    if (tryLockPlayerFile() != LOCK_BUSY || waitForPlayerFile(QUIET_WAIT_MICROS) != LOCK_BUSY) return;
    writeStandardError(REPORT_WAITING_NOTE);
    waitForPlayerFile(-1);
}

void resetLockWait() { unlockedTold = false; }
