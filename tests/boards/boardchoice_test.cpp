// Board choice: the eleven standard sets, the BOARD CHOICES screen with its
// accepted keys and the four ways of choosing, and adding characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/main.h"
#include "boards/boardchoice.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "game/gamestate.h"
#include "testtext.h"

namespace {

// Reads charset as a C string, so the text ends at the first zero byte. A size that disagrees with
// that end shows up wherever charsetSize is compared as well.
std::string charsetString() { return std::string(reinterpret_cast<const char*>(game.charset)); }

// Runs chooseBoard on the script up to the board's save question, where the
// script runs out (nothing is answered, so no file is touched).
void chooseToQuestion() {
    // The playfield is shared between tests, and a new board avoids characters already standing
    // there, so it is filled afresh before a board is made.
    fillPlayfield();
    try {
        chooseBoard();
        // FAIL returns from this helper alone, and the calling test runs on to its own checks.
        // ScriptEnded is the expected way out.
        FAIL() << "chooseBoard returned without an answer";
    } catch (const ScriptEnded&) {}
}

// Looks at the screen as it stands now, not at what was written earlier, so it is true only while
// the question is still displayed.
bool atSaveQuestion() { return screenText().find("Would you like me to save the new Board ?") != std::string::npos; }

// Joins the groups in table order, not code order, so callers sort the result before comparing.
// For 'C' it takes groups 0 to 2, which is 9 + 8 + 8 = 25 characters. The letter must lie in A to
// K.
std::string groupsUpTo(char letter) {
    std::string all;
    for (int g = 0; g <= letter - 'A'; g++) all += KEY_GROUPS[g];
    return all;
}

}  // namespace

TEST(CharacterSets, ElevenGroupsCoverThePrintablesOnce) {
    const int counts[11] = {9, 8, 8, 8, 7, 7, 7, 7, 10, 10, 14};
    // The group sizes add up to 95, as many as there are codes from 32 to 126. With the counts
    // right and each of those codes seen once, no room is left for a code outside the range.
    int seen[128] = {};
    for (int g = 0; g < 11; g++) {
        EXPECT_EQ(static_cast<int>(std::strlen(KEY_GROUPS[g])), counts[g]) << "group " << static_cast<char>('A' + g);
        for (const char* p = KEY_GROUPS[g]; *p; p++) seen[static_cast<unsigned char>(*p)]++;
    }
    for (int code = 32; code <= 126; code++) EXPECT_EQ(seen[code], 1) << "code " << code;
    EXPECT_STREQ(KEY_GROUPS[0], "asdfjkl; ");
    // Fourteen codes and a closing zero, which EXPECT_STREQ needs to find the end.
    const char k[] = {45, 95, 61, 43, 92, 124, 39, 34, 91, 93, 123, 125, 126, 96, 0};
    EXPECT_STREQ(KEY_GROUPS[10], k);
}

TEST(CharacterSets, EachLetterBuildsItsGroupsInCodeOrder) {
    // Running totals of the group sizes: 9, then 9 + 8 = 17, and so on up to 81 + 14 = 95.
    const int sizes[11] = {9, 17, 25, 33, 40, 47, 54, 61, 71, 81, 95};
    for (char letter = 'A'; letter <= 'K'; letter++) {
        fakeReset();
        buildCharset(static_cast<unsigned char>(letter));
        std::string set = charsetString();
        std::string expected = groupsUpTo(letter);
        // The codes are all below 128, so sorting plain chars gives code order whether char is
        // signed or not.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(set, expected) << letter;
        EXPECT_EQ(game.charsetSize, sizes[letter - 'A']) << letter;
    }
    fakeReset();
    buildCharset('A');
    EXPECT_EQ(charsetString(), " ;adfjkls");
}

