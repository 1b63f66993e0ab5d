// The whole program twice from a fresh start, with the same seed and the same
// keys: a new player, a stored board, a short game with moves, the results
// and E. Both runs must send the terminal the same bytes and leave the same
// "Names", or something outside the seed and the keys (a value left from
// before, memory never set, the real clock) steers the program.
#include <gtest/gtest.h>

#include <string>

#include "fakeconsole.h"
#include "frame/console.h"
#include "game/gamestate.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testprogram.h"

namespace {

constexpr int MOVES = 12;
constexpr long IDLE_AFTER_MOVE = 9000;  // empty polls after each move, so that the ghosts step too
constexpr long SETTLE_POLLS = 12;       // more than a drain of type-ahead takes
constexpr long READ_LIMIT = 2000000;    // a bound, should the run never reach its end

// The answer to each screen, the first that shows.
struct Answer {
    const char* shows;
    const char* keys;
};
constexpr Answer ANSWERS[] = {
    {"Do you wish to", "E"},
    {"S adjust the Speed of the ghosts", "E"},
    {"Press any letter to start the Game.", "g"},
    {"Please enter a Control character.", "\x01"},
    {"Is that correct ? [ Y or N ]", "y"},  // the objective, asked on the objective's screen
    {"How many points would you like to try to get ?", "150\r"},
    {"Would you like me to save the new Board ?", "y"},
    {"BOARD CHOICES", "B\r"},
    {"Is that correct ?  [ Y or N ] :", "y"},  // the name
    {"What is your name ?", "Dee\r"},
};

// Answers whatever screen the program waits at, the same way every time.
struct Player {
    long reads = 0;
    int moves = 0;
    bool settled = false;
    std::string failure;

    void onRead(int needsInput) {
        if (!needsInput) return;
        if (++reads > READ_LIMIT) {
            failure = "no end after " + std::to_string(READ_LIMIT) + " reads\n" + screenText();
            return;  // the script runs out: ScriptEnded
        }
        // A keyboard read may be a poll in the middle of a drawing: a moment
        // passes first, so that the answer is for the screen that waits. A
        // line read comes only once its prompt is shown.
        if (needsInput == 1 && !settled) {
            settled = true;
            fakeIdle(SETTLE_POLLS);
            return;
        }
        settled = false;
        std::string status = screenRow(23);
        if (status.find("WARNING") != std::string::npos || status.find("SAFE") != std::string::npos) {
            play();
            return;
        }
        std::string screen = screenText();
        if (screen.find("Would you like instructions ?") != std::string::npos) {
            fakeIdle(137);  // the hesitation that seeds the generator
            fakeType("n");
            return;
        }
        for (const Answer& answer : ANSWERS) {
            if (screen.find(answer.shows) != std::string::npos) {
                fakeType(answer.keys);
                return;
            }
        }
        fakeIdle(SETTLE_POLLS);  // a screen still being drawn
    }

    // The first neighbour of the player that holds a board character, then,
    // after the last move, the control character that opens the pause menu.
    void play() {
        if (moves == MOVES) {
            fakeType("\x01");
            return;
        }
        for (int dr = -1; dr <= 1; dr++) {
            for (int dc = -1; dc <= 1; dc++) {
                unsigned char cell = playfield[game.playerCol + dc][game.playerRow + dr];
                if ((dr != 0 || dc != 0) && cell != WALL_GLYPH) {
                    moves++;
                    fakeType(std::string(1, static_cast<char>(cell)));
                    fakeIdle(IDLE_AFTER_MOVE);
                    return;
                }
            }
        }
        fakeIdle(IDLE_AFTER_MOVE);
    }
};

Player* player = nullptr;
void onRead(int needsInput) { player->onRead(needsInput); }

struct Outcome {
    std::string written;  // every byte sent to the terminal
    std::string names;
    int moves = 0;
};

Outcome runOnce() {
    TempDir dir;
    fakeReset(9LL * 3600 * 1000000);
    Player driver;
    player = &driver;
    bool ended = runScripted(onRead);
    player = nullptr;
    EXPECT_TRUE(driver.failure.empty()) << driver.failure;
    EXPECT_TRUE(ended) << "the run did not end by E\n" << screenText();
    return Outcome{fakeWritten(), fileBytes(PLAYER_FILE_NAME), driver.moves};
}

}  // namespace

TEST(Determinism, TheSameSeedAndKeysGiveTheSameScreenAndTheSameNames) {
    Outcome first = runOnce();
    Outcome second = runOnce();
    // The runs went where they were meant to.
    EXPECT_EQ(first.moves, MOVES);
    EXPECT_EQ(first.names.size(), static_cast<size_t>(RECORD_SIZE));
    EXPECT_NE(first.written.find("Congradulations Dee"), std::string::npos);

    EXPECT_EQ(second.moves, first.moves);
    size_t differ = 0;
    while (differ < first.written.size() && differ < second.written.size() &&
           first.written[differ] == second.written[differ]) {
        differ++;
    }
    EXPECT_TRUE(second.written == first.written) << "the bytes to the terminal part at " << differ << " of "
                                                 << first.written.size() << " and " << second.written.size();
    EXPECT_TRUE(second.names == first.names) << "\"Names\" differs";
}
