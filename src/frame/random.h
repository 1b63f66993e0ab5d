// The game's pseudo-random generator: a lagged two-word additive scheme on
// 15-bit values, reproducible from its seed.
#pragma once

#include <cstdint>

// The generator's whole state. Starts at 0x7FED, 0x7F79.
struct RandomState {
    uint16_t first;
    uint16_t second;
};
extern RandomState rngState;

// Replaces the state from n (bit 15 ignored) and the current second word.
// Called once per sign-in by askInstructions.
void seedRandom(uint16_t n);
// 0..limit-1, and advances the state one step. limit is at least 1.
// Called by the ghosts and by board generation.
uint16_t nextRandom(uint16_t limit);
// A seed from the system's clock (its microseconds, taken over the values a
// sign-in's waiting count runs through, 0..65530), for a board made where
// no wait of the player's can give one. Called by the practice board.
uint16_t seedFromClock();
// Puts the state back where it starts. Called by the program's reset.
void resetRandom();
// True when the generator has fallen into its run of zeros, from which no draw
// can come out. Called by callers that draw until a value fits.
bool randomStuck();
