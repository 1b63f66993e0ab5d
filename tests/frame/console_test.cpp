// The console's screen over the scripted terminal: output on the 80 x 25
// screen, glyphs, the buffer, the copy of the screen and its repaint, the
// emphases, the cursor, the ways out, and the screen given back after a stop
// or a window too small in every wait.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/cp437.h"
#include "frame/platform.h"
#include "game/gamestate.h"
#include "testtext.h"

namespace {

bool hasRawControl(const std::string& bytes, char control) { return bytes.find(control) != std::string::npos; }

// ---- Output ----

TEST(ConsoleOutput, TextLandsAtTheCursorAndLineFeedsGoToColumnZero) {
    fakeReset();
    writeText("\x1b[2J");
    setCursor(3, 10);
    writeText("Score %d", 42);
    // The exclamation mark is the ninth character from column 10. The line feed that writeLine
    // adds must then go from column 19 to column 0 of row 4, not just one row down.
    writeLine("!");
    writeText("next");
    EXPECT_EQ(screenRow(3).substr(10, 9), "Score 42!");
    EXPECT_EQ(screenRow(4).substr(0, 4), "next");
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(cursorCol(), 4);
}

TEST(ConsoleOutput, ABoardOfFullRowsAndAStatusLine) {
    fakeReset();
    writeText(CLEAR_SCREEN);
    // The 23 rows are sent as one run of 1840 glyphs with no line feed or cursor move between
    // them, so the picture is right only if each 81st glyph wraps to the next row.
    for (int row = 0; row < 23; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            bool frame = row == 0 || row == 22 || col == 0 || col == 79;
            writeChar(frame ? WALL_GLYPH : static_cast<unsigned char>('a' + (row + col) % 26));
        }
    }
    setCursor(23, 29);
    writeText(BLINK_ON);
    writeText(" WARNING ");
    writeText(ATTR_OFF);
    setCursor(23, 40);
    writeText("%10ld", 123L);
    setCursor(10, 38);
    writeChar(PLAYER_GLYPH);
    setCursor(0, 0);

    std::string expected;
    for (int row = 0; row < 23; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            bool frame = row == 0 || row == 22 || col == 0 || col == 79;
            if (row == 10 && col == 38) {
                expected += "\u263B";
            } else if (frame) {
                expected += "\u2591";
            } else {
                expected += static_cast<char>('a' + (row + col) % 26);
            }
        }
        expected += '\n';
    }
    // The columns add up to a full row: 29 blanks, 9 of the indicator, 2 blanks up to column 40,
    // 10 for the right-aligned score and 30 blanks make 80.
    expected += std::string(29, ' ') + " WARNING " + "  " + "       123" + std::string(30, ' ') + '\n';
    expected += std::string(80, ' ') + '\n';
    EXPECT_EQ(screenText(), expected);
    EXPECT_TRUE(screenBlinks(23, 29));
    EXPECT_FALSE(screenBlinks(23, 40));
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 0);
}

TEST(ConsoleOutput, ConversionsAndFieldWidths) {
    struct Case {
        const char* expected;
        void (*write)();
    };
    // A field width is a minimum and never cuts a value: -2000000000 takes 11 characters in a
    // field of 10, while 2147483647 fills such a field exactly.
    const Case cases[] = {
        {"       123", [] { writeText("%10ld", 123L); }},
        {"-2000000000", [] { writeText("%10ld", -2000000000L); }},
        {"        -5|", [] { writeText("%10ld|", static_cast<long>(-5)); }},
        {"2147483647", [] { writeText("%ld", static_cast<long>(2147483647)); }},
        {"  -5|", [] { writeText("%4d|", -5); }},
        {"32767 -32768", [] { writeText("%d %d", 32767, -32768); }},
        {"x  OK", [] { writeText("%c  OK", 'x'); }},
        {"  ab|", [] { writeText("%4s|", "ab"); }},
        {"ab  |", [] { writeText("%-4s|", "ab"); }},
        {"100%", [] { writeText("100%%"); }},
        {"Name: Jo.", [] { writeText("Name: %s.", "Jo"); }},
    };
    for (const Case& c : cases) {
        fakeReset();
        c.write();
        std::string expected = c.expected;
        EXPECT_EQ(screenRow(0).substr(0, expected.size()), expected);
    }
}

TEST(ConsoleOutput, LineFeedOnTheLastRowScrolls) {
    fakeReset();
    writeText("\x1b[2J");
    writeText("top");
    setCursor(24, 0);
    // The line feed on row 24 moves the whole screen up by one, so "top" is lost, "bottom" ends on
    // row 23 and the cursor stays on row 24, now blank.
    writeText("bottom\n");
    writeText("new");
    EXPECT_EQ(screenRow(0).substr(0, 3), "   ");
    EXPECT_EQ(screenRow(23).substr(0, 6), "bottom");
    EXPECT_EQ(screenRow(24).substr(0, 3), "new");
    EXPECT_EQ(cursorRow(), 24);
}

TEST(ConsoleOutput, EightyCharactersFillARowAndTheNextWraps) {
    fakeReset();
    writeText("\x1b[2J");
    // The 80th glyph leaves the cursor waiting at the end of its row, and the wrap comes with the
    // glyph after it. A wrap taken at once would show the same three rows here; the cases below
    // tell the two apart.
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) writeChar(static_cast<unsigned char>('a' + row));
    }
    EXPECT_EQ(screenRow(0), std::string(80, 'a'));
    EXPECT_EQ(screenRow(1), std::string(80, 'b'));
    EXPECT_EQ(screenRow(2), std::string(80, 'c'));
    EXPECT_EQ(screenRow(3), std::string(80, ' '));
}

TEST(ConsoleOutput, WrapAtTheBottomScrollsAndALineFeedAfterAFullRowMovesOneRow) {
    fakeReset();
    writeText("\x1b[2J");
    setCursor(24, 0);
    for (int col = 0; col < SCREEN_COLS; col++) writeChar('x');
    // This is the 81st glyph from the start of the last row, so its wrap has nowhere to go but to
    // scroll: the full row moves up to 23 and the glyph starts row 24.
    writeChar('y');
    EXPECT_EQ(screenRow(23), std::string(80, 'x'));
    EXPECT_EQ(screenRow(24).substr(0, 2), "y ");

    setCursor(5, 0);
    for (int col = 0; col < SCREEN_COLS; col++) writeChar('z');
    // The wrap due after the full row 5 is replaced by the line feed, not added to it. Taking both
    // would put the next glyph on row 7 and leave row 6 blank.
    writeChar(10);
    writeChar('w');
    EXPECT_EQ(screenRow(6).substr(0, 2), "w ");
}

TEST(ConsoleOutput, ClearScreenClearsAndHomes) {
    fakeReset();
    setCursor(10, 10);
    writeText("junk");
    writeText(CLEAR_SCREEN);
    writeText("A");
    EXPECT_EQ(screenRow(10), std::string(80, ' '));
    EXPECT_EQ(screenChar(0, 0), static_cast<unsigned>('A'));
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 1);
}

TEST(ConsoleOutput, BlinkingTextBlinksInReverseUntilAttributesOff) {
    fakeReset();
    writeText("a");
    writeText(BLINK_ON);
    writeText(" WARNING ");
    writeText(ATTR_OFF);
    writeText("b");
    EXPECT_FALSE(screenBlinks(0, 0));
    // The indicator has nine characters with its two blanks, which are part of the emphasis too,
    // so columns 1 to 9 blink and the plain glyphs around it sit in columns 0 and 10.
    for (int col = 1; col <= 9; col++) {
        EXPECT_TRUE(screenBlinks(0, col)) << col;
        EXPECT_TRUE(screenEmphasised(0, col)) << col;
    }
    EXPECT_FALSE(screenBlinks(0, 10));
    EXPECT_FALSE(screenEmphasised(0, 10));
}

