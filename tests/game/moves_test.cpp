// Moves and scoring: the neighbourhood search, SAFE and WARNING, ghosts met
// on the way.
#include "game/moves.h"
#include "gamefixture.h"

namespace {

// A game in play on a drawn screen, ghosts at their start cells, and empty
// polls for every catch point that follows.
void playFromStart() {
    fakeReset();
    prepareGame();
    startQuietly();
    fakeIdle(10000);
}

TEST(HandleKey, TheKeyOfTheOwnCellDoesNothing) {
    playFromStart();
    game.streak = 3;
    game.score = 8;
    flushScreen();
    // Empties the record of output after the flush, so that whatever is found later was written
    // because of the key.
    fakeClearWritten();
    press(keyTowards(0, 0));
    flushScreen();
    EXPECT_EQ(fakeWritten(), "");
    EXPECT_EQ(game.score, 8);
    // The own cell's key counts neither as a correct move nor as a miss, which would have set the
    // streak to 0.
    EXPECT_EQ(game.streak, 3);
    EXPECT_EQ(game.playerRow, 10);
    EXPECT_EQ(game.playerCol, 38);
}

TEST(HandleKey, AMissBreaksTheStreakAndShowsWarning) {
    playFromStart();
    game.streak = 5;
    game.score = 40;
    // Puts SAFE on the screen first, so that the WARNING below can only come from the miss.
    drawStatus();
    press("Z");
    flushScreen();
    EXPECT_EQ(game.streak, 0);
    EXPECT_EQ(game.score, 40);
    EXPECT_EQ(screenSpan(23, 29, 37), " WARNING ");
    EXPECT_TRUE(screenBlinks(23, 30));
    EXPECT_EQ(game.playerRow, 10);
}

TEST(HandleKey, TheFifthCorrectMoveStillScoresInWarningAndThenShowsSafe) {
    playFromStart();
    for (int move = 1; move <= 7; ++move) {
        // Odd moves go right and even ones left, so the player swaps between columns 38 and 39.
        // The seventh move ends on 39, which is why (10, 38) must show its board character
        // afterwards.
        press(keyTowards(0, move % 2 == 1 ? 1 : -1));
        flushScreen();
        EXPECT_EQ(game.score, move);
        EXPECT_EQ(game.streak, move < 5 ? move : 5) << "the streak is not counted past SAFE";
        EXPECT_EQ(screenSpan(23, 29, 37), move < 5 ? " WARNING " : "  SAFE   ") << move;
        EXPECT_EQ(screenChar(game.playerRow, game.playerCol), PLAYER_POINT);
    }
    EXPECT_EQ(game.moved, 0);
    EXPECT_EQ(screenChar(10, 38), boardChar(10, 38)) << "the old cell shows its character again";
}

TEST(HandleKey, ASafePlayerCatchesTheGhostForTenPoints) {
    playFromStart();
    game.streak = 6;
    game.score = 20;
    game.ghosts[3] = {9, 37};
    game.ghostsNext[3] = {9, 38};
    press(keyTowards(-1, -1));
    // A catch is worth ten points in place of the move's one: 20 becomes 30, not 31.
    EXPECT_EQ(game.score, 30);
    EXPECT_EQ(game.streak, 6);
    EXPECT_EQ(game.ghostCount, 5);
    EXPECT_EQ(game.ghosts[3].row, 15) << "the former ghost 4 moved down";
    EXPECT_EQ(game.contact, 0);
    EXPECT_EQ(bellCount(), 0);
}

TEST(HandleKey, AGhostMetInWarningCostsTheScoreRingsAndJumps) {
    playFromStart();
    // One short of the five needed. The move onto the ghost would be the fifth, but the contact is
    // judged by the streak before it, so it still counts as met in WARNING.
    game.streak = 4;
    game.score = 321;
    game.ghosts[1] = {11, 39};
    press(keyTowards(1, 1));
    flushScreen();
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.streak, 0);
    EXPECT_EQ(bellCount(), 1);
    EXPECT_EQ(game.ghostCount, 6);
    EXPECT_GE(game.ghosts[1].row, 4);
    EXPECT_LE(game.ghosts[1].row, 18);
    EXPECT_GE(game.ghosts[1].col, 4);
    EXPECT_LE(game.ghosts[1].col, 75);
    EXPECT_EQ(game.ghostsNext[1].row, game.ghosts[1].row);
    EXPECT_EQ(game.ghostsNext[1].col, game.ghosts[1].col);
    EXPECT_TRUE(screenBlinks(game.ghosts[1].row, game.ghosts[1].col));
    EXPECT_EQ(screenSpan(23, 40, 49), "         0");
    EXPECT_EQ(game.contact, 0);
}