TEST(BoardChoices, ShowsTheMenu) {
    fakeReset();
    chooseToQuestion();  // no key: the script ends at the first poll
    std::string expected =
        "\n\n\n        BOARD CHOICES\n\n\n"
        "   A     the lower case home keys & space\n"
        "   B     add UPPER case home\n"
        "   C     add lower case center keys\n"
        "   D     add UPPER case center keys\n"
        "   E     add lower case keys above home\n"
        "   F     add UPPER case keys above home\n"
        "   G     add lower case keys below home\n"
        "   H     add UPPER case keys below home\n"
        "   I     add the numbers\n"
        "   J     add the Shifted number keys\n"
        "   K     the full ASCII set of characters\n"
        "   +     with any of the above that set + a few\n"
        "      ...alone a set of at least 9 keys\n\n"
        "[ enter 1 character and return or 2 characters ]\n";
    // Compares just the beginning of the screen, so whatever follows the prompt line does not
    // matter here.
    EXPECT_EQ(trimmedScreen().substr(0, expected.size()), expected);
}

TEST(BoardChoices, TheFourWaysOfChoosing) {
    struct Case {
        const char* keys;   // on the BOARD CHOICES screen
        const char* added;  // typed at the adding screen, after its drain
        // letter2 is 0 when Return ended the choice after one key. Otherwise the letters stand in
        // the order typed, so A+ and +A differ here although they build the same set.
        unsigned char letter1, letter2;
        // Added characters go to the end in the order typed and are not sorted in: the 1 follows
        // the s, though its code is lower than that of the semicolon.
        const char* set;
        const char* echo;
        bool paused;  // the pause after a second key
    } cases[] = {
        {"A\r", "", 'A', 0, " ;adfjkls", "A  OK", false},
        {"A+", "1\r", 'A', '+', " ;adfjkls1", "A  OK +  OK", true},
        {"+A", "1\r", '+', 'A', " ;adfjkls1", "+  OK A  OK", true},
        {"+\r", "qwertyuio\r", '+', 0, "qwertyuio", "+  OK", false},
        {"+D", "\r", '+', 'D', "", "+  OK D  OK", true},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeType(c.keys);
        // The adding screen first drains waiting keys. Without the idle stretch the characters
        // meant for it would be thrown away along with them.
        fakeIdle(20);
        fakeType(c.added);
        long long before = fakeNow();
        fillPlayfield();
        try {
            chooseBoard();
        } catch (const ScriptEnded&) {}
        // ScriptEnded is also thrown when keys run out on an earlier screen, so the catch alone
        // does not prove that the question was reached.
        EXPECT_TRUE(atSaveQuestion()) << c.keys;
        EXPECT_EQ(game.boardLetter1, c.letter1) << c.keys;
        EXPECT_EQ(game.boardLetter2, c.letter2) << c.keys;
        // The set for D has 33 characters, so it is worked out from the groups instead of being
        // spelled out in the table.
        if (c.letter2 == 'D') {
            std::string d = groupsUpTo('D');
            std::sort(d.begin(), d.end());
            EXPECT_EQ(charsetString(), d);
        } else {
            EXPECT_EQ(charsetString(), c.set) << c.keys;
        }
        EXPECT_EQ(game.charsetSize, static_cast<int16_t>(charsetString().size()));
        // The choice screen has been cleared by now, so the echo is looked for in the written
        // output.
        EXPECT_NE(fakeWritten().find(std::string("2 characters ]\r\n") + c.echo), std::string::npos) << c.keys;
        EXPECT_NE(fakeWritten().find("   Watch me make the board\r\n"), std::string::npos);
        // The board itself takes 21 short pauses; the pause after a second key is 125 ticks.
        long long waited = fakeNow() - before;
        // The 21 row pauses come to at most 21 x 72000 = 1512000 microseconds by the bounds in
        // boardgen_test.cpp. The limit of 6000000 lies far above that, so the long pause decides
        // the result, and the comparison fails if it is missing or unwanted.
        EXPECT_EQ(waited > 6000000, c.paused) << c.keys << " waited " << waited;
    }
}