TEST(ConsoleOutput, SetCursorClampsToTheScreen) {
    struct Case {
        int16_t row, col;
        int expectedRow, expectedCol;
    };
    // Each coordinate is clamped by itself to rows 0 to 24 and columns 0 to 79, so (30, 200)
    // becomes the bottom right cell and (-3, -1) the top left one.
    const Case cases[] = {{0, 0, 0, 0}, {24, 79, 24, 79}, {-3, -1, 0, 0}, {30, 200, 24, 79}, {12, 40, 12, 40}};
    for (const Case& c : cases) {
        fakeReset();
        setCursor(c.row, c.col);
        EXPECT_EQ(cursorRow(), c.expectedRow);
        EXPECT_EQ(cursorCol(), c.expectedCol);
    }
}

TEST(ConsoleOutput, ControlsOfWriteChar) {
    fakeReset();
    writeText("abc");
    // The carriage return lets X replace the a, and the line feed starts row 1 with Y. The return
    // inside the text then lets Z replace Y. The bell rings once from each of the two calls and
    // moves nothing.
    writeChar(13);
    writeChar('X');
    writeChar(7);
    writeChar(10);
    writeChar('Y');
    writeText("\a\rZ");
    EXPECT_EQ(screenRow(0).substr(0, 3), "Xbc");
    EXPECT_EQ(screenRow(1).substr(0, 1), "Z");
    EXPECT_EQ(bellCount(), 2);
}

// ---- Glyphs ----

TEST(ConsoleGlyphs, CodesShowTheirCodePageGlyphs) {
    struct Case {
        unsigned char code;
        unsigned codePoint;
    };
    // Code 0 shows as a blank and 255 as a no-break space. Codes 7, 10 and 13 are absent because
    // writeChar acts on them as controls; writeGlyph is the call that shows those.
    const Case cases[] = {{2, 0x263B},   {176, 0x2591}, {1, 0x263A}, {27, 0x2190}, {127, 0x2302},
                          {219, 0x2588}, {255, 0x00A0}, {0, 0x20},   {'k', 'k'}};
    fakeReset();
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++) writeChar(cases[i].code);
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++) {
        EXPECT_EQ(screenChar(0, i), cases[i].codePoint) << static_cast<int>(cases[i].code);
    }
}

TEST(ConsoleGlyphs, WriteGlyphShowsControlsAsGlyphs) {
    fakeReset();
    fakeClearWritten();
    const unsigned char codes[] = {7, 10, 13, 27, 8};
    for (unsigned char code : codes) writeGlyph(code);
    EXPECT_EQ(fakeWritten().find_first_of("\a\n\r\x1b\b"), std::string::npos);
    EXPECT_EQ(screenChar(0, 0), 0x2022u);
    EXPECT_EQ(screenChar(0, 1), 0x25D9u);
    EXPECT_EQ(screenChar(0, 2), 0x266Au);
    EXPECT_EQ(screenChar(0, 3), 0x2190u);
    EXPECT_EQ(screenChar(0, 4), 0x25D8u);
    EXPECT_EQ(bellCount(), 0);
    EXPECT_EQ(cursorRow(), 0);
    EXPECT_EQ(cursorCol(), 5);
}

TEST(ConsoleGlyphs, ValuesAreDataAndNeverSendControls) {
    fakeReset();
    // Opening the console sends escape sequences of its own. They are dropped here so that an
    // escape found later can have come just from the text under test.
    fakeClearWritten();
    const char name[] = {'A', 27, '[', '2', 'J', 7, 10, 13, 8, 127, 'B', 0};
    // Sent raw, the value would clear the screen, ring the bell and move the cursor. Shown as
    // glyphs it takes one cell for each of its 11 characters: columns 1 to 11, with the closing
    // bracket in 12 and the %c value in 13.
    writeText("<%s>%c", name, 27);
    std::string sent = fakeWritten();
    for (char control : {'\x1b', '\a', '\n', '\r', '\b', '\x7f'}) {
        EXPECT_FALSE(hasRawControl(sent, control)) << static_cast<int>(control);
    }
    EXPECT_EQ(screenChar(0, 0), static_cast<unsigned>('<'));
    EXPECT_EQ(screenChar(0, 1), static_cast<unsigned>('A'));
    EXPECT_EQ(screenChar(0, 2), 0x2190u);
    EXPECT_EQ(screenChar(0, 11), static_cast<unsigned>('B'));
    EXPECT_EQ(screenChar(0, 12), static_cast<unsigned>('>'));
    EXPECT_EQ(screenChar(0, 13), 0x2190u);
    EXPECT_EQ(bellCount(), 0);
}

TEST(ConsoleGlyphs, AsciiStandInsWithoutUtf8) {
    struct Case {
        unsigned char code;
        char standIn;
    };
    const Case cases[] = {{2, '@'},   {176, '#'}, {177, '#'}, {178, '#'}, {219, '#'}, {196, '-'}, {179, '|'},
                          {197, '+'}, {201, '+'}, {130, 'e'}, {128, 'C'}, {1, '@'},   {27, '<'},  {'q', 'q'}};
    fakeReset();
    fakeSetUtf8(0);
    fakeClearWritten();
    for (const Case& c : cases) writeGlyph(c.code);
    std::string sent = fakeWritten();
    // A character outside ASCII is encoded in UTF-8 with bytes of 0x80 and above alone, so this
    // limit proves that none was sent. The unsigned type matters, since such a byte in a signed
    // char would be negative and pass.
    for (unsigned char byte : sent) EXPECT_LT(byte, 0x80);
    for (int i = 0; i < static_cast<int>(std::size(cases)); i++) {
        EXPECT_EQ(screenChar(0, i), static_cast<unsigned>(cases[i].standIn)) << static_cast<int>(cases[i].code);
    }
}

// ---- Buffering ----

TEST(ConsoleBuffer, OutputIsGatheredAndSentBeforeEveryWait) {
    fakeReset();
    fakeClearWritten();
    // This is 23 rows of 80, about 5.5 KB at three UTF-8 bytes for each glyph. All of it must stay
    // in the buffer until readClock, which sends what is pending before it reads the time.
    for (int i = 0; i < 1840; i++) writeChar(176);
    EXPECT_EQ(fakeWriteCalls(), 0);
    readClock();
    EXPECT_EQ(fakeWriteCalls(), 1);
    std::string shades;
    for (int i = 0; i < SCREEN_COLS; i++) shades += "\u2591";
    EXPECT_EQ(screenRow(22), shades);

    struct Case {
        const char* wait;
        void (*run)();
    };
    // Each entry needs a script that lets its wait end, so the loop below gives all of them the
    // same typed line and idle time, whether they read keys or not.
    const Case cases[] = {
        {"poll", [] { pollKey(); }},
        {"drain", [] { drainKeys(); }},
        {"pause", [] { pauseFor(80); }},
        {"brief pause", [] { pauseBriefly(10); }},
        {"word read",
         [] {
             char word[8];
             readWord(word, sizeof word);
         }},
        {"close", [] { consoleClose(); }},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeType("1\r");
        fakeIdle(20);
        fakeClearWritten();
        writeText("?");
        EXPECT_EQ(fakeWriteCalls(), 0) << c.wait;
        c.run();
        EXPECT_GE(fakeWriteCalls(), 1) << c.wait;
        // The pending text must go out ahead of whatever the wait itself sends. A sequence for the
        // cursor, for example, sent first would put another byte at the front.
        EXPECT_EQ(fakeWritten().substr(0, 1), "?") << c.wait;
    }
}

TEST(ConsoleBuffer, AFullBufferIsSentInLargeWrites) {
    fakeReset();
    fakeClearWritten();
    for (int i = 0; i < 20000; i++) writeChar(static_cast<unsigned char>('a' + i % 26));
    readClock();
    // The 20000 characters fill 250 rows. Between them lie 249 wraps of two bytes each, carriage
    // return and line feed, which gives 20498 bytes, and no other sequence may be among them.
    EXPECT_EQ(fakeWritten().size(), 20000u + 2u * (20000 / 80 - 1));
    EXPECT_LE(fakeWriteCalls(), 3);
}

