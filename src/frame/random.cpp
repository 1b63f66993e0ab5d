// The game's pseudo-random generator, on unsigned 16-bit words.
#include "frame/random.h"

#include <time.h>

namespace {

constexpr RandomState RANDOM_START = {0x7FED, 0x7F79};
constexpr long long SEED_VALUES = 65531;  // as a sign-in's waiting count: 0..65530

}  // namespace

RandomState rngState = RANDOM_START;

namespace {

// Doubles a 15-bit value and folds it back the way seeding does.
uint16_t seedWord(uint16_t word) {
    uint16_t doubled = static_cast<uint16_t>((word & 0x7FFF) * 2);
    if (doubled < 0x7FFF) doubled = static_cast<uint16_t>(doubled - 0x7FFF);
    return doubled;
}

}  // namespace

void seedRandom(uint16_t n) {
    rngState.first = seedWord(n);
    rngState.second = seedWord(rngState.second);
}

uint16_t nextRandom(uint16_t limit) {
    uint16_t s = static_cast<uint16_t>(rngState.first + rngState.second);
    if (s > 0x7FFF) s = static_cast<uint16_t>(s - 0x8000);
    s = static_cast<uint16_t>(s * 2);
    if (s > 0x7FFF) s = static_cast<uint16_t>(s - 0x7FFF);
    rngState.first = rngState.second;
    rngState.second = s;
    return static_cast<uint16_t>(s % limit);
}

uint16_t seedFromClock() {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return static_cast<uint16_t>(micros % SEED_VALUES);
}

void resetRandom() { rngState = RANDOM_START; }

bool randomStuck() { return (rngState.first & 0x7FFF) == 0 && (rngState.second & 0x7FFF) == 0; }