TEST(BoardChoices, KeysNotAcceptedAreIgnoredUnseen) {
    // The second case splits its string after \x1b because b is a hex digit and would otherwise be
    // read as part of the escape.
    struct Case {
        const char* keys;
        unsigned char letter1, letter2;
        const char* echo;
    } cases[] = {
        {"ba1L\x01 A", 'A', 0, "A  OK"},  // lower case, digits, L..Z and controls first
        {"AAK\x1b"
         "b\r",
         'A', 0, "A  OK"},                 // a second letter after a letter
        {"++D", '+', 'D', "+  OK D  OK"},  // + after +
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeType(c.keys);
        fakeIdle(40);
        // A single letter needs Return to finish the choice, while + and D finish it without one.
        // The later Return then closes the adding screen for +D; after a single letter it reaches
        // the save question, which ignores it.
        fakeType(c.letter2 == 0 ? "\r" : "");
        fakeIdle(40);
        fakeType("\r");
        chooseToQuestion();
        EXPECT_EQ(game.boardLetter1, c.letter1) << c.keys;
        EXPECT_EQ(game.boardLetter2, c.letter2) << c.keys;
        // The echo must stand directly between the prompt and the clearing of the screen, so an
        // echo of a dropped key would break the match.
        EXPECT_NE(fakeWritten().find(std::string("2 characters ]\r\n") + c.echo + "\x1b[2J"), std::string::npos)
            << c.keys;
    }
}

TEST(AddingCharacters, TheFullSetIsListedAndOnlyReturnEndsIt) {
    fakeReset();
    fakeType("K+");
    fakeIdle(20);
    // Both characters already belong to the full set, so they are ignored and the size stays 95.
    // The screen still waits for Return although nothing is left to add.
    fakeType("a~\r");
    chooseToQuestion();
    EXPECT_EQ(game.charsetSize, 95);
    EXPECT_TRUE(atSaveQuestion());
    // The adding screen is gone; its listing is in what was written.
    std::string written = fakeWritten();
    size_t at = written.find("! \" # $");
    // Stops here if the listing is missing, since the position is used for arithmetic below.
    ASSERT_NE(at, std::string::npos);
    std::string expected;
    for (int code = 32; code <= 126; code++) {
        expected += static_cast<char>(code);
        expected += ' ';
        // Codes 32 to 71 and 72 to 111 fill two lines of 40, which leaves 15 codes for the last
        // line.
        if (code == 71 || code == 111) expected += "\r\n";  // 40 to a line
    }
    expected += "\r\n  What Characters do you Wish to Add ?";
    // The listing begins with the space character and its separating blank, two places before the
    // exclamation mark that was found.
    EXPECT_EQ(written.compare(at - 2, expected.size(), expected), 0) << written.substr(at - 2, expected.size());
}

TEST(AddingCharacters, CharactersInTheSetAreIgnored) {
    fakeReset();
    fakeType("C+");
    fakeIdle(20);
    // The a is already in group A. The first 1 is added and the second is then a duplicate, which
    // gives 25 + 1 = 26.
    fakeType("a11\r");
    chooseToQuestion();
    std::string c = groupsUpTo('C');
    std::sort(c.begin(), c.end());
    EXPECT_EQ(charsetString(), c + "1");
    EXPECT_EQ(game.charsetSize, 26);
}

TEST(AddingCharacters, AloneReturnWaitsForNineAndEchoesTwentySixToALine) {
    fakeReset();
    fakeType("+\r");
    fakeIdle(20);
    fakeType("abc\rdefghi");  // Return after three is ignored
    fakeIdle(20);
    // Nine characters are in by now, and these 21 bring the set to 30. No Return follows, so the
    // script ends with the adding screen still displayed.
    std::string more = "jklmnopqrstuvwxyz0123";
    fakeType(more);
    try {
        fillPlayfield();
        chooseBoard();
    } catch (const ScriptEnded&) {}
    EXPECT_EQ(game.charsetSize, 30);
    std::string screen = trimmedScreen();
    std::string heading =
        "\n\n At least 9 characters must be Entered.\n"
        " I will check your input for duplications.\n\n"
        "Press Carrage Return or Enter key when finished.\n\n";
    EXPECT_EQ(screen.substr(0, heading.size()), heading);
    std::string firstLine, secondLine;
    // Each echo is three columns wide, so 26 of them take 78 columns and the 27th character starts
    // the next row.
    for (char ch = 'a'; ch <= 'z'; ch++) firstLine += std::string(" ") + ch + " ";
    firstLine.erase(firstLine.find_last_not_of(' ') + 1);
    EXPECT_EQ(screenRow(7).substr(0, firstLine.size()), firstLine);
    EXPECT_EQ(screenRow(8).substr(0, 12), " 0  1  2  3 ");
    EXPECT_EQ(charsetString(), "abcdefghijklmnopqrstuvwxyz0123");
}
