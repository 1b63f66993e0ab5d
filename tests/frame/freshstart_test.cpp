// The scripted terminal's fresh start: whatever one test leaves in the
// program's state, the next starts from the load-time values, so that no
// test passes or fails by what ran before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "frame/files.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "players/signin.h"
#include "records/playerfile.h"
#include "testfiles.h"

namespace {

std::vector<uint16_t> draws() {
    std::vector<uint16_t> values;
    for (int i = 0; i < 8; i++) values.push_back(nextRandom(1000));
    return values;
}

// Whether another process could take the lock on the current directory now.
bool directoryLockFree() {
    return inChild([] {
               int fd = open(".", O_RDONLY | O_DIRECTORY);
               return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
           }) == 0;
}

// What a test may leave behind, made through the program's own functions
// where it has some.
void leaveEverythingBehind() {
    guardBreaks();
    fakeIdle(20);
    fakeType("y");  // seeds the generator, and asks for instructions
    askInstructions();
    draws();
    injectFileFault(FILE_OPEN, 1);
    lockPlayerFile();  // a lock left held, and failures of the lock and of any call armed after it
    injectFileFault(FILE_LOCK, 1);
    injectAnyFileFault(3);
    game.score = 99;
    game.lastKey = 'q';
    std::memset(playfield, 'x', sizeof playfield);
    fakeType("abc\x1b[");
    pollKey();  // b and c decoded and waiting, a sequence begun
    fakeType("12 34\r");
    char word[8];
    readWord(word, sizeof word);  // 34 left in the line
    fakeSetPollBatch(3000);
    consoleOpen();
}

}  // namespace

TEST(FreshStart, NothingATestLeavesBehindReachesTheNext) {
    fakeReset();
    std::vector<uint16_t> fresh = draws();
    fakeReset();
    leaveEverythingBehind();
    ASSERT_NE(seedCount, 0);

    fakeReset();

    static const GameState zeroGame = {};
    EXPECT_EQ(std::memcmp(&game, &zeroGame, sizeof game), 0);
    for (int col = 0; col < PLAYFIELD_COLS; col++) {
        for (int row = 0; row < PLAYFIELD_ROWS; row++) ASSERT_EQ(playfield[col][row], 0) << row << "," << col;
    }
    EXPECT_FALSE(wantsInstructions);
    EXPECT_EQ(seedCount, 0);
    EXPECT_EQ(draws(), fresh) << "the generator starts where it starts at load time";
    // A guard left installed would make this install a no-op.
    EXPECT_FALSE(breakGuardInstalled);
    guardBreaks();
    EXPECT_EQ(fakeBreaksGuarded(), 1);
    EXPECT_TRUE(directoryLockFree()) << "a lock left held";
    {
        TempDir dir;
        lockPlayerFile();
        EXPECT_FALSE(directoryLockFree()) << "a failure of the lock left armed";
        unlockPlayerFile();
        FileFault fault;
        EXPECT_EQ(checkPlayerFile(fault), 0) << "no file fault left armed: the file is created";
        EXPECT_FALSE(failed(fault)) << "no file fault left armed: the file is created";
    }
    fakeType("z");
    EXPECT_EQ(pollKey(), 'z') << "a key left from before, or a batch of polls that do not read";
    fakeType("5\r");
    char word[8];
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "5") << "no line left from before";
}
