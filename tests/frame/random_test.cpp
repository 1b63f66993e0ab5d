// The pseudo-random generator against its worked values and its edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "fakeconsole.h"
#include "frame/random.h"

namespace {

constexpr uint16_t RAW = 0xFFFF;  // a limit above every raw value: the draw is the raw value
constexpr int NOT_SEEDED = -1;

struct Case {
    const char* name;
    RandomState start;
    long seed;                     // NOT_SEEDED: draw from start as it is
    RandomState seeded;            // the words after seeding (or start)
    std::vector<uint16_t> limits;  // one draw per limit
    std::vector<uint16_t> results;
    int stuck;  // randomStuck after the draws
};

const RandomState LOAD_TIME = {0x7FED, 0x7F79};

// clang-format off
const std::vector<Case> CASES = {
    {"load-time state", LOAD_TIME, NOT_SEEDED, LOAD_TIME, {RAW, RAW, RAW, RAW, RAW, RAW},
     {32461, 31885, 30389, 26245, 14965, 16884}, 0},
    {"seeded with 0", LOAD_TIME, 0, {0x8001, 0xFEF2}, {RAW, RAW, RAW, RAW, RAW, RAW},
     {32231, 31155, 28469, 20945, 525, 10173}, 0},
    {"seeded with 1000", LOAD_TIME, 1000, {0x87D1, 0xFEF2}, {RAW, RAW, RAW, RAW, RAW, RAW},
     {3462, 6384, 19692, 19385, 12618, 31239}, 0},
    {"seeded with 1000, the callers' limits", LOAD_TIME, 1000, {0x87D1, 0xFEF2}, {16, 73, 3, 3}, {6, 33, 0, 2}, 0},
    {"bit 15 of the seed ignored", LOAD_TIME, 1000 + 32768, {0x87D1, 0xFEF2}, {RAW}, {3462}, 0},
    {"seeded with 16384", LOAD_TIME, 16384, {0x8000, 0xFEF2}, {}, {}, 0},
    {"seeded with 65530", LOAD_TIME, 65530, {0xFFF4, 0xFEF2}, {}, {}, 0},
    {"limit 1 gives 0 and advances", LOAD_TIME, NOT_SEEDED, LOAD_TIME, {1, 1, RAW}, {0, 0, 30389}, 0},
    {"both words 0x8000 after seeding", {0x1234, 0x4000}, 0x4000, {0x8000, 0x8000}, {RAW, RAW, RAW, 7},
     {0, 0, 0, 0}, 1},
    {"zero run from 0, 0", {0, 0}, NOT_SEEDED, {0, 0}, {RAW, RAW, RAW}, {0, 0, 0}, 1},
    {"zero run from 0x8000, 0", {0x8000, 0}, NOT_SEEDED, {0x8000, 0}, {RAW, RAW}, {0, 0}, 1},
    {"zero run from 0, 0x8000", {0, 0x8000}, NOT_SEEDED, {0, 0x8000}, {RAW, RAW}, {0, 0}, 1},
    {"sum of 0x8000 gives one zero only", {0x7FFF, 0x0001}, NOT_SEEDED, {0x7FFF, 0x0001}, {RAW, RAW, RAW},
     {0, 2, 4}, 0},
    {"a zero word alone is no zero run", {0x8000, 0x0001}, NOT_SEEDED, {0x8000, 0x0001}, {RAW, RAW}, {2, 6}, 0},
    {"first word zero, second not", {0, 0xFFFF}, NOT_SEEDED, {0, 0xFFFF}, {RAW}, {32767}, 0},
};
// clang-format on

TEST(Random, WorkedValuesAndEdgeCases) {
    for (const Case& c : CASES) {
        fakeReset();
        rngState = c.start;
        if (c.seed != NOT_SEEDED) seedRandom(static_cast<uint16_t>(c.seed));
        EXPECT_EQ(rngState.first, c.seeded.first) << c.name;
        EXPECT_EQ(rngState.second, c.seeded.second) << c.name;
        std::vector<uint16_t> results;
        for (uint16_t limit : c.limits) results.push_back(nextRandom(limit));
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(randomStuck(), c.stuck) << c.name;
    }
}

TEST(Random, DrawsStayInRangeAndNeverFallIntoTheZeroRun) {
    fakeReset();
    seedRandom(1000);
    for (long i = 0; i < 200000; i++) {
        ASSERT_LE(nextRandom(RAW), 32767);
        ASSERT_EQ(randomStuck(), 0) << i;
    }
}

}  // namespace
