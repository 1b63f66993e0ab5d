// The console's line editor over the scripted terminal: the word read of
// the number prompts, its keys, its echo and the rest of a line kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/keys.h"

namespace {

// ---- Word read ----

TEST(ConsoleWords, RestOfTheLineStaysForTheNextRead) {
    fakeReset();
    fakeType("500 700\r");
    char word[16];
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "500");
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "700");
    EXPECT_THROW(readWord(word, sizeof word), ScriptEnded);
}

TEST(ConsoleWords, Cases) {
    struct Case {
        const char* typed;
        int capacity;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"\r\r  \t\r  42\r9\r", 16, "42", "9"},
        {"123456789012\r7\r", 6, "12345", "7"},
        {"\t 1000000   \r", 8, "1000000", nullptr},
        {"x\r", 1, "", nullptr},
        {"12\x7f"
         "3\r",
         8, "13", nullptr},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeType(c.typed);
        char word[32] = "unchanged";
        readWord(word, c.capacity);
        EXPECT_STREQ(word, c.first) << c.typed;
        if (c.second != nullptr) {
            readWord(word, c.capacity);
            EXPECT_STREQ(word, c.second) << c.typed;
        }
    }
}

// The word read's own line editing, key by key: what the words are, what
// the echo leaves on the prompt's row, and that the copy of the screen holds
// it. The prompt stands at (10, 0); "\x7f" is the terminal's erase key.
TEST(ConsoleWords, TheLineEditorsKeys) {
    constexpr const char* WAIT = "<escape wait>";
    struct Case {
        const char* what;
        std::vector<std::string> typed;  // WAIT: the escape wait passes there
        const char* first;
        const char* second;  // nullptr: not read
        const char* echo;    // the row after the prompt, trailing blanks cut
    };
    const std::string longLine(300, '7');
    const std::string ERASE = "\x7f";  // the terminal's erase key
    const Case cases[] = {
        {"erase key and Backspace", {"12" + ERASE + "3\b4\r"}, "14", nullptr, "14"},
        {"erasing more than was typed", {"1\b\b\b2\r"}, "2", nullptr, "2"},
        {"Ctrl-U erases the line", {"999 9\x15" + std::string("42\r")}, "42", nullptr, "42"},
        {"cursor and function keys ignored", {"1\x1b[D2\x1bOA3\x1b[15~4\x1b[2~\x1b[1;5C\r"}, "1234", nullptr, "1234"},
        {"lone Escape ignored", {"1\x1b", WAIT, "2\r"}, "12", nullptr, "12"},
        {"keypad digits and keypad Enter", {"\x1bOq\x1bOp\x1bOp\x1bOM"}, "100", nullptr, "100"},
        {"Ctrl-J ends the line too", {"55\n"}, "55", nullptr, "55"},
        {"a tab parts words and erases as one", {"1\t" + ERASE + "2\t3\r"}, "12", "3", "12   3"},
        {"a control key echoes as ^ and a letter", {"4\0012\r"}, "4\0012", nullptr, "4^A2"},
        {"erasing a control key takes both cells", {"4\x01" + ERASE + "2\r"}, "42", nullptr, "42"},
        {"rest of the line kept", {"500 700\r"}, "500", "700", "500 700"},
        {"blank lines are passed over", {"\r  \r\t\r 8\r"}, "8", nullptr, " 8"},
        {"a line stops at 255 characters", {longLine + ERASE + "\r"}, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        writeText(CLEAR_SCREEN);
        setCursor(10, 0);
        writeText("Objective: ");
        for (const std::string& piece : c.typed) {
            if (piece == WAIT) {
                fakeWait(ESCAPE_WAIT_MICROS + 1000);
            } else {
                fakeType(piece);
            }
        }
        char word[300] = "unchanged";
        readWord(word, sizeof word);
        if (c.first == nullptr) {
            // 255 characters taken, the next 45 refused, the erase key takes one.
            EXPECT_EQ(std::string(word), std::string(254, '7'));
            EXPECT_EQ(screenRow(10) + screenRow(11) + screenRow(12) + screenRow(13),
                      "Objective: " + std::string(254, '7') + std::string(320 - 11 - 254, ' '));
            EXPECT_EQ(cursorRow(), 14);
        } else {
            EXPECT_STREQ(word, c.first);
            bool lastLine = std::string(c.what) == "blank lines are passed over";
            std::string shown = lastLine ? screenRow(13) : screenRow(10).substr(11);
            shown.erase(shown.find_last_not_of(' ') + 1);
            EXPECT_EQ(shown, c.echo);
            EXPECT_EQ(cursorCol(), 0) << "Enter ends the echo with a line feed";
        }
        EXPECT_EQ(screenCopyFaults(), "");
        if (c.second != nullptr) {
            readWord(word, sizeof word);
            EXPECT_STREQ(word, c.second);
        }
    }
}

// Keys that the console has read before a word read begins begin its line:
// a fast typist's choice and number at the pause menu, and the echo shows
// them once the prompt is up. The cursor shows while the line is read.
TEST(ConsoleWords, KeysReadBeforeTheWordReadBeginItsLine) {
    fakeReset();
    fakeType("s250");
    EXPECT_EQ(awaitKeyAnyCase("PRSIE"), 'S');
    writeText(CLEAR_SCREEN);
    writeText("\n  enter a number 0 to 10000 : ");
    static bool shownWhileRead;
    shownWhileRead = false;
    fakeReadHook = [](int) { shownWhileRead = screenCursorVisible(); };
    fakeIdle(1);
    fakeType("\r");
    char word[16];
    readWord(word, sizeof word);
    fakeReadHook = nullptr;
    EXPECT_STREQ(word, "250");
    EXPECT_EQ(screenRow(1).substr(0, 34), "  enter a number 0 to 10000 : 250 ");
    EXPECT_TRUE(shownWhileRead);
    EXPECT_FALSE(screenCursorVisible()) << "hidden again once the line is in";
}

// An echo that wraps past the margin is erased across it, and one that
// scrolls the screen up is erased where it went.
TEST(ConsoleWords, ErasingAcrossTheMarginAndAfterAScroll) {
    for (int promptRow : {5, 24}) {
        SCOPED_TRACE("prompt on row " + std::to_string(promptRow));
        fakeReset();
        setCursor(static_cast<int16_t>(promptRow), 0);
        writeText("%75s", "Objective:");
        fakeType("1234567890" + std::string(8, '\x7f') + "x");
        fakeIdle(1);
        fakeType("\r");
        char word[16];
        readWord(word, sizeof word);
        EXPECT_STREQ(word, "12x");
        int row = promptRow == 24 ? 23 : promptRow;  // the wrap scrolled the screen
        EXPECT_EQ(screenRow(row).substr(65), "Objective:12x  ");
        EXPECT_EQ(screenRow(row + 1).substr(0, 10), std::string(10, ' '));
        EXPECT_EQ(screenCopyFaults(), "");
    }
}

TEST(ConsoleWords, AWordTypedSlowlyWaitsForItsLine) {
    fakeReset();
    long long start = fakeNow();
    fakeType("12");
    fakeWait(2000000);
    fakeType("3");
    fakeWait(1000000);
    fakeType("\r");
    char word[8];
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "123");
    EXPECT_EQ(fakeNow() - start, 3000000);
}

