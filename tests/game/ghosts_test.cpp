// Ghosts: the bounds of their steps and jumps, contact, capture and the end
// of a set.
#include <algorithm>
#include <cstring>

#include "frame/random.h"
#include "game/ghosts.h"
#include "game/moves.h"
#include "gamefixture.h"

namespace {

// Queues far more empty polls than a test uses up, because the ghost routines look at the keyboard
// while they draw and a script that runs dry throws ScriptEnded.
void playFromStart() {
    fakeReset();
    prepareGame();
    startQuietly();
    fakeIdle(100000);
}

// The two offsets the next plan draws for one ghost, column first.
void nextOffsets(int& dc, int& dr) {
    // The generator is put back afterwards, so the plan that follows draws these same two numbers.
    // Column before row has to match the plan's own order, or the pair would come out swapped.
    RandomState saved = rngState;
    dc = nextRandom(3) - 1;
    dr = nextRandom(3) - 1;
    rngState = saved;
}

// Advances the generator until the next plan draws the wanted offsets.
void drawUntil(int wantedDc, int wantedDr) {
    // Drops one number per round, not a pair, so the peeked pair slides along the sequence: with
    // draws 0, 2, 1 the first look gives dc -1 and dr 1, the next dc 1 and dr 0. The loop has no
    // limit and relies on a generator that is not stuck.
    for (;;) {
        int dc, dr;
        nextOffsets(dc, dr);
        if (dc == wantedDc && dr == wantedDr) return;
        nextRandom(3);
    }
}

// A Position is row first, while the offsets are column first. From (3, 40) with dc 1 and dr -1
// the row would become 2, outside its bound of 3, so it stays, and the column still goes on to 41.
TEST(PlanGhostStep, AnAxisAtItsBoundStaysWhileTheOtherStillMoves) {
    struct Case {
        Position from;
        int dc, dr;
        Position planned;
    };
    const Case cases[] = {
        {{3, 40}, 1, -1, {3, 41}},  {{19, 40}, -1, 1, {19, 39}},  {{10, 3}, -1, 1, {11, 3}},
        {{10, 76}, 1, -1, {9, 76}}, {{3, 3}, -1, -1, {3, 3}},     {{19, 76}, 1, 1, {19, 76}},
        {{3, 3}, 1, 1, {4, 4}},     {{19, 76}, -1, -1, {18, 75}}, {{10, 40}, 0, 0, {10, 40}},
        {{4, 4}, -1, -1, {3, 3}},
    };
    for (const Case& c : cases) {
        playFromStart();
        placeGhosts(1, &c.from);
        // Has to come directly before the plan, since a number drawn in between would shift the
        // pair. With a single ghost placed, the plan's first two draws belong to it.
        drawUntil(c.dc, c.dr);
        planGhostStep();
        EXPECT_EQ(game.ghostsNext[0].row, c.planned.row) << c.from.row << "," << c.from.col;
        EXPECT_EQ(game.ghostsNext[0].col, c.planned.col) << c.from.row << "," << c.from.col;
        EXPECT_EQ(game.ghosts[0].row, c.from.row) << "planning moves nothing";
        // Phase 0 says that a plan is waiting to be shown; showGhostStep sets the phase to 1
        // again.
        EXPECT_EQ(game.ghostPhase, 0);
    }
}

TEST(GhostSteps, OverManyStepsNoGhostLeavesRowsThreeToNineteenAndColumnsThreeToSeventySix) {
    playFromStart();
    fakeIdle(300000);
    // A contact would make a ghost jump or take it out of the set, and the run would no longer be
    // one of steps alone.
    game.playerRow = 1;  // out of the ghosts' reach
    game.playerCol = 1;
    int reached[4] = {99, 0, 99, 0};  // lowest row, highest row, lowest column, highest column
    for (int step = 0; step < 6000; ++step) {
        // The phase makes planning and showing alternate, so 6000 rounds give about 3000 steps to
        // each ghost.
        if (game.ghostPhase == 1) {
            planGhostStep();
        } else {
            showGhostStep();
        }
        for (int g = 0; g < game.ghostCount; ++g) {
            // After a plan ghostsNext is a step ahead of the cells on the screen, so both are
            // checked.
            for (Position cell : {game.ghosts[g], game.ghostsNext[g]}) {
                ASSERT_TRUE(withinGhostBounds(cell)) << cell.row << "," << cell.col;
                reached[0] = std::min<int>(reached[0], cell.row);
                reached[1] = std::max<int>(reached[1], cell.row);
                reached[2] = std::min<int>(reached[2], cell.col);
                reached[3] = std::max<int>(reached[3], cell.col);
            }
        }
    }
    // The bounds must be reached as well as kept; otherwise a range that is too narrow would pass.
    EXPECT_EQ(reached[0], 3);
    EXPECT_EQ(reached[1], 19);
    EXPECT_EQ(reached[2], 3);
    EXPECT_EQ(reached[3], 76);
}

TEST(ShowGhostStep, ErasesTheGhostsAndDrawsThemOnThePlannedCells) {
    playFromStart();
    const Position from = {5, 19};
    placeGhosts(1, &from);
    game.ghostsNext[0] = {6, 20};
    game.ghostPhase = 0;
    showGhostStep();
    flushScreen();
    EXPECT_FALSE(screenBlinks(5, 19));
    // Erasing a ghost brings back the board's character, not a blank.
    EXPECT_EQ(screenChar(5, 19), boardChar(5, 19));
    EXPECT_TRUE(screenBlinks(6, 20));
    EXPECT_EQ(screenChar(6, 20), boardChar(6, 20));
    EXPECT_EQ(game.ghosts[0].row, 6);
    EXPECT_EQ(game.ghostPhase, 1);
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
}

// The range of a jump lies one cell inside that of the steps, 4 to 18 against 3 to 19 and 4 to 75
// against 3 to 76, so a ghost that has just landed can step in every direction.
TEST(RespawnGhost, LandsInRowsFourToEighteenAndColumnsFourToSeventyFive) {
    playFromStart();
    game.contactGhost = 2;
    int lowRow = 99, highRow = 0, lowCol = 99, highCol = 0;
    for (int draw = 0; draw < 5000; ++draw) {
        respawnGhost();
        Position cell = game.ghosts[2];
        ASSERT_GE(cell.row, 4);
        ASSERT_LE(cell.row, 18);
        ASSERT_GE(cell.col, 4);
        ASSERT_LE(cell.col, 75);
        // The planned cell has to jump too, or the next showGhostStep would carry the ghost back
        // to a step planned from its old place.
        ASSERT_EQ(game.ghostsNext[2].row, cell.row);
        ASSERT_EQ(game.ghostsNext[2].col, cell.col);
        lowRow = std::min<int>(lowRow, cell.row);
        highRow = std::max<int>(highRow, cell.row);
        lowCol = std::min<int>(lowCol, cell.col);
        highCol = std::max<int>(highCol, cell.col);
    }
    // There are 72 possible columns, so an even spread of 5000 jumps gives each about 69, and the
    // edges are sure enough to turn up.
    EXPECT_EQ(lowRow, 4);
    EXPECT_EQ(highRow, 18);
    EXPECT_EQ(lowCol, 4);
    EXPECT_EQ(highCol, 75);
}

// Redrawing until a cell fits might never end with a generator that repeats itself. The jump has
// to finish even then, here on the low corner of its range.
TEST(RespawnGhost, EndsOnTheNearestCellInsideWhenTheGeneratorIsStuck) {
    playFromStart();
    rngState = RandomState{0, 0};
    ASSERT_TRUE(randomStuck());
    game.contactGhost = 0;
    respawnGhost();
    EXPECT_EQ(game.ghosts[0].row, 4);
    EXPECT_EQ(game.ghosts[0].col, 4);
}

TEST(RespawnGhost, ErasesTheOldCellAndDrawsTheNewOneBlinking) {
    playFromStart();
    game.contactGhost = 1;
    respawnGhost();
    flushScreen();
    EXPECT_FALSE(screenBlinks(5, 57));
    EXPECT_TRUE(screenBlinks(game.ghosts[1].row, game.ghosts[1].col));
    EXPECT_EQ(screenChar(game.ghosts[1].row, game.ghosts[1].col), boardChar(game.ghosts[1].row, game.ghosts[1].col));
}

TEST(CatchGhost, TheLaterGhostsMoveDownWithTheirPlannedCells) {
    playFromStart();
    const Position cells[5] = {{4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    placeGhosts(5, cells);
    for (int g = 0; g < 5; ++g) {
        // Row and column both carry the slot number, 10 + g and 20 + g, so a planned cell that did
        // not move along with its ghost shows up at once.
        game.ghostsNext[g] = {static_cast<int16_t>(10 + g), static_cast<int16_t>(20 + g)};
    }
    game.contactGhost = 2;
    catchGhost();
    flushScreen();
    EXPECT_EQ(game.ghostCount, 4);
    // Slot 2 is caught, so 3 and 4 become 2 and 3, and the values 6 and 12 drop out. One table
    // serves both axes, as the ghosts stand where row equals column.
    const int expectedRow[4] = {4, 5, 7, 8};
    const int expectedNext[4] = {10, 11, 13, 14};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(game.ghosts[g].row, expectedRow[g]);
        EXPECT_EQ(game.ghosts[g].col, expectedRow[g]);
        EXPECT_EQ(game.ghostsNext[g].row, expectedNext[g]);
        EXPECT_EQ(game.ghostsNext[g].col, expectedNext[g] + 10);
    }
    EXPECT_FALSE(screenBlinks(6, 6));
}

// The last ghost of a set on the cell right of the player, the player SAFE.
void lastGhostBeside(int16_t movesNeeded) {
    fakeReset();
    prepareGame();
    startQuietly();
    const Position last = {10, 39};
    placeGhosts(1, &last);
    game.movesNeeded = movesNeeded;
    // A streak equal to movesNeeded is just enough for SAFE, so stepping onto the ghost catches it
    // and raises the score from 50 to 60.
    game.streak = movesNeeded;
    game.score = 50;
}

// The ghost total follows from the raised movesNeeded: 5 becomes 6 and gives 6 * 6 - 30 = 6, while
// 6 becomes 7 and gives 6 * 7 - 30 = 12.
TEST(CatchGhost, TheSixthCatchCongratulatesAndAsksForOneMoreMove) {
    struct Case {
        int16_t movesNeeded;
        const char* ghosts;
        const char* moves;
    };
    const Case cases[] = {
        {5, " and 6 Ghosts !", " ... You will now need to make 6 correct"},
        {6, " and 12 Ghosts !", " ... You will now need to make 7 correct"},
    };
    for (const Case& c : cases) {
        lastGhostBeside(c.movesNeeded);
        fakeIdle(200);
        // The script holds empty polls only, so the prompt uses them up and the exception leaves
        // the congratulation on the screen to be read.
        EXPECT_THROW(press(keyTowards(0, 1)), ScriptEnded) << "waits for a key";
        flushScreen();
        EXPECT_EQ(screenRow(5).substr(0, 51), "*************** Congradulations *******************");
        EXPECT_EQ(screenSpan(10, 0, 37), std::string(" So far you've got ") + "        60" + " points ,");
        EXPECT_EQ(screenRow(11).substr(0, strlen(c.ghosts)), c.ghosts);
        EXPECT_EQ(screenRow(13).substr(0, strlen(c.moves)), c.moves);
        EXPECT_EQ(screenRow(14).substr(0, 37), "    moves to get one in the next set.");
        EXPECT_EQ(screenRow(16).substr(0, 40), "            Press any letter to continue");
        EXPECT_EQ(screenRow(20).substr(0, 4), "  or");
        EXPECT_EQ(screenRow(21).substr(0, 42), " enter your Control Character to end play.");
        EXPECT_EQ(game.movesNeeded, c.movesNeeded + 1);
        EXPECT_EQ(game.ghostCount, 6);
        EXPECT_EQ(game.streak, 0);
        EXPECT_EQ(game.idlePolls, 2);
        // The player is on the start cell again, not on (10, 39) where the ghost stood.
        EXPECT_EQ(game.playerRow, 10);
        EXPECT_EQ(game.playerCol, 38);
    }
}

// The congratulation's count and the results' count are one figure: at the
// prompt of a new set, the results would count what the screen shows.
TEST(CatchGhost, TheCongratulationCountsTheGhostsAsTheResultsDo) {
    // The first set asks for 5 moves and each further set for one more, with 6 ghosts a set; hence
    // the 30 taken off. For 40 the figure is 6 * 41 - 30 = 216.
    for (int16_t movesNeeded : {int16_t{5}, int16_t{6}, int16_t{9}, int16_t{40}}) {
        SCOPED_TRACE(movesNeeded);
        lastGhostBeside(movesNeeded);
        fakeIdle(200);
        EXPECT_THROW(press(keyTowards(0, 1)), ScriptEnded);
        flushScreen();
        std::string shown = " and " + std::to_string(6 * (movesNeeded + 1) - 30) + " Ghosts !";
        EXPECT_EQ(screenRow(11).substr(0, shown.size()), shown);
        EXPECT_EQ(ghostsCaught(), 6 * (movesNeeded + 1) - 30);
    }
}

TEST(CatchGhost, AnyOtherKeyAtThePromptStartsTheNewSetUndrawn) {
    for (const char* key : {"x", " ", "\x01", "\x1b[A"}) {
        lastGhostBeside(5);
        fakeIdle(40);
        fakeType(key);
        // As many empty polls as one board drawing discards, for the board that replaces the
        // congratulation.
        fakeIdle(DRAIN_POLLS);
        press(keyTowards(0, 1));
        flushScreen();
        EXPECT_EQ(game.score, 60);
        EXPECT_EQ(game.ghostCount, 6);
        EXPECT_EQ(game.awaitingKey, 1) << "the key is not taken as a move";
        EXPECT_EQ(game.playerRow, 10);
        EXPECT_EQ(game.playerCol, 38);
        EXPECT_EQ(screenChar(10, 38), PLAYER_POINT);
        EXPECT_EQ(screenSpan(23, 29, 37), " WARNING ");
        EXPECT_EQ(screenSpan(23, 40, 49), "        60");
        for (int g = 0; g < GHOST_SLOTS; ++g) {
            EXPECT_FALSE(screenBlinks(game.ghosts[g].row, game.ghosts[g].col)) << "drawn at the next drawGhosts";
        }
        EXPECT_EQ(screenChar(0, 0), WALL_POINT);
    }
}

TEST(CatchGhost, TheControlCharacterAtThePromptEndsPlayWithTheScore) {
    lastGhostBeside(5);
    fakeIdle(40);
    fakeType(std::string(1, static_cast<char>(TEST_CONTROL)));
    fakeIdle(100);
    EXPECT_THROW(press(keyTowards(0, 1)), PlayRestart);
    EXPECT_EQ(game.score, 60);
    // Ending play here sets the objective one below the score, 60 - 1 = 59.
    EXPECT_EQ(game.pointObjective, 59);
    // The exception leaves in the middle of a move, so the flags of that move must already be
    // cleared or they would carry over into the next play.
    EXPECT_EQ(game.contact, 0);
    EXPECT_EQ(game.moved, 0);
    EXPECT_EQ(game.pauseDepth, 0) << "no pause menu was opened";
}

TEST(DrawGhosts, OfTwoGhostsOnThePlayerTheHigherIndexIsScoredFirst) {
    struct Case {
        int16_t streak;
        int16_t countAfter;
        int32_t score;
    };
    // In SAFE the catch makes 7 + 10 = 17 and leaves five ghosts; in WARNING the score falls to 0
    // and all six stay.
    for (Case c : {Case{5, 5, 17}, Case{0, 6, 0}}) {
        playFromStart();
        game.score = 7;
        game.streak = c.streak;
        game.ghosts[1] = {10, 38};
        game.ghosts[3] = {10, 38};
        drawGhosts();
        flushScreen();
        EXPECT_EQ(game.ghostCount, c.countAfter);
        EXPECT_EQ(game.score, c.score);
        // Shows which ghost was met: had it been ghost 1, its slot would now hold the former ghost
        // 2 or a cell jumped to.
        EXPECT_EQ(game.ghosts[1].row, 10);
        EXPECT_EQ(game.ghosts[1].col, 38);
        EXPECT_EQ(bellCount(), c.streak == 0 ? 1 : 0);
        if (c.countAfter == 6) {
            EXPECT_FALSE(game.ghosts[3].row == 10 && game.ghosts[3].col == 38) << "ghost 3 jumped";
        }
        // One drawing settles one contact, so the second ghost takes a second drawing: 17 + 10 =
        // 27, or a second bell.
        drawGhosts();  // the other one is met at the next contact test
        flushScreen();
        EXPECT_EQ(game.score, c.streak == 0 ? 0 : 27);
        EXPECT_EQ(bellCount(), c.streak == 0 ? 2 : 0);
    }
}

TEST(DrawGhosts, AKeyTypedWhileTheGhostsAreDrawnIsEchoedAndHandledAtThePollPoint) {
    fakeReset();
    prepareGame();
    startQuietly();
    std::string key = keyTowards(-1, -1);
    // The key comes up at the third poll, while the ghosts are still being drawn. It is echoed
    // there and held, and drawGhosts handles it before returning.
    fakeIdle(2);
    fakeType(key);
    fakeIdle(100);
    drawGhosts();
    flushScreen();
    EXPECT_EQ(screenChar(23, 38), static_cast<unsigned>(key[0]));
    EXPECT_EQ(game.playerRow, 9);
    EXPECT_EQ(game.playerCol, 37);
    EXPECT_EQ(game.score, 1);
}

}  // namespace
