// The shared drawing routines: the board with its speed calibration, the
// status line, the player's move and the one-key capture, and the player's
// look on real boards.
#include "boards/boardchoice.h"
#include "boards/boardgen.h"
#include "frame/random.h"
#include "gamefixture.h"

namespace {

constexpr long long MICROS_PER_DAY = 86400LL * 1000000;

TEST(DrawPlayfield, ShowsTheBoardWithAWallFrameWhateverTheFrameHeld) {
    fakeReset();
    prepareGame();
    for (int col = 0; col < PLAYFIELD_COLS; ++col) {
        playfield[col][0] = 'x';
        playfield[col][BOARD_LAST_ROW] = 'y';
    }
    for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
        playfield[0][row] = 'z';
        playfield[BOARD_LAST_COL][row] = PLAYER_GLYPH;
    }
    fakeIdle(DRAIN_POLLS);
    drawPlayfield();
    for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
        for (int col = 0; col < PLAYFIELD_COLS; ++col) {
            bool frame = row == 0 || row == BOARD_LAST_ROW || col == 0 || col == BOARD_LAST_COL;
            unsigned expected = frame ? WALL_POINT : boardChar(row, col);
            ASSERT_EQ(screenChar(row, col), expected) << row << "," << col;
            ASSERT_EQ(playfield[col][row], frame ? WALL_GLYPH : boardChar(row, col));
        }
    }
    EXPECT_EQ(screenSpan(23, 0, 79), std::string(80, ' '));
    EXPECT_EQ(playfield[10][23], 0) << "row 23 is never written";
}

TEST(DrawPlayfield, WritesTheCellsOneByOneThenDiscardsWaitingKeys) {
    fakeReset();
    prepareGame();
    fakeType("abc");
    fakeIdle(DRAIN_POLLS - 3);
    fakeType("q");
    drawPlayfield();
    EXPECT_EQ(fakeUnread(), "q") << "only ten polls discard";
    EXPECT_EQ(game.lastKey, 0);
    EXPECT_EQ(game.drawTicks, 0);
    EXPECT_EQ(game.ghostDelay, 32000);
}

TEST(DrawPlayfield, KeepsTheTenthDiscardedKeyAsTheLastKey) {
    fakeReset();
    prepareGame();
    fakeType("abcdefghijkl");
    drawPlayfield();
    EXPECT_EQ(game.lastKey, 'j');
}

// The drawing takes this long: each of its drain's looks at the keyboard
// moves the clock on by a tenth.
long long drawingMicros = 0;
void drawSlowly(int) { fakeAdvance(drawingMicros / DRAIN_POLLS); }

TEST(DrawPlayfield, ADrawingAcrossMidnightCountsTheTicksOnBothSides) {
    // The last tick of the day lasts about 55 ms; a drawing of 60 ms that
    // starts 30 ms before midnight ends in the first tick of the next day.
    fakeReset(MICROS_PER_DAY - 30000);
    prepareGame();
    game.timerSetting = 0;
    drawingMicros = 60000;
    fakeReadHook = drawSlowly;
    drawPlayfield();
    EXPECT_EQ(game.drawTicks, 1);
    EXPECT_EQ(game.ghostDelay, 32000);
}

TEST(DrawPlayfield, ADrawingQuickerThanAMillisecondNeverMeasuresATick) {
    constexpr long long FIRST_EDGE = 54926;       // tick 0 gives way to tick 1
    constexpr long long NOON_EDGE = 43200053853;  // tick 786520 to 786521
    struct Case {
        long long start;    // micros since midnight as the drawing begins
        long long drawing;  // micros it takes
        int32_t ticks;
        long long slept;  // before the drawing, waiting out a tick's end
    };
    const Case cases[] = {
        {FIRST_EDGE - 500, 600, 0, 500},   {FIRST_EDGE - 999, 998, 0, 999}, {FIRST_EDGE - 1000, 999, 0, 0},
        {FIRST_EDGE - 1, 0, 0, 1},         {NOON_EDGE - 700, 800, 0, 700},  {NOON_EDGE - 20000, 900, 0, 0},
        {MICROS_PER_DAY - 20, 500, 0, 20},  // midnight is a tick's end too
        {FIRST_EDGE - 500, 60000, 1, 500},  // a drawing that takes a tick is measured as one
        {FIRST_EDGE - 1200, 1500, 1, 0},    // a slower one across a tick's end is taken as it comes
        {NOON_EDGE - 400, 120000, 2, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.drawing);
        fakeReset(c.start);
        prepareGame();
        drawingMicros = c.drawing;
        fakeReadHook = drawSlowly;
        drawPlayfield();
        EXPECT_EQ(game.drawTicks, c.ticks);
        EXPECT_EQ(fakeSleptMicros(), c.slept);
        EXPECT_EQ(game.ghostDelay, c.ticks == 0 ? 32000 : 128 / c.ticks * 250 + 500);
    }
}