// The end of input in the middle of a word read ends the program, as it
// does in any other wait on the keyboard.
TEST(ConsoleWords, EndOfInputEndsTheProgram) {
    for (const char* typed : {"", " \t ", "42", "7 \r"}) {
        fakeReset();
        fakeType(typed);
        fakeEndInput();
        char word[16] = "unchanged";
        try {
            readWord(word, sizeof word);
            if (std::string(typed) == "7 \r") readWord(word, sizeof word);
            FAIL() << "no exit for " << typed;
        } catch (const ProgramExited& exited) {
            EXPECT_EQ(exited.status, 1) << typed;
        }
    }
}

TEST(ConsoleWords, EchoShowsOnTheScreenAndTheCursorFollows) {
    fakeReset();
    writeText("\x1b[2J");
    setCursor(10, 0);
    writeText("Objective: ");
    fakeType(
        "25x\x7f"
        "0\r");
    char word[16];
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "250");
    writeText("after");
    EXPECT_EQ(screenRow(10).substr(0, 15), "Objective: 250 ");
    EXPECT_EQ(screenRow(11).substr(0, 5), "after");
}

TEST(ConsoleWords, NoPollReadsFromTheLineBuffer) {
    fakeReset();
    fakeType("1 2\r");
    char word[8];
    readWord(word, sizeof word);
    fakeIdle(1);
    EXPECT_EQ(pollKey(), 0);
    readWord(word, sizeof word);
    EXPECT_STREQ(word, "2");
}

}  // namespace