// The order is the reverse of drawGhosts, which settles the higher index first.
TEST(HandleKey, OfTwoGhostsOnTheTargetTheLowerIndexIsMet) {
    struct Case {
        int16_t streak;
        int16_t countAfter;
    };
    for (Case c : {Case{5, 5}, Case{0, 6}}) {
        playFromStart();
        game.streak = c.streak;
        game.ghosts[2] = {9, 38};
        game.ghosts[4] = {9, 38};
        press(keyTowards(-1, 0));
        EXPECT_EQ(game.ghostCount, c.countAfter);
        // Caught: ghost 4 became 3. Met in WARNING: ghost 2 jumped away.
        int other = c.countAfter == 5 ? 3 : 4;
        EXPECT_EQ(game.ghosts[other].row, 9);
        EXPECT_EQ(game.ghosts[other].col, 38);
        if (c.countAfter == 6) {
            EXPECT_FALSE(game.ghosts[2].row == 9 && game.ghosts[2].col == 38);
        }
    }
}

// The search covers rows 9 to 11 and columns 37 to 39 around the player at (10, 38). A match ends
// its row, but a match in a later row replaces it: walls at (9, 37) and (11, 39) lead to (11, 39).
TEST(HandleKey, AWallKeyStepsOntoTheWallOfTheLastRowThatHasOne) {
    struct Case {
        Position walls[2];
        int16_t row, col;
    };
    const Case cases[] = {
        {{{9, 37}, {11, 39}}, 11, 39},   // the larger row wins
        {{{11, 39}, {11, 37}}, 11, 37},  // within a row the first column
        {{{9, 39}, {10, 37}}, 10, 37},
        {{{9, 38}, {9, 37}}, 9, 37},
    };
    for (const Case& c : cases) {
        playFromStart();
        for (Position wall : c.walls) {
            // The grid is indexed column first, unlike a Position.
            playfield[wall.col][wall.row] = WALL_GLYPH;
        }
        handleKey(WALL_GLYPH);
        EXPECT_EQ(game.playerRow, c.row);
        EXPECT_EQ(game.playerCol, c.col);
        EXPECT_EQ(game.score, 1);
    }
}

// The border cells are walls themselves, yet the own cell is never the target. From (22, 79) row
// 21 offers (21, 79), then row 22 offers (22, 78), and the later row wins.
TEST(HandleKey, OnTheBorderTheSearchLooksAtNothingOutsideTheGrid) {
    struct Case {
        int16_t fromRow, fromCol;
        unsigned char key;
        int16_t row, col;
    };
    const Case cases[] = {
        {0, 0, WALL_GLYPH, 1, 0},
        {0, 79, WALL_GLYPH, 1, 79},
        {22, 79, WALL_GLYPH, 22, 78},
        {22, 0, WALL_GLYPH, 21, 0},  // the own cell ends row 22
        {10, 0, WALL_GLYPH, 11, 0},
        {10, 79, WALL_GLYPH, 11, 79},
        {0, 5, 'Z', 0, 5},  // row -1 of column 4 would be row 23 of column 3
    };
    for (const Case& c : cases) {
        playFromStart();
        // Row 23 lies below the board, so this letter can be found only by a search that runs off
        // the grid.
        playfield[3][23] = 'Z';
        game.playerRow = c.fromRow;
        game.playerCol = c.fromCol;
        game.streak = 2;
        handleKey(c.key);
        EXPECT_EQ(game.playerRow, c.row) << c.fromRow << "," << c.fromCol;
        EXPECT_EQ(game.playerCol, c.col) << c.fromRow << "," << c.fromCol;
        // A hit takes the streak from 2 to 3, while the miss on 'Z' resets it to 0.
        EXPECT_EQ(game.streak, c.key == 'Z' ? 0 : 3);
    }
}

TEST(HandleKey, AKeyCaughtDuringTheMoveIsHeldForLater) {
    fakeReset();
    prepareGame();
    startQuietly();
    std::string first = keyTowards(0, 1);
    fakeIdle(2);
    fakeType("k");  // typed while the third cell is searched
    fakeIdle(100);
    press(first);
    EXPECT_EQ(game.playerCol, 39);
    // awaitingKey 0 with lastKey set marks a key that is held: the move under way finishes first,
    // and the score of 1 shows that 'k' has not been played yet.
    EXPECT_EQ(game.awaitingKey, 0);
    EXPECT_EQ(game.lastKey, 'k');
    EXPECT_EQ(game.score, 1);
}

}  // namespace
