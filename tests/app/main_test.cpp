// The program's entry over the scripted terminal: the start-up state and the
// first output.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gamestate.h"

namespace {

// Nothing shows before the clear: only the console's own control sequences
// (ESC [ parameters letter) may come first.
bool onlyControlsBeforeClear(const std::string& written) {
    size_t clear = written.find(CLEAR_SCREEN);
    if (clear == std::string::npos) return false;
    size_t at = 0;
    while (at < clear) {
        if (written.compare(at, 2, "\x1b[") != 0) return false;
        at += 2;
        while (at < clear && (std::isdigit(static_cast<unsigned char>(written[at])) || written[at] == ';')) ++at;
        if (at >= clear || !std::isalpha(static_cast<unsigned char>(written[at]))) return false;
        ++at;
    }
    return true;
}

}  // namespace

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
    game.recordNumber = 7;
    EXPECT_THROW(runProgram(), ScriptEnded);
    EXPECT_TRUE(onlyControlsBeforeClear(fakeWritten())) << fakeWritten().substr(0, 40);
    EXPECT_EQ(breakGuardInstalled, 1);
    EXPECT_EQ(fakeBreaksGuarded(), 1);
    EXPECT_EQ(game.programActive, 1);
}

TEST(Entry, EndProgramReleasesTheGuardAndExitsWithTheStatus) {
    fakeReset();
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
