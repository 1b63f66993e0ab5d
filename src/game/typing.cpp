// The noting of keys in play over the tally in the game state, and the clock
// of play that leaves the pauses out.
#include "game/typing.h"

#include <cstring>

#include "frame/console.h"
#include "game/gamestate.h"

namespace {

// The clock of play: microseconds since the start, the stops left out.
int64_t playClock() {
    const KeyTally& tally = game.typing;
    int64_t now = tally.stopped ? tally.stoppedAt : readMicros();
    return now - tally.startedAt - tally.stoppedFor;
}

}  // namespace

void startNotingKeys() {
    std::memset(&game.typing, 0, sizeof game.typing);
    game.typing.startedAt = readMicros();
}

void noteKey(unsigned char key, KeyOutcome outcome) {
    KeyTally& tally = game.typing;
    int64_t now = playClock();
    tally.keys++;
    tally.lastTyped[key] = tally.keys;
    if (outcome == KEY_HIT) {
        tally.hitCount++;
        tally.hits[key]++;
        tally.findMicros[key] += now - tally.lastKeyAt;
    } else if (outcome == KEY_MISS) {
        tally.missCount++;
        tally.misses[key]++;
    } else {
        tally.ownCellCount++;
    }
    tally.lastKeyAt = now;
}

void stopPlayClock() {
    if (game.typing.stopped) return;
    game.typing.stoppedAt = readMicros();
    game.typing.stopped = true;
}

void resumePlayClock() {
    if (!game.typing.stopped) return;
    game.typing.stoppedFor += readMicros() - game.typing.stoppedAt;
    game.typing.stopped = false;
}

int64_t microsPlayed() { return playClock(); }