TEST(GhostDelay, FollowsTheSpeedTableAndScalesAQuickDrawingByTheTimer) {
    struct Case {
        int32_t ticks;
        int16_t timer;
        int32_t delay;
    };
    const Case cases[] = {
        // Quicker than a tick, or a count that fell back: the Timer sets the pace.
        {0, 0, 10666},
        {0, 500, 32000},
        {0, 10000, 437333},
        {0, 250, 21333},
        {-1, 0, 10666},
        {-1, 500, 32000},
        {-1, 10000, 437333},
        {-1573039, 500, 32000},
        // A tick or more: the table, the Timer added.
        {1, 0, 32000},
        {1, 500, 32500},
        {1, 10000, 42000},
        {2, 0, 16000},
        {3, 0, 10500},
        {4, 0, 8000},
        {10, 0, 3000},
        {18, 0, 1750},
        {64, 0, 500},
        {65, 7, 257},
        {128, 0, 250},
        {129, 0, 0},
        {200, 500, 500},
        {200, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ghostDelayFor(c.ticks, c.timer), c.delay) << c.ticks << " ticks, timer " << c.timer;
    }
}

TEST(DrawStatus, ShowsWarningOrSafeTheScoreAndThePlayer) {
    struct Case {
        int16_t streak;
        int16_t needed;
        int32_t score;
        const char* alert;
        bool blinks;
        const char* scoreField;
    };
    const Case cases[] = {
        {4, 5, 123, " WARNING ", true, "       123"},
        {5, 5, 0, "  SAFE   ", false, "         0"},
        {9, 5, 1234567890, "  SAFE   ", false, "1234567890"},
        {0, 6, 7, " WARNING ", true, "         7"},
    };
    fakeReset();
    prepareGame();
    for (const Case& c : cases) {
        game.streak = c.streak;
        game.movesNeeded = c.needed;
        game.score = c.score;
        drawStatus();
        flushScreen();
        EXPECT_EQ(screenSpan(23, 29, 37), c.alert);
        for (int col = 29; col <= 37; ++col) {
            EXPECT_EQ(screenBlinks(23, col), c.blinks) << col;
        }
        EXPECT_EQ(screenSpan(23, 40, 49), c.scoreField);
        EXPECT_FALSE(screenBlinks(23, 40));
        EXPECT_EQ(screenChar(10, 38), PLAYER_POINT);
        EXPECT_EQ(cursorRow(), 0);
        EXPECT_EQ(cursorCol(), 0);
    }
}

TEST(DrawPlayerMove, RestoresTheOldCellAndDrawsThePlayerOnTheNew) {
    fakeReset();
    prepareGame();
    fakeIdle(DRAIN_POLLS + 1);
    drawPlayfield();
    drawStatus();
    game.awaitingKey = 1;
    game.targetRow = 9;
    game.targetCol = 39;
    drawPlayerMove();
    flushScreen();
    EXPECT_EQ(screenChar(10, 38), boardChar(10, 38));
    EXPECT_EQ(screenChar(9, 39), PLAYER_POINT);
    EXPECT_EQ(game.playerRow, 9);
    EXPECT_EQ(game.playerCol, 39);
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
}

TEST(CatchKey, EchoesAPrintableKeyAndHoldsItUnhandled) {
    fakeReset();
    prepareGame();
    game.awaitingKey = 1;
    fakeType("k");
    catchKey();
    flushScreen();
    EXPECT_EQ(game.lastKey, 'k');
    EXPECT_EQ(game.awaitingKey, 0);
    EXPECT_EQ(screenChar(23, 38), 'k');
    EXPECT_EQ(game.playerRow, 10) << "held, not handled";
    EXPECT_EQ(game.score, 0);
}

TEST(CatchKey, HoldsAControlKeyWithoutEchoAndLetsAnEmptyPollPass) {
    fakeReset();
    prepareGame();
    game.awaitingKey = 1;
    game.idlePolls = 7;
    fakeIdle(1);
    catchKey();
    EXPECT_EQ(game.lastKey, 0);
    EXPECT_EQ(game.awaitingKey, 1);
    EXPECT_EQ(game.idlePolls, 7) << "a catch point does not run the ghost clock";
    fakeType("\x01");
    catchKey();
    EXPECT_EQ(game.lastKey, 1);
    EXPECT_EQ(game.awaitingKey, 0);
    EXPECT_EQ(screenChar(23, 38), ' ');
}

TEST(CatchPoint, ReadsNothingWhileAKeyIsHeld) {
    fakeReset();
    prepareGame();
    game.awaitingKey = 0;
    game.lastKey = 'k';
    fakeType("m");
    catchPoint();
    EXPECT_EQ(game.lastKey, 'k');
    EXPECT_EQ(fakeUnread(), "m");
}