TEST(ConsoleBuffer, CloseLeavesThePromptUnderTheLastOutput) {
    fakeReset();
    writeText("\x1b[2J");
    setCursor(5, 0);
    writeText("%s", BLINK_ON);
    writeText("last words");
    setCursor(0, 0);
    fakeClearWritten();
    // The cursor stands at the top, but the last output is on row 5, so closing has to go to row
    // 6. It also sends the plain look and frees the scroll region. A second close has nothing left
    // to do and must send nothing.
    consoleClose();
    std::string sent = fakeWritten();
    EXPECT_NE(sent.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[r"), std::string::npos);
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_EQ(cursorCol(), 0);
    fakeClearWritten();
    consoleClose();
    EXPECT_EQ(fakeWritten(), "");
}

TEST(ConsoleBuffer, OpenSetsTheScrollRegionOfTheScreen) {
    fakeReset();
    // A search from the back that may start no later than index 0 can match only there, so this
    // asks whether the output begins with the sequence. It limits scrolling to the first 25 rows,
    // which matters in a taller window.
    EXPECT_EQ(fakeWritten().rfind("\x1b[1;25r", 0), 0u);
}

// ---- The copy of the screen ----

// A board such as J or K makes: '@' and '#' among its characters, walls all
// round and one inside; the player, a ghost on a board cell and one on the
// inside wall, and the status line.
void drawBoardOfAtsAndHashes() {
    writeText(CLEAR_SCREEN);
    for (int row = 0; row < 23; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            bool wall = row == 0 || row == 22 || col == 0 || col == 79 || (row == 7 && col == 12);
            // In ASCII mode the player's glyph and the walls are shown as these same two
            // characters, so there the copy and the screen can tell them from the board by their
            // look alone.
            writeChar(wall ? WALL_GLYPH : static_cast<unsigned char>("@#a"[(row + col) % 3]));
        }
    }
    setCursor(23, 29);
    writeText(BLINK_ON);
    writeText(" WARNING ");
    writeText(ATTR_OFF);
    setCursor(23, 40);
    writeText("%10ld", 17L);
    setCursor(10, 38);
    writeChar(PLAYER_GLYPH);
    // Blinking stays in force across the cursor moves, so both ghosts are drawn under one switch.
    // The second falls on the inside wall and so has the wall's look and the blinking together.
    writeText(BLINK_ON);
    setCursor(5, 19);
    writeChar('#');
    setCursor(7, 12);
    writeChar(WALL_GLYPH);
    writeText(ATTR_OFF);
    setCursor(0, 0);
}

// The same screen, its cursor hidden by a wait in play.
void drawPlay() {
    drawBoardOfAtsAndHashes();
    fakeIdle(1);
    pollKey();
}

// The action is a plain function pointer, so an entry can be a lambda that captures nothing or one
// of the drawing functions above.
struct OutputCase {
    const char* what;
    void (*write)();
};

// Each entry starts on a freshly opened console with the cursor at the top left and runs once in
// each output mode, so it must set up for itself whatever it relies on.
const OutputCase OUTPUT_KINDS[] = {
    {"text, line feeds, a carriage return and a bell",
     [] {
         writeText("first\nsecond\rS\a");
         writeLine(" line");
     }},
    {"a board with its walls, the player, ghosts and the status line", drawBoardOfAtsAndHashes},
    {"a full row: the wrap is due",
     [] {
         // The loop stops with the 80th glyph, so the copy has to hold a cursor that is past the
         // row while the terminal's own still stands on the last column.
         setCursor(3, 0);
         for (int col = 0; col < SCREEN_COLS; col++) writeChar('x');
     }},
    {"a full row and one glyph more",
     [] {
         // Note the bound: 81 glyphs are written, and the last one takes the wrap to row 4.
         setCursor(3, 0);
         for (int col = 0; col <= SCREEN_COLS; col++) writeChar(static_cast<unsigned char>('a' + col % 26));
     }},
    {"a line feed on the last row scrolls",
     [] {
         // The last of the 25 rows gets no line feed of its own, so the screen is exactly full and
         // the line feed below causes the one scroll.
         for (int row = 0; row < SCREEN_ROWS; row++) writeText("%d%s", row, row < SCREEN_ROWS - 1 ? "\n" : "");
         writeText("\nnew");
     }},
    {"a wrap on the last row scrolls",
     [] {
         setCursor(0, 5);
         writeChar(WALL_GLYPH);
         setCursor(24, 0);
         // The player's glyph fills the last column and the next glyph scrolls. Its colours must
         // be off before that, since a terminal may fill the new row with the background in force.
         // The wall on row 0 leaves the screen, and the copy must drop it too.
         for (int col = 0; col <= SCREEN_COLS; col++) writeChar(col == 79 ? PLAYER_GLYPH : 'w');
     }},
    {"an emphasis just before a scroll",
     [] {
         setCursor(24, 77);
         // The same danger as with a wrap: a line feed sent while the player's background is in
         // force could colour the whole row that the scroll brings in.
         writeChar(PLAYER_GLYPH);
         writeChar(10);
         writeChar('n');
     }},
    {"a clear just after an emphasis",
     [] {
         // An erase, like a scroll, may use the background and look in force, so the wall's look
         // has to end before the clear is sent.
         writeChar(WALL_GLYPH);
         writeText(CLEAR_SCREEN);
         writeText("after");
     }},
    {"cursor moves, clamped to the screen",
     [] {
         setCursor(30, 200);
         writeChar('z');
         setCursor(-4, -1);
         writeChar('y');
         setCursor(12, 40);
     }},
    {"blinking text and ghosts on a wall and on the player's glyph",
     [] {
         writeText(BLINK_ON);
         writeChar('k');
         writeChar(WALL_GLYPH);
         writeChar(PLAYER_GLYPH);
         writeText(" WARNING ");
         writeText(ATTR_OFF);
         writeChar('x');
         writeText(BLINK_ON);
         writeText(BLINK_ON);
         writeChar('y');
     }},
    {"glyphs of controls, and values that hold controls",
     [] {
         const unsigned char codes[] = {7, 10, 13, 27, 2, 176, 255, 0};
         for (unsigned char code : codes) writeGlyph(code);
         writeText("<%s>%c%c", "\x1b[2J\a\r\n", 2, 176);
     }},
    {"a typed line, echoed by the terminal, tab, control key and wrap included",
     [] {
         setCursor(10, 68);
         writeText("> ");
         // The literal is split because a hex escape takes in all the hex digits after it: joined,
         // \x01 and 3456789 would be read as one number. The line starts at column 70, so its echo
         // runs past the end of the row.
         fakeType(
             "12\t\x01"
             "3456789 x\r");
         char word[32];
         readWord(word, sizeof word);
         writeText("then");
     }},
    {"a typed line on the last row",
     [] {
         setCursor(24, 0);
         writeText("word: ");
         fakeType("42\r");
         char word[8];
         readWord(word, sizeof word);
     }},
    {"a prompt's wait and its key",
     [] {
         writeText("Y or N : ");
         fakeIdle(2);
         fakeType("y");
         writeChar(awaitKey("y"));
     }},
    {"play's waits", drawPlay},
};

TEST(ConsoleCopy, HoldsWhatTheScreenShowsAfterEveryKindOfOutput) {
    struct Mode {
        const char* name;
        bool utf8, colour;
    };
    const Mode modes[] = {{"UTF-8", true, true},
                          {"ASCII", false, true},
                          {"UTF-8, NO_COLOR", true, false},
                          {"ASCII, NO_COLOR", false, false}};
    for (const Mode& mode : modes) {
        for (const OutputCase& c : OUTPUT_KINDS) {
            fakeReset();
            fakeSetUtf8(mode.utf8);
            fakeSetColour(mode.colour);
            // The mode is set first and the console opened again afterwards, so that its opening
            // and everything the case writes belong to the same mode.
            consoleOpen();
            c.write();
            EXPECT_EQ(screenCopyFaults(), "") << c.what << " in " << mode.name << "\n" << screenText();
        }
    }
}

// Junk over the whole window, as another program or the shell would leave
// it, with attributes left on and the cursor elsewhere.
constexpr const char* SPOILED =
    "\x1b[r\x1b[1;4;5;7;31;42m\x1b[2J\x1b[3;3Hjunk\x1b[24;70Hjunk\x1b[28;90Hmore junk\x1b[?25h\x1b[12;1H";

TEST(ConsoleCopy, RepaintGivesBackTheSameScreen) {
    const OutputCase cases[] = {
        {"play, the cursor hidden", drawPlay},
        {"a wrap due at the end of a full row",
         [] {
             // The row ends with its 80th glyph and the wrap still due. The repaint must bring
             // that state back, not just the cell: the "I" written after it belongs at row 6,
             // column 0, and not over the last wall.
             setCursor(5, 0);
             for (int col = 0; col < SCREEN_COLS; col++) writeChar(col % 2 ? WALL_GLYPH : 'q');
         }},
        {"blinking still in force",
         [] {
             setCursor(23, 29);
             writeText(BLINK_ON);
             writeText(" WARN");
         }},
        {"the screen scrolled",
         [] {
             // Thirty lines with a line feed each scroll the screen six times, so "row 6" stands
             // on top and the cursor is on the blank last row. The repaint must show the rows as
             // they stand after that.
             for (int row = 0; row < 30; row++) writeText("row %d\n", row);
         }},
    };
    for (bool taller : {false, true}) {
        for (const OutputCase& c : cases) {
            fakeReset();
            if (taller) {
                fakeResizeScreen(30, 100);
                consoleOpen();  // started in that window
            }
            c.write();
            // The dump holds the cursor's place and visibility as well as the cells, so a repaint
            // that restores the picture but leaves the cursor where the junk put it fails.
            std::string before = screenDump();
            fakeScribble(SPOILED);
            repaintScreen();
            EXPECT_EQ(screenDump(), before) << c.what << (taller ? " in a 100 x 30 window" : "");
            // Output goes on as if nothing had happened.
            writeText("ING ");
            // A glyph with an emphasis of its own follows the text, so a wrong idea of the
            // terminal's current look after the repaint would show up here, even where the
            // repainted screen itself was right.
            writeChar(PLAYER_GLYPH);
            EXPECT_EQ(screenCopyFaults(), "") << c.what;
        }
    }
}

TEST(ConsoleCopy, RepaintWhileAPromptWaitsShowsTheCursorThere) {
    fakeReset();
    writeText(CLEAR_SCREEN);
    writeText("\n\n  Is that correct ? [ Y or N ] : ");
    // They are static because the hook captures nothing. The hook may run at several reads, and
    // the test for an empty string makes it spoil and repaint the screen at the first of them
    // alone.
    static std::string before, after;
    fakeReadHook = [](int) {
        if (!before.empty()) return;
        before = screenDump();
        fakeScribble(SPOILED);
        repaintScreen();
        after = screenDump();
    };
    fakeIdle(1);
    fakeType("y");
    awaitKey("y");
    // Two line feeds lead to row 2, and the prompt has 33 characters with its two leading blanks
    // and its trailing one, so the cursor waits in column 33.
    EXPECT_NE(before.find("cursor 2, 33 shown"), std::string::npos) << before;
    EXPECT_EQ(after, before);
    before.clear();
}

TEST(ConsoleCopy, RepaintDropsTheOutputNotYetSentWhichTheCopyHolds) {
    fakeReset();
    drawBoardOfAtsAndHashes();
    writeText("tail");
    // The wanted screen comes from a run in which nothing was spoiled. The second run below makes
    // the same calls, with the board already sent and the last word still in the buffer when the
    // junk arrives.
    std::string expected = screenDump();

    fakeReset();
    drawBoardOfAtsAndHashes();
    consoleFlush();
    fakeClearWritten();
    writeText("tail");
    fakeScribble(SPOILED);
    repaintScreen();
    EXPECT_EQ(screenDump(), expected);
    // The first and the last place are the same when the word occurs no more than once. That it
    // did arrive follows from the comparison of the screens above.
    EXPECT_EQ(fakeWritten().find("tail"), fakeWritten().rfind("tail")) << "sent once, by the repaint";
}

// ---- Emphasis ----

TEST(ConsoleEmphasis, ThePlayerAndTheWallsStandApartFromEveryBoardCharacter) {
    struct Mode {
        bool utf8, colour;
        unsigned player, wall;
        // These are palette numbers: 15 is bright white and 5 magenta. -1 stands for the
        // terminal's default, which is also what a cell other than the player's must have in the
        // modes with colour.
        int playerColour, playerBackground;
    };
    const Mode modes[] = {
        {true, true, 0x263B, 0x2591, 15, 5},
        {false, true, '@', '#', 15, 5},
        {true, false, 0x263B, 0x2591, -1, -1},
        {false, false, '@', '#', -1, -1},
    };
    // What each cell must be, column by column.
    struct Expected {
        const char* what;
        bool player, wall, ghost;
    };
    // The order is that of the writes below: five glyphs from the array, two under blinking, and
    // one wall after it. A change to either list needs the same change in the other.
    const Expected cells[] = {
        {"wall", false, true, false},           {"board @", false, false, false},   {"board #", false, false, false},
        {"player", true, false, false},         {"board a", false, false, false},   {"ghost on #", false, false, true},
        {"ghost on a wall", false, true, true}, {"wall after", false, true, false},
    };
    for (const Mode& mode : modes) {
        fakeReset();
        fakeSetUtf8(mode.utf8);
        fakeSetColour(mode.colour);
        consoleOpen();
        setCursor(5, 0);
        const unsigned char row[] = {WALL_GLYPH, '@', '#', PLAYER_GLYPH, 'a'};
        for (unsigned char code : row) writeChar(code);
        writeText(BLINK_ON);
        writeChar('#');
        writeChar(WALL_GLYPH);
        writeText(ATTR_OFF);
        writeChar(WALL_GLYPH);
        for (int col = 0; col < 8; col++) {
            const Expected& e = cells[col];
            std::string where =
                std::string(e.what) + (mode.utf8 ? " in UTF-8" : " in ASCII") + (mode.colour ? "" : ", NO_COLOR");
            ScreenLook look = screenLook(5, col);
            EXPECT_EQ(look.bold, e.player) << where;
            EXPECT_EQ(look.foreground, e.player ? mode.playerColour : -1) << where;
            EXPECT_EQ(look.background, e.player ? mode.playerBackground : -1) << where;
            EXPECT_EQ(look.underline, e.wall) << where;
            EXPECT_EQ(look.blink, e.ghost) << where;
            // The player's whole cell stands out: on its colour, or steadily
            // reversed where there is none.
            EXPECT_EQ(look.reverse, e.ghost || (e.player && !mode.colour)) << where;
        }
        EXPECT_EQ(screenChar(5, 0), mode.wall);
        EXPECT_EQ(screenChar(5, 3), mode.player);
    }
}

TEST(ConsoleEmphasis, OnlyTheGlyphsDrawnByWriteCharAreEmphasised) {
    fakeReset();
    // Codes 2 and 176 come here as values and below through writeGlyph. The emphasis belongs to
    // writeChar, so neither they nor an @ or # in ordinary text may look like the player or a
    // wall.
    writeText("a@b#c%c%c", 2, 176);
    writeLine(" @ #");
    const unsigned char codes[] = {2, 176, '@', '#'};
    for (unsigned char code : codes) writeGlyph(code);
    for (int row = 0; row < 2; row++) {
        for (int col = 0; col < 10; col++) {
            ScreenLook look = screenLook(row, col);
            EXPECT_FALSE(look.bold || look.underline || look.blink || look.reverse || look.foreground >= 0 ||
                         look.background >= 0)
                << row << ", " << col;
        }
    }
}

TEST(ConsoleEmphasis, ARowOfWallsIsOneEmphasis) {
    fakeReset();
    fakeClearWritten();
    for (int col = 0; col < SCREEN_COLS; col++) writeChar(WALL_GLYPH);
    writeChar('a');
    std::string sent = fakeWritten();
    EXPECT_EQ(countOf(sent, "\x1b[4m"), 1);
    // That, and the plain look the glyph after them may need.
    int renditions = 0;
    // This counts the escape sequences that end in m after nothing but digits and semicolons,
    // which are those that set a look. Cursor moves end in another letter and do not count.
    for (size_t at = sent.find("\x1b["); at != std::string::npos; at = sent.find("\x1b[", at + 1)) {
        size_t end = sent.find_first_not_of("0123456789;", at + 2);
        renditions += end != std::string::npos && sent[end] == 'm';
    }
    EXPECT_LE(renditions, 2);
}

// ---- What is sent ----

// The terminal as the console wrote to it when every call was sent as it
// came: each cursor move absolute, each look in full from plain, a line
// feed before the glyph after a full row, the sequences sent as written,
// the note over the last row written at once and its row sent again whole
// when it goes. It feeds a screen model of its own, to hold against the
// scripted terminal's after the same calls.
class EagerTerminal {
public:
    EagerTerminal(bool utf8, bool colour, int rows, int cols) : utf8_(utf8), colour_(colour) {
        vt_ = vterm_new(rows, cols);
        // The model reads UTF-8 in the ASCII modes too, which changes nothing there since ASCII is
        // a part of it.
        vterm_set_utf8(vt_, 1);
        vterm_screen_reset(vterm_obtain_screen(vt_), 1);
        send("\x1b[1;25r");
    }
    ~EagerTerminal() { vterm_free(vt_); }
    // The object owns the model and frees it in its destructor, so a copy would free the same one
    // a second time.
    EagerTerminal(const EagerTerminal&) = delete;
    EagerTerminal& operator=(const EagerTerminal&) = delete;

    // Rows and columns count from 0 here and from 1 in the sequence, so (23, 29) is sent as 24;30.
    // Nothing is clamped, and glyph() uses both as indexes, so callers must stay on the screen.
    void cursor(int row, int col) {
        row_ = row;
        col_ = col;
        send("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
    }
    void glyph(unsigned char code) {
        // Column 80 means that the row is full and the wrap is due. The line break is sent here,
        // before the next glyph, which is why a cursor move or a clear after a full row causes no
        // scroll.
        if (col_ >= SCREEN_COLS) {
            // On the last row the break scrolls. The note must go first, or it would move up into
            // the game's rows, and the look must be plain so that the row brought in has no
            // colour.
            if (row_ == SCREEN_ROWS - 1) {
                if (note_) takeNoteAway();
                pen(0);
            }
            send("\r\n");
            row_ = row_ < SCREEN_ROWS - 1 ? row_ + 1 : row_;
            col_ = 0;
        }
        // The note lies over the last row, so a glyph meant for that row first needs the real row
        // back; otherwise the two texts would be mixed.
        if (note_ && row_ == SCREEN_ROWS - 1) takeNoteAway();
        // The emphasis is added to the look in force and not put in its place, so a ghost on a
        // wall is both blinking and underlined.
        unsigned char emphasis = code == PLAYER_GLYPH ? LOOK_PLAYER : code == WALL_GLYPH ? LOOK_WALL : 0;
        unsigned char look = static_cast<unsigned char>(look_ | emphasis);
        cells_[row_][col_] = {code, look};
        put(code, look);
        col_++;
    }
    // The note goes to the terminal but not into cells_, which keeps what the game has on that
    // row. That is what takeNoteAway() draws from later.
    void showNote(const std::string& text) {
        note_ = true;
        send("\x1b[25;1H");
        pen(0);
        send("\x1b[2K" + text);
        cursorAndLook();
    }
    void clearNote() {
        if (note_) takeNoteAway();
    }
    void blinking(bool on) {
        look_ = on ? LOOK_BLINK : 0;
        if (on) {
            // pen() sends nothing for a look already in force. Forgetting the current one makes it
            // send the sequence once more, as the text did when each call was passed on at once.
            if (pen_ == LOOK_BLINK) pen_ = 0;  // sent again all the same
            pen(LOOK_BLINK);
        } else {
            send("\x1b[0m");
            pen_ = 0;
        }
    }
    void clear() {
        // The erase happens in a plain look so that the blank cells get no colour or reversal.
        // Blinking, if switched on, stays in look_ and comes back with the next glyph.
        pen(0);
        send("\x1b[2J\x1b[H");
        row_ = col_ = 0;
        note_ = false;
        std::memset(cells_, 0, sizeof cells_);
    }
    std::string cells() { return cellsOf(vt_); }
    size_t bytes() const { return bytes_; }

private:
    // All output passes through here, so bytes_ is the full cost of sending each call as it comes,
    // the opening sequence included. The console's own count is held against it.
    void send(const std::string& bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        bytes_ += bytes.size();
    }
    void put(unsigned char code, unsigned char look) {
        pen(look);
        char bytes[GLYPH_BYTES_MAX];
        send(std::string(bytes, static_cast<size_t>(glyphBytes(code, utf8_, bytes))));
    }
    // The last row again from its start up to its last cell that is not
    // blank, and the cursor and the look back.
    void takeNoteAway() {
        // The flag goes down before the redrawing. The cells are sent with put() and not glyph(),
        // so the tracked cursor does not move and cursorAndLook() can still return to where the
        // game left it.
        note_ = false;
        pen(0);
        send("\x1b[25;1H\x1b[2K");
        const Cell* cells = cells_[SCREEN_ROWS - 1];
        // Blank cells at the end need no sending, as the row was just erased, but a blank with a
        // look does count. With "Held here" on the row, end comes down from 80 to 9.
        int end = SCREEN_COLS;
        while (end > 0 && (cells[end - 1].code == 0 || cells[end - 1].code == ' ') && cells[end - 1].look == 0) end--;
        if (end > 0) send("\x1b[25;1H");
        for (int col = 0; col < end; col++) put(cells[col].code, cells[col].look);
        cursorAndLook();
    }
    void cursorAndLook() {
        // No sequence can place the cursor past the last column. Writing the 80th cell again
        // leaves the terminal with its wrap due, as it was, and shows nothing new.
        if (col_ >= SCREEN_COLS) {
            send("\x1b[" + std::to_string(row_ + 1) + ";80H");
            put(cells_[row_][SCREEN_COLS - 1].code, cells_[row_][SCREEN_COLS - 1].look);
        } else {
            send("\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(col_ + 1) + "H");
        }
        pen(look_);
    }
    // A new look is sent as a reset followed by all its parts: a blinking wall is 0;5;7;4, the
    // player in colour 0;1;97;45, and plain just 0. The one exception is blinking from plain, sent
    // as 5;7 without the reset.
    void pen(unsigned char look) {
        if (look == pen_) return;
        std::string sequence = "\x1b[0";
        if (look != 0 && !(pen_ == 0 && look == LOOK_BLINK)) {
            if (look & LOOK_BLINK) sequence += ";5;7";
            if (look & LOOK_PLAYER) sequence += colour_ ? ";1;97;45" : ";1;7";
            if (look & LOOK_WALL) sequence += ";4";
        } else if (look == LOOK_BLINK) {
            sequence = "\x1b[5;7";
        }
        send(sequence + "m");
        pen_ = look;
    }

    struct Cell {
        unsigned char code, look;
    };
    VTerm* vt_;
    bool utf8_, colour_;
    // The cursor as the game sees it. col_ runs from 0 to 80, where 80 is a full row with its wrap
    // still due and not an index into cells_.
    int row_ = 0, col_ = 0;
    // look_ is what the game has asked for and holds for the glyphs to come; pen_ is what the
    // terminal was last told. They differ after an emphasised glyph until the next one is drawn.
    unsigned char look_ = 0, pen_ = 0;
    size_t bytes_ = 0;
    bool note_ = false;
    Cell cells_[SCREEN_ROWS][SCREEN_COLS] = {};
};

// "" when two cellsOf texts are the same, else the first row that differs
// in each, with its number.
std::string cellsDiffer(const std::string& shown, const std::string& expected) {
    // One position serves both texts: the loop goes on only after two equal rows, so the next row
    // starts at the same place in each. The first difference ends it.
    size_t from = 0;
    for (int row = 0; from < shown.size() || from < expected.size(); row++) {
        size_t end = shown.find('\n', from), endExpected = expected.find('\n', from);
        std::string a = shown.substr(from, end - from), b = expected.substr(from, endExpected - from);
        if (a != b) return "row " + std::to_string(row) + ":\n  " + a + "\nwanted\n  " + b;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return "";
}

// The same call made on the console and on the eager terminal.
struct BothTerminals {
    EagerTerminal& eager;
    // The console clamps its cursor and the eager terminal does not, so the coordinates must lie
    // on the screen or the two would part.
    void cursor(int row, int col) {
        setCursor(static_cast<int16_t>(row), static_cast<int16_t>(col));
        eager.cursor(row, col);
    }
    void glyph(unsigned char code) {
        writeChar(code);
        eager.glyph(code);
    }
    void blinking(bool on) {
        writeText(on ? BLINK_ON : ATTR_OFF);
        eager.blinking(on);
    }
    void clear() {
        writeText(CLEAR_SCREEN);
        eager.clear();
    }
    void cellAt(int row, int col, unsigned char code) {
        cursor(row, col);
        glyph(code);
    }
    void text(const std::string& text) {
        for (char ch : text) glyph(static_cast<unsigned char>(ch));
    }
    void showNote(const char* text) {
        showLastRowNote(text);
        eager.showNote(text);
    }
    void clearNote() {
        clearLastRowNote();
        eager.clearNote();
    }
};

// A board as generation leaves it: walls all round and on about one cell
// in ten inside, the rest the letters of a small set and spaces.
void randomBoard(std::mt19937& random, unsigned char board[23][SCREEN_COLS]) {
    // The modulus below is one less than the array's size to leave out the terminating zero. The
    // generator's numbers are used directly, without a library distribution, so a seed gives the
    // same board everywhere.
    static const char SET[] = "asdfghjkl; ";
    for (int row = 0; row < 23; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            bool frame = row == 0 || row == 22 || col == 0 || col == 79;
            board[row][col] =
                frame || random() % 10 == 0 ? WALL_GLYPH : static_cast<unsigned char>(SET[random() % (sizeof SET - 1)]);
        }
    }
}

// The calls of a full drawing, the status line, the player and the ghosts.
void drawFullBoard(BothTerminals& both, const unsigned char board[23][SCREEN_COLS], const int ghosts[6][2]) {
    both.clear();
    // There is no cursor move between the rows, so the full drawing also compares 22 wraps, each
    // with a wall before it and a wall after it.
    for (int row = 0; row < 23; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) both.glyph(board[row][col]);
    }
    both.cursor(23, 29);
    both.blinking(true);
    for (char ch : std::string(" WARNING ")) both.glyph(static_cast<unsigned char>(ch));
    both.blinking(false);
    both.cursor(23, 40);
    for (char ch : std::string("        12")) both.glyph(static_cast<unsigned char>(ch));
    both.cellAt(10, 38, PLAYER_GLYPH);
    both.cursor(0, 0);
    both.blinking(true);
    // A ghost is the board's own character drawn again while blinking, so drawing the cell once
    // more without blinking removes it. The positions must lie within the board's 23 rows.
    for (int g = 0; g < 6; g++) both.cellAt(ghosts[g][0], ghosts[g][1], board[ghosts[g][0]][ghosts[g][1]]);
    both.blinking(false);
    both.cursor(0, 0);
}

// After a full drawing and after each of many ghost moves (with the
// player's moves, echoes, the status line, a ghost on the player, a look of
// both, and the lock's waiting note over the last row, put back by itself
// and by a write there, among them), the console leaves the screen model
// cell for cell and look for look as the eager terminal does, erased cells
// included, with the cursor on the same cell, in fewer bytes; in every
// mode, and in a window larger than the screen.
TEST(ConsoleSent, TheScreenAfterAFullBoardAndEachMoveIsTheOneEveryCallSentAtOnceGives) {
    struct Mode {
        const char* name;
        bool utf8, colour;
        int rows, cols;
    };
    const Mode modes[] = {{"UTF-8", true, true, 25, 80},
                          {"UTF-8, NO_COLOR", true, false, 25, 80},
                          {"ASCII", false, true, 25, 80},
                          {"ASCII, NO_COLOR", false, false, 25, 80},
                          {"UTF-8 in a 100 x 30 window", true, true, 30, 100}};
    for (const Mode& mode : modes) {
        for (unsigned seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(testing::Message() << mode.name << ", seed " << seed);
            fakeReset();
            fakeSetUtf8(mode.utf8);
            fakeSetColour(mode.colour);
            // The window gets its size before the console opens, and the eager model is made with
            // the same one. With different sizes the two texts of cells would have rows of
            // different lengths.
            if (mode.cols != SCREEN_COLS) fakeResizeScreen(mode.rows, mode.cols);
            consoleOpen();
            EagerTerminal eager(mode.utf8, mode.colour, mode.rows, mode.cols);
            BothTerminals both{eager};
            fakeClearWritten();
            std::mt19937 random(seed);
            unsigned char board[23][SCREEN_COLS];
            randomBoard(random, board);
            int ghosts[6][2] = {{5, 19}, {5, 57}, {10, 19}, {10, 57}, {15, 19}, {15, 57}};
            drawFullBoard(both, board, ghosts);
            std::string model = screenCells();
            EXPECT_EQ(cellsDiffer(model, eager.cells()), "") << "the full board";
            EXPECT_EQ(screenCopyFaults(), "");
            size_t boardBytes = fakeBytesWritten();
            EXPECT_LT(boardBytes, eager.bytes());
            int player[2] = {10, 38};
            bool noteStands = false;
            for (int move = 0; move < 60; move++) {
                SCOPED_TRACE(move);
                // The note stands twice, during moves 10 to 19 and 40 to 49. The first time it is
                // taken away by a call, the second time by a glyph written on its row, so both
                // ways of restoring the row are compared.
                if (move == 10 || move == 40) {
                    // What the last row holds under the note: text, some
                    // of it blinking, that ends on a cell that is not blank.
                    both.cursor(24, 0);
                    both.text("Held ");
                    both.blinking(true);
                    both.text("here");
                    both.blinking(false);
                    both.cursor(0, 0);
                    both.showNote("Waiting for another Keyhaunt using Names in this directory...");
                    noteStands = true;
                } else if (move == 20) {
                    both.clearNote();
                    noteStands = false;
                } else if (move == 50) {
                    both.cellAt(24, 2, 'x');  // which puts the row back first
                    both.cursor(0, 0);
                    noteStands = false;
                }
                // The old positions are drawn plain before any ghost moves. In the other order the
                // cells they leave would go on blinking, since nothing else remembers where they
                // were.
                both.blinking(false);
                for (const auto& ghost : ghosts) both.cellAt(ghost[0], ghost[1], board[ghost[0]][ghost[1]]);
                both.cursor(0, 0);
                for (auto& ghost : ghosts) {
                    // Each step is -1, 0 or 1. The cast to int comes before the subtraction,
                    // because the generator's type is unsigned and 0 - 1 would wrap to a huge
                    // number. The limits keep the ghosts off the frame.
                    ghost[0] = std::min(19, std::max(3, ghost[0] + static_cast<int>(random() % 3) - 1));
                    ghost[1] = std::min(76, std::max(3, ghost[1] + static_cast<int>(random() % 3) - 1));
                }
                if (move % 7 == 3) {
                    // A ghost onto the player, who stays drawn under it.
                    ghosts[move % 6][0] = player[0];
                    ghosts[move % 6][1] = player[1];
                }
                both.blinking(true);
                for (const auto& ghost : ghosts) both.cellAt(ghost[0], ghost[1], board[ghost[0]][ghost[1]]);
                if (move % 7 == 3) {
                    // The player's glyph blinking: a look of both, which
                    // shares reversal with the player's own without colour.
                    both.cellAt(player[0], player[1], PLAYER_GLYPH);
                }
                both.blinking(false);
                both.cursor(0, 0);
                if (move % 5 == 2 || move % 5 == 4) {
                    // The status line: the indicator and the score.
                    bool safe = move % 5 == 2;
                    // Both indicators are nine characters wide, so each covers the other
                    // completely and no blinking cell is left behind when the plain one replaces
                    // the blinking one.
                    both.cursor(23, 29);
                    both.blinking(!safe);
                    for (char ch : std::string(safe ? "  SAFE   " : " WARNING "))
                        both.glyph(static_cast<unsigned char>(ch));
                    both.blinking(false);
                    both.cursor(23, 40);
                    char score[16];
                    // Ten digits, so that a write over the blank before them
                    // may be fewer bytes than a move.
                    std::snprintf(score, sizeof score, "%10d", 1000000000 + move * 1234567);
                    for (const char* ch = score; *ch != 0; ch++) both.glyph(static_cast<unsigned char>(*ch));
                    both.cursor(0, 0);
                }
                if (move % 3 == 1) {
                    // An arbitrary cell next to the player serves as the echo. The player stays
                    // within rows 3 to 19 and columns 3 to 76, so one row up and one column right
                    // is still on the board.
                    both.cellAt(23, 38, board[player[0] - 1][player[1] + 1]);  // the echo
                    both.cellAt(player[0], player[1], board[player[0]][player[1]]);
                    player[0] = 3 + static_cast<int>(random() % 17);
                    player[1] = 3 + static_cast<int>(random() % 74);
                    both.cellAt(player[0], player[1], PLAYER_GLYPH);
                    both.cursor(0, 0);
                }
                // The comparison comes after each move and ends the test at the first difference,
                // because a wrong cell would stay on the screen and be reported again by the moves
                // that follow.
                model = screenCells();
                ASSERT_EQ(cellsDiffer(model, eager.cells()), "");
                // While the note stands, the last row shows it and not the game's text, so the
                // screen cannot agree with the copy there. The eager terminal shows the same note,
                // so the comparison above still holds.
                if (!noteStands) {
                    ASSERT_EQ(screenCopyFaults(), "");
                }
            }
            EXPECT_LT(fakeBytesWritten() - boardBytes, eager.bytes() - boardBytes);
        }
    }
}

// ---- The cursor ----

TEST(ConsoleCursor, HiddenInPlayAndShownOnlyWhileAPromptWaits) {
    // Static, since the hook that fills it captures nothing. It gets one entry for each read of
    // the keyboard during a case.
    static std::vector<bool> atReads;
    struct Case {
        const char* what;
        void (*run)();
        bool atReads;  // at every read of the keyboard
    };
    const Case cases[] = {
        {"play's polls",
         [] {
             fakeIdle(3);
             for (int i = 0; i < 3; i++) pollKey();
         },
         false},
        {"a drain of type-ahead",
         [] {
             fakeIdle(12);
             drainKeys();
         },
         false},
        {"a prompt's wait",
         [] {
             fakeIdle(3);
             fakeType("k");
             awaitKey("k");
         },
         true},
        {"a word read",
         [] {
             fakeType("12\r");
             char word[8];
             readWord(word, sizeof word);
         },
         true},
        {"the control character prompt",
         [] {
             fakeIdle(2);
             fakeType("\x01");
             awaitControlKey("\x01");
         },
         true},
    };
    for (const Case& c : cases) {
        fakeReset();
        writeText("a prompt: ");
        // Each case begins with the cursor already hidden by play's wait, so a prompt has to show
        // it by its own doing and not by finding it still visible.
        fakeIdle(1);
        pollKey();  // play's wait: the cursor hidden since
        fakeReadHook = [](int) { atReads.push_back(screenCursorVisible()); };
        atReads.clear();
        c.run();
        // Without a single read the loop below would check nothing and the case would pass for no
        // reason.
        ASSERT_FALSE(atReads.empty()) << c.what;
        for (bool visible : atReads) EXPECT_EQ(visible, c.atReads) << c.what;
        fakeReadHook = nullptr;
        EXPECT_FALSE(screenCursorVisible()) << c.what << ": hidden again once it is over";
    }
}

// ---- Ways out ----

TEST(ConsoleWayOut, TheShellsPromptComesUnderTheGamesLastLine) {
    struct Case {
        const char* what;
        void (*write)();
        int row;   // where the cursor ends once the way-out bytes are written
        int kept;  // the rows from the top that still show the game
    };
    // The prompt goes one row below the lowest row that the game's output or its cursor has
    // reached. In play that is row 23, though the last glyphs went to rows 5 and 7; twelve lines
    // and a prompt end on row 12 and give 13.
    const Case cases[] = {
        {"play", drawPlay, 24, 24},
        {"a prompt halfway down",
         [] {
             writeText(CLEAR_SCREEN);
             for (int i = 0; i < 12; i++) writeLine("a line of the prompt");
             writeText("  Is that correct ? [ Y or N ] : ");
             fakeIdle(1);
             fakeType("n");
             awaitKey("n");
         },
         13, 13},
        {"a cursor moved below the text",
         [] {
             writeText(CLEAR_SCREEN);
             writeText("top");
             setCursor(9, 3);
         },
         10, 10},
        {"nothing since a clear", [] { writeText(CLEAR_SCREEN); }, 0, 0},
        {"the last row written",
         [] {
             writeText(CLEAR_SCREEN);
             for (int row = 0; row < SCREEN_ROWS; row++) {
                 setCursor(static_cast<int16_t>(row), 0);
                 writeText("row %d", row);
             }
         },
         24, 24},
    };
    for (const Case& c : cases) {
        fakeReset();
        c.write();
        std::string leave = fakeLeaveBytes();
        std::string game = screenText();
        // The two characters stand for the shell's prompt. They show where it would land, hence
        // column 2 below, and that it would not take over blinking or a background from the game.
        fakeScribble(leave + "$ ");
        EXPECT_EQ(cursorRow(), c.row) << c.what;
        EXPECT_EQ(cursorCol(), 2) << c.what;
        EXPECT_TRUE(screenCursorVisible()) << c.what;
        ScreenLook look = screenLook(c.row, 0);
        EXPECT_FALSE(look.bold || look.underline || look.blink || look.reverse || look.background >= 0) << c.what;
        std::string after = screenText();
        // A row of the text is 81 characters with its line feed. When the last row is in use, the
        // prompt needs a scroll, so the old rows 1 to 24 must now be rows 0 to 23. Play has the
        // same numbers, and its first characters tell it apart.
        if (c.row == 24 && c.kept == 24 && game.substr(0, 4) == "row ") {
            EXPECT_EQ(after.substr(0, 24 * 81), game.substr(81, 24 * 81)) << c.what << ": scrolled up one row";
        } else {
            EXPECT_EQ(after.substr(0, c.kept * 81), game.substr(0, c.kept * 81)) << c.what;
        }
    }
}

TEST(ConsoleWayOut, CloseSendsTheSameWayOutAndShowsTheCursor) {
    fakeReset();
    drawPlay();
    std::string leave = fakeLeaveBytes();
    fakeClearWritten();
    consoleClose();
    EXPECT_EQ(cursorRow(), 24);
    EXPECT_EQ(cursorCol(), 0);
    EXPECT_TRUE(screenCursorVisible());
    std::string textOfLeave;
    // This copies the way-out bytes without the sequence that shows the cursor: six characters,
    // five skipped here and one by the loop. The written text is expected without it, and the
    // cursor's visibility is checked on its own above.
    for (size_t at = 0; at < leave.size(); at++) {
        if (leave.compare(at, 6, "\x1b[?25h") == 0) {
            at += 5;
        } else {
            textOfLeave += leave[at];
        }
    }
    EXPECT_EQ(fakeWritten(), textOfLeave);
}

// ---- Resume and resize ----

namespace {

// What a stop leaves: the way out, the shell's lines, what was typed there.
void stopAndContinue() {
    // The last sequence leaves bold, blinking, reversal and red in force, so a repaint that starts
    // without resetting the look would spread them over the game's cells.
    fakeScribble(fakeLeaveBytes() + "[1]+  Stopped    keyhaunt\r\n$ fg\r\nkeyhaunt\r\n\x1b[1;5;7;31m");
}

// The screen as the last read before a report found it, and as the read
// after it finds it once the console has answered ("" until then).
std::string beforeReport, afterReport;
// It is set when the scripted report is delivered and tells the hook which side of the stop a read
// is on. The three variables are shared by the cases, so each run must reset them.
bool reported = false;

void noteScreenAroundReport(int) {
    if (!reported) {
        // Reads before the report replace one another's picture, so the last one counts. That
        // matters in a prompt or a word half typed, where the wait shows the cursor and the echo
        // changes the row after draw() is over.
        beforeReport = screenDump();
    } else if (afterReport.empty()) {
        afterReport = screenDump();
    }
}

void reportStop() {
    fakeReport(PLATFORM_RESUMED, [] {
        stopAndContinue();
        reported = true;
    });
}

}  // namespace

// A continue after a stop is answered in whatever wait the console is in:
// the screen comes back as it stood, with its look, the cursor where it was
// and as visible as it was, and output goes on from there.
TEST(ConsoleResume, AContinueGivesBackTheScreenInEveryWait) {
    struct Case {
        const char* what;
        void (*draw)();
        void (*wait)();
    };
    const Case cases[] = {
        {"play's wait, blinking in force",
         [] {
             drawBoardOfAtsAndHashes();
             setCursor(23, 29);
             writeText(BLINK_ON);
             writeText(" WARN");
             fakeIdle(1);
             pollKey();  // the cursor hidden
         },
         [] {
             reportStop();
             fakeIdle(1);
             pollKey();
         }},
        {"a prompt's wait",
         [] {
             drawBoardOfAtsAndHashes();
             writeText(CLEAR_SCREEN);
             writeText("\n\n  Is that correct ? [ Y or N ] : ");
         },
         [] {
             fakeIdle(2);
             reportStop();
             fakeType("y");
             EXPECT_EQ(awaitKey("Yy"), 'y');
         }},
        {"a word read, half typed",
         [] {
             writeText(CLEAR_SCREEN);
             writeText("\n\n  Enter a number: ");
         },
         [] {
             // The erase key removes the tab, so the word goes on: 1 and 2 before the stop and 34
             // after it give 1234. The second tab ends it, and the 5 stays for the next call. An
             // octal escape has at most three digits, so the final 2 is a key.
             fakeType("1\t\1772");  // 1, tab, the erase key, 2
             reportStop();
             fakeType("34\t5\r");
             char word[8];
             readWord(word, sizeof word);
             EXPECT_STREQ(word, "1234");
             readWord(word, sizeof word);
             EXPECT_STREQ(word, "5");
         }},
        {"a pause",
         [] {
             writeText(CLEAR_SCREEN);
             writeText("\n   ^C is not allowed in this version,\n      try another.\n");
         },
         [] {
             reportStop();
             pauseFor(10000);
         }},
    };
    for (bool taller : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (taller ? " in a 100 x 30 window" : ""));
            fakeReset();
            if (taller) fakeResizeScreen(30, 100);
            c.draw();
            // A first picture for a wait that reads no key before the report; the hook replaces it
            // where there is such a read.
            beforeReport = screenDump();
            afterReport.clear();
            reported = false;
            fakeReadHook = noteScreenAroundReport;
            c.wait();
            fakeReadHook = nullptr;
            EXPECT_TRUE(reported);
            // Some waits end without another read after the report, so the hook never took a
            // picture. The screen as the wait left it is then the one to compare.
            if (afterReport.empty()) afterReport = screenDump();
            EXPECT_EQ(afterReport, beforeReport);
            EXPECT_EQ(screenCopyFaults(), "");
            writeText("ING ");
            writeChar(PLAYER_GLYPH);
            EXPECT_EQ(screenCopyFaults(), "") << "output after the repaint";
        }
    }
}

