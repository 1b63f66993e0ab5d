// The game setup prompts: the point objective with its confirmation and
// limits, the control character, and the start key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gamestate.h"
#include "players/setup.h"

namespace {

// askPointObjective's own drain discards what is typed before it.
constexpr long DRAINED = 20;

// Types one answer line and the key for its Y or N question.
void answer(const std::string& line, const std::string& confirm) {
    fakeType(line + "\r" + confirm);
    fakeIdle(1);  // keeps the next line from the poll's read
}

std::string written() {
    readClock();  // sends what the console holds
    return fakeWritten();
}

}  // namespace

TEST(ObjectiveValue, DigitsOnlySaturatingAtTheLargest32BitValue) {
    struct Case {
        const char* word;
        int64_t value;
    } cases[] = {
        {"1500", 1500},
        {"1,500", 1500},
        {"-500", 500},
        {"12ab34", 1234},
        {"abc", 0},
        {"", 0},
        {"000123", 123},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"999999999999", 2147483647},
        {"99999999999999999999999999999999999999999", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(objectiveValue(c.word), c.value) << c.word;
}

TEST(PointObjective, TakesOnlyConfirmedValuesWithinTheLimits) {
    struct Case {
        const char* line;
        const char* confirm;
        const char* shown;  // the value put to the question
        bool taken;
    } cases[] = {
        {"100", "Y", "100", false},
        {"1000000", "Y", "1000000", false},
        {"101", "Y", "101", true},
        {"999999", "y", "999999", true},
        {"5000", "N", "5000", false},
        {"5000", "Y", "5000", true},
        {"1,000,000", "Y", "1000000", false},
        {"0", "Y", "0", false},
        {"abc", "Y", "0", false},
        {"123456789012", "Y", "2147483647", false},
        {"  777 888", "Y", "777", true},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeIdle(DRAINED);
        answer(c.line, c.confirm);
        answer("4321", "Y");  // taken once the first is refused
        int32_t value = askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH);
        EXPECT_EQ(value, c.taken ? std::stoi(c.shown) : 4321) << c.line;
        std::string text = written();
        EXPECT_NE(text.find(std::string("\r\n\r\n  ") + c.shown + "\r\n\r\n  Is that correct ? [ Y or N ] : "),
                  std::string::npos)
            << c.line;
    }
}

TEST(PointObjective, ShowsThePromptAndIgnoresOtherKeysAtTheQuestion) {
    fakeReset();
    fakeIdle(DRAINED);
    answer("5000", "x1 \ry");
    EXPECT_EQ(askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH), 5000);
    std::string expected =
        "\x1b[2J\x1b[H\r\n\r\n\r\n   How many points would you like to try to get ?\r\n"
        "\r\n\r\n\r\n  Enter a number greater than 100\r\n"
        "                  and less that 1000000 .\r\n\r\n";
    std::string text = written();
    EXPECT_NE(text.find(expected), std::string::npos);
    EXPECT_NE(text.find("Is that correct ? [ Y or N ] : Y"), std::string::npos);  // y is echoed as Y
    EXPECT_EQ(text.find("x1"), std::string::npos);
}

TEST(PointObjective, TheRestOfTheLineIsTheNextAnswer) {
    fakeReset();
    fakeIdle(DRAINED);
    fakeType("50 600\rYY");
    EXPECT_EQ(askPointObjective(OBJECTIVE_LOW, OBJECTIVE_HIGH), 600);
}