// A generated board of the letter's set, the game started on it, in the
// mode given, with nothing typed.
void startOnGeneratedBoard(unsigned char letter, bool utf8, bool colour) {
    fakeReset();
    fakeSetUtf8(utf8);
    fakeSetColour(colour);
    consoleOpen();
    initGame();  // the status-line layout and the start cells, as at start-up
    fillPlayfield();
    buildCharset(letter);
    seedRandom(4321);
    try {
        makeBoard();  // up to its question whether to store the board
    } catch (const ScriptEnded&) {}
    game.controlChar = TEST_CONTROL;
    game.timerSetting = 500;
    game.pointObjective = 999999;
    game.programActive = 1;
    resetPositions();
    startQuietly();
}

std::string describe(const ScreenLook& look) {
    return std::string(look.bold ? " bold" : "") + (look.underline ? " underline" : "") + (look.blink ? " blink" : "") +
           (look.reverse ? " reverse" : "") + " colour " + std::to_string(look.foreground) + " on " +
           std::to_string(look.background);
}

bool sameLook(const ScreenLook& a, const ScreenLook& b) { return describe(a) == describe(b); }

// The faults of the screen against the player's look: some other cell of the
// whole screen that looks the same, a cell of the board that does not show
// its character, and the look itself not standing out as a whole cell,
// steadily.
std::string playerLookFaults(bool utf8, bool colour) {
    std::string faults;
    ScreenLook player = screenLook(game.playerRow, game.playerCol);
    if (screenChar(game.playerRow, game.playerCol) != (utf8 ? PLAYER_POINT : '@')) faults += "no player glyph; ";
    if (player.blink) faults += "the player blinks; ";
    if (colour && player.background < 0) faults += "no background colour; ";
    if (!colour && !player.reverse) faults += "not reversed; ";
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            if (row == game.playerRow && col == game.playerCol) continue;
            std::string where = "(" + std::to_string(row) + ", " + std::to_string(col) + ")";
            if (sameLook(screenLook(row, col), player)) faults += where + " looks as the player does; ";
            if (row > BOARD_LAST_ROW) continue;
            unsigned char ch = playfield[col][row];
            unsigned shown = ch == WALL_GLYPH ? (utf8 ? WALL_POINT : '#') : ch;
            if (screenChar(row, col) != shown) faults += where + " does not show its board character; ";
        }
    }
    return faults + describe(player);
}

// On the dense boards C and K, in colour or not, UTF-8 or not: the player's
// cell is the only one with its look, the whole cell standing out without
// blinking, and every board character stays what it is; so after moves too.
TEST(PlayerLook, ThePlayersCellLooksAsNoOtherCellDoesOnBoardsCAndK) {
    struct Mode {
        const char* name;
        bool utf8, colour;
        const char* look;  // the player's cell
    } const modes[] = {
        {"colour, UTF-8", true, true, " bold colour 15 on 5"},
        {"colour, ASCII", false, true, " bold colour 15 on 5"},
        {"NO_COLOR, UTF-8", true, false, " bold reverse colour -1 on -1"},
        {"NO_COLOR, ASCII", false, false, " bold reverse colour -1 on -1"},
    };
    for (unsigned char letter : {'C', 'K'}) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string("board ") + static_cast<char>(letter) + ", " + mode.name);
            startOnGeneratedBoard(letter, mode.utf8, mode.colour);
            EXPECT_EQ(playerLookFaults(mode.utf8, mode.colour), mode.look);
            int ghostCells = 0;
            for (int g = 0; g < game.ghostCount; ++g)
                ghostCells += screenLook(game.ghosts[g].row, game.ghosts[g].col).blink;
            EXPECT_EQ(ghostCells, game.ghostCount) << "the ghosts are on the board, blinking";
            for (int move = 0; move < 4; ++move) {
                int fromRow = game.playerRow, fromCol = game.playerCol;
                std::string key;
                for (int dc = 1; dc >= -1 && key.empty(); dc -= 2) {
                    if (playfield[game.playerCol + dc][game.playerRow] != WALL_GLYPH) key = keyTowards(0, dc);
                }
                ASSERT_FALSE(key.empty()) << "walled in at move " << move;
                press(key);
                flushScreen();
                ASSERT_TRUE(game.playerRow != fromRow || game.playerCol != fromCol) << "move " << move;
                EXPECT_EQ(playerLookFaults(mode.utf8, mode.colour), mode.look) << "after move " << move;
                EXPECT_EQ(describe(screenLook(fromRow, fromCol)),
                          describe(ScreenLook{false, false, false, false, -1, -1}))
                    << "the cell left is plain again";
            }
        }
    }
}

}  // namespace
