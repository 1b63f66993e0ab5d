// Plain input: standard input told apart as a terminal, a pipe or a file,
// and the line of an answer read from it, nothing past it taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/plaininput.h"
#include "frame/random.h"

namespace {

// Standard input replaced by fd while it lives.
struct InputFrom {
    int saved;
    explicit InputFrom(int fd) : saved(dup(STDIN_FILENO)) {
        EXPECT_GE(saved, 0);
        EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
    }
    ~InputFrom() {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;
};

// A fresh pseudo-terminal: its master and slave sides.
bool openTerminal(int* master, int* slave) {
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return false;
    *slave = open(ptsname(*master), O_RDWR | O_NOCTTY);
    return *slave >= 0;
}

// A pipe that holds bytes, its writing end closed: what follows is the end.
int pipeHolding(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    return ends[0];
}

}  // namespace

TEST(PlainInput, OnlyATerminalIsATerminal) {
    int master = -1, slave = -1;
    ASSERT_TRUE(openTerminal(&master, &slave));
    {
        InputFrom input(slave);
        EXPECT_TRUE(inputIsTerminal());
    }
    close(master);
    close(slave);
    int piped = pipeHolding("");
    {
        InputFrom input(piped);
        EXPECT_FALSE(inputIsTerminal());
    }
    close(piped);
    int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    {
        InputFrom input(devNull);
        EXPECT_FALSE(inputIsTerminal());
    }
    close(devNull);
}

TEST(PlainInput, ReadsOneLineAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::string bytes;
        int capacity;
        std::vector<std::pair<bool, std::string>> lines;  // each read's result and text
    } cases[] = {
        {"a short answer", "y\n", 8, {{true, "y"}, {false, ""}}},
        {"two lines, read one at a time", "no\nyes\n", 8, {{true, "no"}, {true, "yes"}, {false, ""}}},
        {"a line longer than the buffer is cut, its rest dropped", "yesyesyes\nn\n", 4, {{true, "yes"}, {true, "n"}}},
        {"an empty line", "\n", 8, {{true, ""}}},
        {"the end before a line feed", "y", 8, {{false, "y"}}},
        {"nothing at all", "", 8, {{false, ""}}},
    };
    for (const Case& c : cases) {
        int fd = pipeHolding(c.bytes);
        InputFrom input(fd);
        for (const auto& [ended, text] : c.lines) {
            char buffer[16] = "junk";
            EXPECT_EQ(readInputLine(buffer, c.capacity), ended) << c.name;
            EXPECT_EQ(std::string(buffer), text) << c.name;
        }
        close(fd);
    }
}

TEST(PlainInput, TheLineOfATerminalAsItsEditingGivesIt) {
    int master = -1, slave = -1;
    ASSERT_TRUE(openTerminal(&master, &slave));
    // Canonical mode as a shell leaves it: the erase key rubs out a byte.
    const std::string typed = "nx\x7fo\nrest\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    {
        InputFrom input(slave);
        char buffer[16];
        EXPECT_TRUE(readInputLine(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "no");
        EXPECT_TRUE(readInputLine(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "rest");
    }
    close(master);
    close(slave);
}

TEST(ClockSeed, LiesAmongTheWaitingCountsAndMovesWithTheClock) {
    uint16_t first = seedFromClock();
    bool moved = false;
    for (int i = 0; i < 200 && !moved; i++) {
        usleep(100);
        uint16_t seed = seedFromClock();
        EXPECT_LE(seed, 65530);
        moved = seed != first;
    }
    EXPECT_TRUE(moved);
}
