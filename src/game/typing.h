// The keys of the game in play, noted for the report after it and for the
// history of games: what each key did, by character code, and how long the
// keys that moved the player took to find, with the time of the pause menu
// and of the screen between two sets left out. Fixed tables: nothing is
// allocated in play, and a key costs a clock reading and a few additions.
#pragma once

#include <cstdint>

constexpr int KEY_CODES = 256;

// What a key of play did.
enum KeyOutcome {
    KEY_HIT,       // moved the player to a neighbour
    KEY_OWN_CELL,  // named the player's own cell: nothing happens
    KEY_MISS,      // found no neighbour: the streak is broken
};

// One game's keys; the control character is none of them.
struct KeyTally {
    int32_t hits[KEY_CODES];        // hits by character
    int64_t findMicros[KEY_CODES];  // their time since the key before (or the start), summed
    int32_t misses[KEY_CODES];      // misses by character
    int32_t lastTyped[KEY_CODES];   // the number of the key (1 on) that last typed the character, 0 for none
    int32_t keys;                   // keys noted
    int32_t hitCount, missCount, ownCellCount;
    // The clock of play: microseconds of readMicros less those stopped.
    int64_t startedAt;   // readMicros when play began
    int64_t stoppedFor;  // microseconds the clock has stood still
    int64_t stoppedAt;   // readMicros when it last stopped
    bool stopped;        // it stands still now
    int64_t lastKeyAt;   // the clock of play at the last key noted, or 0 at the start
};

// Forgets the last game's keys and starts the clock of play. Called by
// startGame once the board is drawn.
void startNotingKeys();
// Notes one key of play and what it did. Called by handleKey.
void noteKey(unsigned char key, KeyOutcome outcome);
// Stops the clock of play (harmless when it stands already). Called by the
// pause menu, the screen between two sets and the results.
void stopPlayClock();
// Lets the clock of play go on. Called when play resumes.
void resumePlayClock();
// Microseconds of play so far, the stops left out. Called by the report.
int64_t microsPlayed();