TEST(ControlCharacter, AcceptsRefusesAndIgnoresByCode) {
    struct Case {
        std::string keys;    // at the control prompt
        unsigned char code;  // taken
        const char* shown;
        const char* refused;  // the letter of a refused key, or nothing
        bool escapeFirst;     // a lone Escape comes before the keys
    } cases[] = {
        {"\t", 9, "^I", "", false},
        {"\r", 13, "^M", "", false},
        {"\x01", 1, "^A", "", false},
        {"\x02", 2, "^B", "", false},
        {"\x7f", 8, "^H", "", false},  // the terminal's erase key is Backspace
        {"\x19", 25, "^Y", "", false},
        {"\x03\x04", 4, "^D", "C", false},
        {"\x13\x12", 18, "^R", "S", false},
        {"\x1a\x14", 20, "^T", "Z", false},
        {"a Z9~\xc3\xa9\x05", 5, "^E", "", false},  // printable keys and codes above 127 do nothing
        {"\x06", 6, "^F", "", true},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeIdle(DRAINED);
        answer("101", "Y");
        if (c.escapeFirst) {
            fakeType("\x1b");
            fakeIdle(5000);  // a lone Escape is known once the escape wait has passed
        }
        fakeType(c.keys);
        fakeIdle(5);
        fakeType("7");  // any key starts the game
        game.controlChar = 0;
        guardBreaks();
        setUpGame();
        EXPECT_EQ(game.pointObjective, 101);
        EXPECT_EQ(game.controlChar, c.code) << c.shown;
        EXPECT_EQ(fakeBreaksGuarded(), 1);
        EXPECT_EQ(fakeUnread(), "");  // the start key is taken, not left as a move
        std::string text = written();
        EXPECT_NE(text.find(std::string("\r\n\r\n  OK ") + c.shown + " will be your escape from Keyhaunt.\r\n"),
                  std::string::npos)
            << c.shown;
        std::string refusal =
            std::string("\r\n   ^") + c.refused + " is not allowed in this version,\r\n      try another.\r\n";
        EXPECT_EQ(text.find(refusal) != std::string::npos, *c.refused != 0) << c.shown;
        EXPECT_EQ(text.find("is not allowed") != std::string::npos, *c.refused != 0) << c.shown;
        EXPECT_NE(text.find("\x1b[2J\x1b[H\r\n\r\n\r\n\r\n Press any letter to start the Game.\r\n"),
                  std::string::npos);
    }
}

TEST(ControlCharacter, ShowsThePromptUnguarded) {
    fakeReset();
    fakeIdle(DRAINED);
    answer("101", "Y");
    guardBreaks();
    try {
        setUpGame();
    } catch (const ScriptEnded&) {}
    EXPECT_EQ(fakeBreaksGuarded(), 0);  // the break keys are free during setup
    const char* lines[] = {
        "   Please enter a Control character.",
        "   I will check your input during the game",
        "   for this character: you may want to take a",
        "   break or retire",
        "",
        "",
        " ...press the ctrl key AND one of the letters",
        "    A  to Z",
        "     the Tab and Enter keys are good choices too",
    };
    for (int i = 0; i < 9; i++) {
        std::string row = screenRow(3 + i);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, lines[i]) << "row " << 3 + i;
    }
}

TEST(ControlCharacter, ARefusalPausesAndAsksAgain) {
    fakeReset();
    fakeIdle(DRAINED);
    answer("101", "Y");
    fakeType("\x03");
    long long before = fakeSleptMicros();
    try {
        setUpGame();
    } catch (const ScriptEnded&) {}
    EXPECT_GE(fakeSleptMicros() - before, 6800000LL);
    EXPECT_EQ(screenRow(3).substr(0, 36), "   Please enter a Control character.");
    EXPECT_EQ(game.controlChar, 0);
}

// Ctrl-C and Ctrl-Z come as keys only while the control character prompt
// waits: not at the objective, not in a refusal's pause, not at the start.
TEST(ControlCharacter, TheBreakKeysAreKeysOnlyWhileThePromptWaits) {
    static int readsAsKeys, readsElsewhere, readsAsKeysElsewhere;
    fakeReset();
    fakeIdle(DRAINED);
    answer("101", "Y");
    fakeIdle(3);
    fakeType("\x1a");
    fakeIdle(3);
    fakeType("\x03");
    fakeIdle(3);
    fakeType("\x01");
    fakeIdle(3);
    fakeType("s");
    readsAsKeys = readsElsewhere = readsAsKeysElsewhere = 0;
    fakeReadHook = [](int) {
        std::string screen = screenText();
        bool atPrompt = screen.find("Please enter a Control character.") != std::string::npos &&
                        screen.find("is not allowed") == std::string::npos;
        if (atPrompt) {
            readsAsKeys += fakeBreakKeysAsKeys();
        } else {
            ++readsElsewhere;
            readsAsKeysElsewhere += fakeBreakKeysAsKeys();
        }
    };
    setUpGame();
    fakeReadHook = nullptr;
    EXPECT_EQ(game.controlChar, 1);
    EXPECT_GT(readsAsKeys, 0);
    EXPECT_GT(readsElsewhere, 0);
    EXPECT_EQ(readsAsKeysElsewhere, 0);
    EXPECT_FALSE(fakeBreakKeysAsKeys());
}
