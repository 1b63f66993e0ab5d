// The console's clock over the scripted terminal: the ticks since midnight
// and the pauses.
#include <gtest/gtest.h>

#include "fakeconsole.h"
#include "frame/console.h"

namespace {

// A day of this length holds 1573040 ticks, so one tick lasts about 54925.49 microseconds. That
// puts the first change of the count between 54925 and 54926, and the last microsecond of the day
// in tick 1573039.
constexpr long long MICROS_PER_DAY = 86400LL * 1000000;

// ---- Clock ----

TEST(ConsoleClock, ReadClockCountsTicksSinceMidnight) {
    struct Case {
        long long micros;
        int32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {54925, 0},
        {54926, 1},
        {3600LL * 1000000, 65543},
        {12LL * 3600 * 1000000, 786520},
        {MICROS_PER_DAY - 1, 1573039},
    };
    for (const Case& c : cases) {
        fakeReset(c.micros);
        EXPECT_EQ(readClock(), c.ticks) << c.micros;
    }
}

TEST(ConsoleClock, JustAfterMidnightIsSmallerThanJustBefore) {
    fakeReset(MICROS_PER_DAY - 100000);
    int32_t before = readClock();
    fakeAdvance(200000);
    int32_t after = readClock();
    EXPECT_LT(after, before);
    EXPECT_LE(after, 2);
}

TEST(ConsoleClock, ShortOrNegativePausesReturnAtOnce) {
    // Eighty units make one tick and the remainder is dropped, so 79 is the largest pause that
    // must not sleep at all.
    for (int16_t units : {int16_t{0}, int16_t{79}, int16_t{-100}, int16_t{-32768}}) {
        fakeReset();
        long long start = fakeNow();
        pauseFor(units);
        EXPECT_EQ(fakeSleeps(), 0) << units;
        EXPECT_EQ(fakeNow(), start) << units;
    }
}

TEST(ConsoleClock, PauseWaitsItsTicks) {
    struct Case {
        int16_t units;
        int32_t ticks;
    };
    const Case cases[] = {{80, 1}, {10000, 125}, {32767, 409}};
    for (const Case& c : cases) {
        // The start lies inside a tick, not on its edge, so the pause has to count changes of the
        // clock. 32767 units are 409 ticks, with 47 units dropped.
        fakeReset(12LL * 3600 * 1000000 + 12345);
        int32_t start = readClock();
        pauseFor(c.units);
        EXPECT_EQ(readClock() - start, c.ticks) << c.units;
        EXPECT_GT(fakeSleeps(), 0);
        EXPECT_LE(fakeSleeps(), 3);
    }
}

TEST(ConsoleClock, PauseAcrossMidnightEnds) {
    fakeReset(MICROS_PER_DAY - 3LL * 1000000);
    // 10000 units are 125 ticks, about 6.87 seconds. The start is tick 1572985, and 125 more would
    // be 1573110, which the clock never shows: it wraps and reads 70 instead.
    pauseFor(10000);
    EXPECT_GT(fakeSleptMicros(), 6LL * 1000000);
    EXPECT_LT(fakeSleptMicros(), 8LL * 1000000);
    EXPECT_GE(readClock(), 70);
    EXPECT_LE(readClock(), 72);
}

TEST(ConsoleClock, PauseBrieflySleeps) {
    fakeReset();
    pauseBriefly(1500);
    EXPECT_EQ(fakeSleeps(), 1);
    EXPECT_EQ(fakeSleptMicros(), 1500000);
}

}  // namespace