namespace {

std::string requestShown;  // the top row while the window was too small
bool grown = false;        // the window is large enough again

// The screen just before the window is dragged to rows x cols, then back to
// 80 x 25 by way of 90 x 22, with keys typed in between.
void resizeAndBack(int rows, int cols, const std::string& typedMeanwhile) {
    // Three reports in a row: the window shrinks, then becomes wider but with 22 rows is still too
    // low, then fits again. The request is read from the top row just before the second change,
    // and the keys come once after each of the first two.
    fakeReport(PLATFORM_RESIZED, [rows, cols] {
        beforeReport = screenDump();
        fakeResizeScreen(rows, cols);
    });
    fakeType(typedMeanwhile);
    fakeReport(PLATFORM_RESIZED, [] {
        requestShown = screenRow(0);
        fakeResizeScreen(22, 90);
    });
    fakeType(typedMeanwhile);
    fakeReport(PLATFORM_RESIZED, [] {
        fakeResizeScreen(SCREEN_ROWS, SCREEN_COLS);
        grown = true;
    });
}

}  // namespace

// A window made smaller than 80 x 25 in any wait shows the request and holds
// everything (keys typed meanwhile are dropped, the wait does not return)
// until it is large enough; then the screen comes back exactly.
TEST(ConsoleResize, ASmallWindowIsAskedToGrowAndTheScreenComesBackExactly) {
    struct Case {
        const char* what;
        void (*draw)();
        void (*wait)();
    };
    // The three sizes are too small in both directions, by one row alone and by one column alone.
    // The dropped keys would show if they got through: n would answer the prompt, and 99 would
    // turn 123 into 12993.
    const Case cases[] = {
        {"play's wait", drawPlay,
         [] {
             resizeAndBack(20, 70, "hjk");
             fakeIdle(1);
             EXPECT_EQ(pollKey(), 0) << "a key typed while the window was small came through";
         }},
        {"a prompt's wait",
         [] {
             writeText(CLEAR_SCREEN);
             writeText("\n\n  Is that correct ? [ Y or N ] : ");
         },
         [] {
             fakeIdle(1);
             resizeAndBack(24, 80, "n");
             fakeType("y");
             EXPECT_EQ(awaitKeyAnyCase("YN"), 'Y');
         }},
        {"a word read, half typed",
         [] {
             writeText(CLEAR_SCREEN);
             writeText("\n\n  Enter a number: ");
         },
         [] {
             fakeType("12");
             resizeAndBack(25, 79, "99");
             fakeType("3\r");
             char word[8];
             readWord(word, sizeof word);
             EXPECT_STREQ(word, "123");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        c.draw();
        beforeReport.clear();
        afterReport.clear();
        requestShown.clear();
        grown = false;
        // The picture is taken at the first read after the window fits again, before a later key
        // can change the screen.
        fakeReadHook = [](int) {
            if (grown && afterReport.empty()) afterReport = screenDump();
        };
        c.wait();
        fakeReadHook = nullptr;
        if (afterReport.empty()) afterReport = screenDump();
        // The 51 characters end just before the size that the request reports, which differs from
        // case to case and is not compared.
        EXPECT_EQ(requestShown.substr(0, 51), "Please make the window at least 80 x 25; it is now ");
        EXPECT_TRUE(grown);
        EXPECT_EQ(afterReport, beforeReport);
        EXPECT_EQ(screenCopyFaults(), "");
    }
}

// A window made larger keeps the game in its top-left 80 x 25, the rest
// clean, and output goes on there.
TEST(ConsoleResize, ALargerWindowKeepsTheGameTopLeftAndTheRestClean) {
    fakeReset();
    drawPlay();
    std::string before = screenDump();
    fakeReport(PLATFORM_RESIZED, [] {
        fakeResizeScreen(30, 100);
        // Both scraps lie outside the game's area: one below its 25 rows, the other to the right
        // of its 80 columns. They stand for what a terminal may leave there when it is resized.
        fakeScribble("\x1b[27;85Hleft over\x1b[3;90Hreflowed");
    });
    fakeIdle(1);
    pollKey();
    EXPECT_EQ(screenCopyFaults(), "");
    for (int row = 0; row < 30; row++) {
        // Beside the game's rows the check starts at column 80; in the five rows below them it
        // covers the whole width.
        for (int col = row < SCREEN_ROWS ? SCREEN_COLS : 0; col < 100; col++) {
            EXPECT_EQ(screenChar(row, col), 32u) << row << ", " << col;
        }
    }
    // Only the game's 25 rows scroll.
    setCursor(24, 0);
    // The line feed on row 24 must scroll within the region alone. A scroll of the whole window,
    // or a plain move down, would bring the game's text into row 25.
    writeText("\nbottom");
    EXPECT_EQ(screenRow(24).substr(0, 6), "bottom");
    EXPECT_EQ(screenRow(25).find_first_not_of(' '), std::string::npos);
}

}  // namespace
