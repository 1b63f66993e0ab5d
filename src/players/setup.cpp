// Game setup prompts: the point objective, the control character that opens
// the pause menu, and the key that starts the game.
#include "players/setup.h"

#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gamestate.h"

namespace {

constexpr int ANSWER_SIZE = 256;
constexpr int16_t SETUP_PAUSE = 10000;
constexpr int64_t VALUE_LIMIT = INT32_MAX;
// The codes a control character may have: Ctrl-A .. Ctrl-Z.
constexpr const char* CONTROL_CODES =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a";

void showControlPrompt() {
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n   Please enter a Control character.");
    writeLine("   I will check your input during the game");
    writeLine("   for this character: you may want to take a");
    writeLine("   break or retire\n\n");
    writeLine(" ...press the ctrl key AND one of the letters");
    writeLine("    A  to Z");
    writeLine("     the Tab and Enter keys are good choices too");
}

// Ctrl-C, Ctrl-S and Ctrl-Z: the break and the terminal's own flow keys.
bool controlRefused(unsigned char code) { return code == 3 || code == 19 || code == 26; }

}  // namespace

int32_t askPointObjective(int32_t low, int32_t high) {
    game.lastKey = drainKeys();
    char answer[ANSWER_SIZE];
    for (;;) {
        writeText(CLEAR_SCREEN);
        writeLine("\n\n\n   How many points would you like to try to get ?");
        writeText("\n\n\n  Enter a number greater than %ld\n", static_cast<long>(low));
        writeText("                  and less that %ld .\n\n", static_cast<long>(high));
        readWord(answer, ANSWER_SIZE);
        int32_t value = static_cast<int32_t>(objectiveValue(answer));
        writeText("\n\n  %ld\n\n  Is that correct ? [ Y or N ] : ", static_cast<long>(value));
        unsigned char confirm = awaitKeyAnyCase("YN");
        writeChar(confirm);
        if (confirm == 'Y' && value > low && value < high) return value;
    }
}

void setUpGame() {
    releaseBreaks();
    game.pointObjective = askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH);
    unsigned char code;
    for (;;) {
        showControlPrompt();
        game.lastKey = awaitControlKey(CONTROL_CODES);
        code = game.lastKey;
        if (!controlRefused(code)) break;
        writeText("\n   ^%c is not allowed in this version,\n      try another.\n", code + 64);
        pauseFor(SETUP_PAUSE);
    }
    game.controlChar = code;
    writeText("\n\n  OK ^%c will be your escape from Keyhaunt.\n", code + 64);
    pauseFor(SETUP_PAUSE);
    writeText(CLEAR_SCREEN);
    writeLine("\n\n\n\n Press any letter to start the Game.");
    awaitKey(nullptr);
    guardBreaks();
}

int64_t objectiveValue(const char* word) {
    int64_t value = 0;
    for (const char* p = word; *p != 0; p++) {
        if (*p < '0' || *p > '9') continue;
        // Past the largest 32-bit value it stays there: far above any
        // objective, so refused like any other number too large.
        value = value * 10 + (*p - '0');
        if (value > VALUE_LIMIT) value = VALUE_LIMIT;
    }
    return value;
}
