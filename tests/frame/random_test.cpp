#include <gtest/gtest.h>

#include "frame/random.h"

TEST(Random, Placeholder) { EXPECT_EQ(rngState.first, 0x7FED); }
