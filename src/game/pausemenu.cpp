// The pause menu: the Timer that sets the ghosts' speed, a new point
// objective, the instructions, the end of the game, or play resumed.
#include "game/pausemenu.h"

#include <cstdint>

#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gamestate.h"
#include "game/ghosts.h"
#include "game/typing.h"
#include "instructions/instructions.h"
#include "players/setup.h"

namespace {

constexpr const char* MENU_LINES[] = {
    "\n\n\n To just 'take a break',",
    "   do that then answer P to resume play.",
    "\n S adjust the Speed of the ghosts",
    "\n R Raise your point objective",
    "\n I the Instruction menu",
    "\n E End this session of Keyhaunt",
    "\n P resume Play\n\n",
};
constexpr const char* CHOICES = "SRIEP";
constexpr int TIMER_WORD_SIZE = 10;
constexpr long long TIMER_HIGHEST = 10000;

// The Timer prompt, shown again until a number 0..10000 is typed.
void askTimer() {
    long long value;
    do {
        writeText(CLEAR_SCREEN);
        writeText("\n\n\n  The Timer is now set at %d .\n", static_cast<int>(game.timerSetting));
        writeLine("   a lower setting allows the ghosts to move faster.\n");
        writeLine("\n\n enter a number 0 to 10000");
        char word[TIMER_WORD_SIZE] = {0};
        readWord(word, TIMER_WORD_SIZE);
        value = timerValue(word);
    } while (value < 0 || value > TIMER_HIGHEST);
    game.timerSetting = static_cast<int16_t>(value);
}

void showMenuAndAct() {
    releaseBreaks();
    writeText(CLEAR_SCREEN);
    drainKeys();
    for (const char* line : MENU_LINES) {
        writeLine(line);
    }
    drainKeys();
    game.lastKey = awaitKeyAnyCase(CHOICES);
    unsigned char choice = game.lastKey;
    writeChar(choice);
    switch (choice) {
    case 'S':
        askTimer();
        break;
    case 'R':
        game.pointObjective = askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH);
        break;
    case 'I':
        instructionMenu();
        break;
    case 'E':
        // The break guard stays off through the results that follow.
        game.pointObjective = game.score - 1;
        throw PlayRestart{};
    default:
        break;
    }
    drawPlayfield();
    drawStatus();
    resumePlayClock();
    drawGhosts();
    guardBreaks();
}

}  // namespace

void pauseMenu() {
    stopPlayClock();
    ++game.pauseDepth;
    try {
        showMenuAndAct();
    } catch (const PlayRestart&) {
        --game.pauseDepth;
        throw;
    }
    --game.pauseDepth;
}

long long timerValue(const char* word) {
    // Far above any Timer setting, and far from overflowing when grown by
    // one more digit.
    constexpr long long SATURATED = INT64_C(100000000000000000);
    int i = 0;
    bool negative = false;
    if (word[i] == '+' || word[i] == '-') {
        negative = word[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; word[i] >= '0' && word[i] <= '9'; ++i) {
        if (value < SATURATED) {
            value = value * 10 + (word[i] - '0');
        }
    }
    return negative ? -value : value;
}
