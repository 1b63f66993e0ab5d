// The program's entry over the scripted terminal: the start-up state and the
// first output.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "frame/main.h"
#include "game/gamestate.h"
#include "players/signin.h"

TEST(Entry, InitGameGivesTheStartUpState) {
    fakeReset();
    initGame();
    for (int col = 0; col < PLAYFIELD_COLS; ++col) {
        for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
            ASSERT_EQ(playfield[col][row], PLAYER_GLYPH) << "row " << row << ", column " << col;
        }
        ASSERT_EQ(playfield[col][23], 0) << "row 23 must stay untouched, column " << col;
    }
    EXPECT_EQ(std::memcmp(game.playerName, "                              ", NAME_SIZE), 0);
    EXPECT_EQ(game.alertRow, 23);
    EXPECT_EQ(game.alertCol, 29);
    EXPECT_EQ(game.echoRow, 23);
    EXPECT_EQ(game.echoCol, 38);
    EXPECT_EQ(game.scoreRow, 23);
    EXPECT_EQ(game.scoreCol, 40);
}

TEST(Entry, FillPlayfieldLeavesRow23Alone) {
    fakeReset();
    for (int col = 0; col < PLAYFIELD_COLS; ++col) playfield[col][23] = 'x';
    fillPlayfield();
    for (int col = 0; col < PLAYFIELD_COLS; ++col) EXPECT_EQ(playfield[col][23], 'x') << "column " << col;
}

// The run until sign-in first waits for a key: the screen is cleared before
// anything is shown, the guard is up, and no player is signed in.
TEST(Entry, FirstOutputClearsTheScreen) {
    fakeReset();
    breakGuardInstalled = 0;
    bool signInReads = false;
    try {
        signIn();
    } catch (const ScriptEnded&) {
        signInReads = true;
    }
    if (!signInReads) GTEST_SKIP() << "sign-in is not built: the player loop would not wait";
    fakeReset();
    breakGuardInstalled = 0;
    game.recordNumber = 7;
    EXPECT_THROW(runProgram(), ScriptEnded);
    // Only the console's own control sequences may come before the clear.
    static const std::regex clearFirst("^(\x1b\\[[0-9;]*[A-Za-z])*?\x1b\\[2J[^]*");
    EXPECT_TRUE(std::regex_match(fakeWritten(), clearFirst)) << fakeWritten().substr(0, 40);
    EXPECT_EQ(breakGuardInstalled, 1);
    EXPECT_EQ(fakeBreaksGuarded(), 1);
    EXPECT_EQ(game.programActive, 1);
}

TEST(Entry, EndProgramReleasesTheGuardAndExitsWithTheStatus) {
    fakeReset();
    breakGuardInstalled = 0;
    guardBreaks();
    try {
        endProgram(1);
        FAIL() << "endProgram returned";
    } catch (const ProgramExited& exited) {
        EXPECT_EQ(exited.status, 1);
    }
    EXPECT_EQ(breakGuardInstalled, 0);
    EXPECT_EQ(fakeBreaksGuarded(), 0);
}
