// The pause menu: its choices, the Timer prompt, the end of a game, and the
// control character typed again while play resumes.
#include <cctype>

#include "frame/breakguard.h"
#include "game/ghosts.h"
#include "game/pausemenu.h"
#include "gamefixture.h"

namespace {

// Drives the pause menu with a scripted keyboard and checks the game state, the screen and the
// written output it leaves. A test builds a game and queues idle polls and keys with fakeIdle and
// fakeType before the control character is acted on, since the menu reads its answers from that
// script. For choices that go back to play, a snapshot taken beforehand is compared with the
// shared game object afterwards. The last tests type the control character again during the
// redraw, where it must be held instead of opening a menu inside a menu.
const std::string CONTROL(1, static_cast<char>(TEST_CONTROL));
// A choice typed sooner is thrown away with the other early keys.
constexpr long MENU_POLLS = 2 * DRAIN_POLLS;  // before the choice is read
// The drain comes first and the drawing of the ghosts after it, so a key typed DRAIN_POLLS after
// the choice is caught in the redraw.
constexpr long RESUME_POLLS = DRAIN_POLLS + DRAW_GHOSTS_POLLS;

// A game in play with a score, a streak and the player off the start cell,
// the break guard on as play has it.
void playSomewhat() {
    fakeReset();
    prepareGame();
    guardBreaks();
    startQuietly();
    fakeIdle(100);
    press(keyTowards(-1, 1));
    press(keyTowards(0, 1));
    game.score = 12;
    game.ghosts[0] = {6, 20};
    game.idlePolls = 77;
    // Setup drawing still waiting to go out must be flushed before the clear, or it would turn up
    // in the output a test examines.
    flushScreen();
    fakeClearWritten();
}

// Objective and Timer are kept here but not compared by expectPlayAsBefore, because R and S change
// them; the test of the resuming choices checks those two itself.
struct Snapshot {
    int32_t score, idlePolls, pointObjective;
    int16_t streak, playerRow, playerCol, ghostCount, timerSetting;
    Position ghosts[GHOST_SLOTS];
};

Snapshot snapshot() {
    Snapshot s{game.score,     game.idlePolls,  game.pointObjective, game.streak, game.playerRow,
               game.playerCol, game.ghostCount, game.timerSetting,   {}};
    for (int g = 0; g < GHOST_SLOTS; ++g) s.ghosts[g] = game.ghosts[g];
    return s;
}

void expectPlayAsBefore(const Snapshot& s) {
    EXPECT_EQ(game.score, s.score);
    // Polls spent inside the menu must not show here: from 77 the count has to reach 81, even
    // after a script with 3000 idle polls.
    EXPECT_EQ(game.idlePolls, s.idlePolls + 4) << "only the redraw's two poll points count";
    EXPECT_EQ(game.streak, s.streak);
    EXPECT_EQ(game.playerRow, s.playerRow);
    EXPECT_EQ(game.playerCol, s.playerCol);
    EXPECT_EQ(game.ghostCount, s.ghostCount);
    for (int g = 0; g < game.ghostCount; ++g) {
        EXPECT_EQ(game.ghosts[g].row, s.ghosts[g].row);
        EXPECT_EQ(game.ghosts[g].col, s.ghosts[g].col);
    }
    EXPECT_EQ(game.pauseDepth, 0);
    EXPECT_EQ(game.awaitingKey, 1);
    flushScreen();
    EXPECT_EQ(screenChar(0, 0), WALL_POINT);
    EXPECT_EQ(screenChar(1, 1), boardChar(1, 1));
    EXPECT_EQ(screenChar(game.playerRow, game.playerCol), PLAYER_POINT);
    // Ten columns, 40 to 49, with the score at their right end. The 12 is the one playSomewhat
    // sets, so the two change together.
    EXPECT_EQ(screenSpan(23, 40, 49), "        12");
    for (int g = 0; g < game.ghostCount; ++g) {
        EXPECT_TRUE(screenBlinks(game.ghosts[g].row, game.ghosts[g].col)) << g;
    }
    EXPECT_EQ(fakeBreaksGuarded(), 1);
    EXPECT_EQ(breakGuardInstalled, 1);
}

// The character written right after the menu text: the echoed choice.
char echoedChoice() {
    std::string written = fakeWritten();
    size_t at = written.find("resume Play");
    if (at == std::string::npos) return 0;
    // "resume Play" is 11 characters long. The search finds the first menu in the output, so with
    // several menus this gives the first one's echo.
    at += 11;
    while (at < written.size() && (written[at] == '\r' || written[at] == '\n')) ++at;
    return at < written.size() ? written[at] : 0;
}

TEST(PauseMenu, EachChoiceThatResumesRedrawsPlayAsItWas) {
    for (const char* key : {"S", "s", "R", "r", "I", "i", "P", "p"}) {
        playSomewhat();
        Snapshot before = snapshot();
        char choice = static_cast<char>(std::toupper(key[0]));
        fakeIdle(MENU_POLLS);
        fakeType(key);
        int32_t objective = before.pointObjective;
        int16_t timer = before.timerSetting;
        if (choice == 'S') {
            fakeIdle(1);
            fakeType("250\r");
            timer = 250;
        } else if (choice == 'R') {
            fakeIdle(DRAIN_POLLS);
            fakeType("5000\r");
            fakeIdle(1);
            fakeType("Y");
            objective = 5000;
        } else if (choice == 'I') {
            fakeIdle(DRAIN_POLLS);
            fakeType("E");
        }
        fakeIdle(RESUME_POLLS);
        // The control character is handed over last but acted on first; the menu it opens then
        // reads the script queued above.
        press(CONTROL);
        SCOPED_TRACE(key);
        EXPECT_EQ(echoedChoice(), choice);
        EXPECT_EQ(game.pointObjective, objective);
        EXPECT_EQ(game.timerSetting, timer);
        EXPECT_EQ(game.ghostDelay, ghostDelayFor(0, timer)) << "the redraw's quick drawing at the Timer";
        EXPECT_EQ(fakeUnread(), "");
        expectPlayAsBefore(before);
    }
}

TEST(PauseMenu, EndSetsTheObjectiveBelowTheScoreAndLeavesTheGuardOff) {
    for (int32_t score : {0, 12}) {
        for (const char* key : {"E", "e"}) {
            playSomewhat();
            game.score = score;
            fakeIdle(MENU_POLLS);
            fakeType(key);
            EXPECT_THROW(press(CONTROL), PlayRestart);
            // With a score of 0 the objective becomes -1 and with 12 it becomes 11, so a negative
            // objective has to be possible.
            EXPECT_EQ(game.pointObjective, score - 1);
            EXPECT_EQ(game.score, score);
            EXPECT_EQ(game.pauseDepth, 0);
            EXPECT_EQ(fakeBreaksGuarded(), 0);
            EXPECT_EQ(breakGuardInstalled, 0);
            flushScreen();
            EXPECT_EQ(screenChar(17, 0), 'E') << "echoed below the menu";
            EXPECT_EQ(screenSpan(14, 0, 14), " P resume Play ");
        }
    }
}

TEST(PauseMenu, IgnoresEveryOtherKeyAndDiscardsKeysTypedMeanwhile) {
    playSomewhat();
    Snapshot before = snapshot();
    std::string neighbour = keyTowards(0, 1);
    fakeType(neighbour + "k");  // typed as the menu opens
    fakeIdle(DRAIN_POLLS - 2 + DRAIN_POLLS);
    // None of these is a choice, the control character included. The neighbour's key would move
    // the player if it leaked into play.
    fakeType("x1\r Q" + CONTROL + neighbour + "\x1b");
    fakeIdle(3000);             // the lone Escape is known for one only after a while
    fakeType("p" + neighbour);  // the neighbour typed as the board is drawn again
    // One poll less than usual, because the neighbour's key typed after the p takes one itself.
    fakeIdle(RESUME_POLLS - 1);
    press(CONTROL);
    EXPECT_EQ(echoedChoice(), 'P');
    EXPECT_EQ(fakeUnread(), "");
    expectPlayAsBefore(before);
}

TEST(PauseMenu, TheTimerTakesOnlyNumbersFromZeroToTenThousand) {
    struct Case {
        const char* answer;
        bool taken;
        int16_t timer;
    };
    // Refused rows expect 7, the second answer typed below. 70000 cut to 16 bits would be 4464 and
    // pass as in range, so the check has to come before the value is narrowed.
    const Case cases[] = {
        {"0", true, 0},   {"10000", true, 10000}, {"-1", false, 7},  {"10001", false, 7}, {"70000", false, 7},
        {"abc", true, 0}, {"250x", true, 250},    {"+42", true, 42}, {"-0", true, 0},     {"  99  77", true, 99},
    };
    for (const Case& c : cases) {
        playSomewhat();
        fakeIdle(MENU_POLLS);
        fakeType("S");
        fakeIdle(1);
        fakeType(std::string(c.answer) + "\r");
        if (!c.taken) {
            fakeType("7\r");
        }
        fakeIdle(RESUME_POLLS);
        press(CONTROL);
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(game.timerSetting, c.timer);
        EXPECT_EQ(countOf(fakeWritten(), " enter a number 0 to 10000"), c.taken ? 1 : 2);
        // The second prompt still shows 500: a refused answer must leave the setting alone.
        EXPECT_EQ(countOf(fakeWritten(), "  The Timer is now set at 500 ."), c.taken ? 1 : 2);
        EXPECT_EQ(game.ghostDelay, ghostDelayFor(0, c.timer)) << "the redraw's quick drawing at the Timer";
    }
}

TEST(PauseMenu, TheNextTimerPromptShowsTheNewSetting) {
    playSomewhat();
    for (const char* answer : {"250\r", "300\r"}) {
        fakeIdle(MENU_POLLS);
        fakeType("S");
        fakeIdle(1);
        fakeType(answer);
        fakeIdle(RESUME_POLLS);
        press(CONTROL);
    }
    EXPECT_EQ(countOf(fakeWritten(), "  The Timer is now set at 250 ."), 1);
    EXPECT_EQ(game.timerSetting, 300);
}

TEST(TimerValue, ReadsASignAndLeadingDigitsOfAnyLength) {
    struct Case {
        const char* word;
        long long value;
    };
    // " 5" gives 0 because timerValue skips no blanks, yet the prompt takes "  99  77" as 99; the
    // word is separated before it gets here.
    const Case cases[] = {
        {"", 0},     {"-", 0},      {"+", 0},
        {"-0", 0},   {"12-3", 12},  {" 5", 0},
        {"+42", 42}, {"-17x", -17}, {"0000000000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timerValue(c.word), c.value) << c.word;
    }
    EXPECT_GT(timerValue("99999999999999999999999999999999999999"), 10000);
    // This is 2 to the 64th plus 1. Wrapped, it would be accepted as a Timer of 1; likewise the
    // negative number below would wrap to 0.
    EXPECT_GT(timerValue("18446744073709551617"), 10000) << "what wraps to 1 in 64 bits";
    EXPECT_LT(timerValue("-99999999999999999999999999999999999999"), 0);
    EXPECT_LT(timerValue("-18446744073709551616"), 0);
}

TEST(PauseMenu, ReopeningItDuringTheRedrawNeverNestsMenus) {
    constexpr int OPENINGS = 40;
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostDelay = 1000000;
    fakeType(CONTROL);
    // One opening is queued already and this loop adds 39. The last menu gets no answer, so the
    // script runs out inside it; nested menus would have left pauseDepth above 1.
    for (int opening = 1; opening < OPENINGS; ++opening) {
        fakeIdle(MENU_POLLS);
        fakeType("P");
        fakeIdle(DRAIN_POLLS);
        fakeType(CONTROL);  // caught while the ghosts are drawn again
    }
    fakeIdle(MENU_POLLS);
    flushScreen();
    fakeClearWritten();
    EXPECT_THROW(playPass(), ScriptEnded);
    EXPECT_EQ(game.pauseDepth, 1) << "the last menu waits, opened from the game loop";
    EXPECT_EQ(countOf(fakeWritten(), "resume Play"), OPENINGS);
}

TEST(PauseMenu, TheControlCharacterHeldAtTheRedrawOpensTheMenuAtTheNextPollPoint) {
    fakeReset();
    prepareGame();
    startQuietly();
    game.ghostPhase = 0;
    fakeType(CONTROL);  // caught while the first ghost is erased
    fakeIdle(MENU_POLLS);
    fakeType("p");
    fakeIdle(DRAIN_POLLS);
    fakeType(CONTROL);  // caught during the redraw, held
    fakeIdle(MENU_POLLS);
    fakeType("p");
    fakeIdle(RESUME_POLLS + DRAW_GHOSTS_POLLS);
    flushScreen();
    fakeClearWritten();
    showGhostStep();
    EXPECT_EQ(countOf(fakeWritten(), "resume Play"), 2) << "the second at the poll point after the moves";
    EXPECT_EQ(game.pauseDepth, 0);
    EXPECT_EQ(game.awaitingKey, 1);
    EXPECT_EQ(game.ghostPhase, 1);
    EXPECT_EQ(fakeUnread(), "");
}

TEST(PauseMenu, AControlCharacterHeldAtTheEndOfAStepWaitsForTheGameLoop) {
    fakeReset();
    prepareGame();
    startQuietly();
    fakeType(CONTROL);  // caught at the plan's first catch point
    fakeIdle(MENU_POLLS);
    fakeType("p");
    fakeIdle(DRAIN_POLLS);
    fakeType(CONTROL);  // caught during the redraw, held
    fakeIdle(RESUME_POLLS);
    flushScreen();
    fakeClearWritten();
    planGhostStep();
    EXPECT_EQ(countOf(fakeWritten(), "resume Play"), 1);
    // awaitingKey 0 with lastKey set means that a caught key is still to be handled. Here no poll
    // point follows in the step, so the second menu is left to the game loop.
    EXPECT_EQ(game.awaitingKey, 0);
    EXPECT_EQ(game.lastKey, TEST_CONTROL);
    EXPECT_EQ(game.ghostPhase, 0);
    EXPECT_EQ(game.pauseDepth, 0);
}

}  // namespace
