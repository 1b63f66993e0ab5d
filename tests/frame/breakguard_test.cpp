// The break-key guard's flag over the terminal's guard: installing twice or
// removing twice changes nothing.
#include <gtest/gtest.h>

#include "fakeconsole.h"
#include "frame/breakguard.h"

TEST(BreakGuard, SequencesOfInstallAndRemove) {
    struct Case {
        const char* steps;  // G: guardBreaks, R: releaseBreaks
        int installed;
    } cases[] = {
        {"", 0}, {"G", 1}, {"GG", 1}, {"GGR", 0}, {"GR", 0}, {"R", 0}, {"RR", 0}, {"RG", 1}, {"GRG", 1}, {"GGRR", 0},
    };
    for (const Case& c : cases) {
        fakeReset();
        for (const char* step = c.steps; *step; ++step) *step == 'G' ? guardBreaks() : releaseBreaks();
        EXPECT_EQ(breakGuardInstalled, c.installed) << c.steps;
        EXPECT_EQ(fakeBreaksGuarded(), c.installed) << c.steps;
    }
}
