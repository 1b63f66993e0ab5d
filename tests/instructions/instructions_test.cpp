// The instruction menu and the manual reader, over real manual files in a
// fresh temporary directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/files.h"
#include "game/gamestate.h"
#include "instructions/instructions.h"
#include "testfiles.h"
#include "testtext.h"

namespace {

// Runs the instruction menu and the manual pager on manuals written to a temporary directory, with
// keys scripted beforehand, and compares the text sent to the terminal. The output is brought to
// plain line feeds and cut at its clear-screen sequences, so that a section becomes a list of
// screens to set against the expected ones. Keys must be queued before a call, since the menu and
// the pager return only when the script has led them out or the manual is missing. Further tests
// cover the menu's keys, the manual that ships with the game and the notice.
const std::string CLEAR = "\x1b[2J";
const std::string MENU_TITLE = "               Instruction Texts";
const std::string PAGE = "[ Space for next page. or E to Exit ]:";
const std::string ANY_KEY = "[ Any key to return to Menu ] : ";
const std::string ONE_MOMENT = "   one moment please \n";
// A char, so that adding it to a string appends one byte; the literal "\0" would count as an empty
// string and append nothing.
const char NUL = '\0';

// "line a\n" .. "line b\n".
std::string numbered(int a, int b, const char* lineEnd = "\n") {
    // With a greater than b the result is empty, which pagesOfNumbered relies on when the lines
    // fill their last page exactly.
    std::string text;
    for (int i = a; i <= b; i++) text += "line " + std::to_string(i) + lineEnd;
    return text;
}

// The screens of a section of numbered lines 1..n, paged by 23.
std::vector<std::string> pagesOfNumbered(int n) {
    std::vector<std::string> screens;
    int first = 1;
    // A full page gets the page prompt even if nothing follows. For 23 lines that gives one full
    // screen and then an empty last one; for 5000 lines it gives 217 full pages, 4991 lines, and a
    // last screen of nine.
    for (; first + 22 <= n; first += 23) screens.push_back(numbered(first, first + 22) + PAGE);
    screens.push_back(numbered(first, n) + "\n" + ANY_KEY);
    return screens;
}

class InstructionsTest : public ::testing::Test {
protected:
    void SetUp() override { fakeReset(); }
    void writeManual(const std::string& bytes) { writeFileBytes("KEYHAUNT.MAN", bytes); }

    // Googletest builds a new fixture for each test, so a manual written by one test does not
    // reach the next. The rows inside one test do share the directory.
    TempDir dir;
};

enum ManualKind { MANUAL_FILE, MANUAL_NONE, MANUAL_DIRECTORY };

// For the two kinds without a readable manual, screens stays empty and is not compared; the test
// looks for the missing-file message instead.
struct PagerCase {
    const char* name;
    ManualKind kind;
    std::string manual;
    char choice;
    std::string pagerKeys;             // typed after the choice; then E leaves the menu
    std::vector<std::string> screens;  // each screen of the section, its prompt included
};

// clang-format off
std::vector<PagerCase> pagerCases() {
    // The Ctrl-Z stands inside the second section and ends the whole manual there, so "third" and
    // "fourth" can no longer be reached, although their NULs are in the file.
    const std::string sections = "first\n" + std::string(1, NUL) + "second\n\x1a" "third\n" + NUL + "fourth\n" + NUL;
    // About 649,000 bytes and 60,000 lines come before the NUL, more than a signed 16-bit line
    // count or a 16-bit offset could hold while the section is skipped.
    const std::string huge = numbered(1, 60000) + NUL + "second";
    // The pager puts one line feed before the any-key prompt, so text that ends in its own line
    // feed shows a blank line there. The manual with nine digits and eight NULs passes its length,
    // 17, because a plain literal would stop at the first NUL. Some literals are split because a
    // hex escape takes in every hex digit after it: "\x1b" followed by c would otherwise be read
    // as one number.
    return {
        {"fifty lines page as 23, 23, 4", MANUAL_FILE, numbered(1, 50), '1', "  x",
         {numbered(1, 23) + PAGE, numbered(24, 46) + PAGE, numbered(47, 50) + "\n" + ANY_KEY}},
        {"exactly 23 lines: a page prompt, then at once the end", MANUAL_FILE, numbered(1, 23), '1', " x",
         {numbered(1, 23) + PAGE, "\n" + ANY_KEY}},
        {"CR LF pages like LF", MANUAL_FILE, numbered(1, 50, "\r\n"), '1', "  x",
         {numbered(1, 23) + PAGE, numbered(24, 46) + PAGE, numbered(47, 50) + "\n" + ANY_KEY}},
        {"keys other than space, e, E ignored at a page prompt", MANUAL_FILE, numbered(1, 24), '1', "xq\r x",
         {numbered(1, 23) + PAGE, numbered(24, 24) + "\n" + ANY_KEY}},
        {"E at a page prompt goes back to the menu", MANUAL_FILE, numbered(1, 50), '1', "E",
         {numbered(1, 23) + PAGE}},
        {"choice 3 skips two sections", MANUAL_FILE, "a\n" + std::string(1, NUL) + "b\n" + NUL + "c\n" + NUL + "d\n",
         '3', "x", {"c\n\n" + ANY_KEY}},
        {"Ctrl-Z ends section 2 there", MANUAL_FILE, sections, '2', "x", {"second\n\n" + ANY_KEY}},
        {"after Ctrl-Z section 3 is empty", MANUAL_FILE, sections, '3', "x", {"\n" + ANY_KEY}},
        {"after Ctrl-Z section 8 is empty", MANUAL_FILE, sections, '8', "x", {"\n" + ANY_KEY}},
        {"no NUL: item 1 is the whole file", MANUAL_FILE, "a\nb\nc", '1', "x", {"a\nb\nc\n" + ANY_KEY}},
        {"no NUL: item 2 is empty", MANUAL_FILE, "a\nb\nc", '2', "x", {"\n" + ANY_KEY}},
        {"no NUL: item 8 is empty", MANUAL_FILE, "a\nb\nc", '8', "x", {"\n" + ANY_KEY}},
        {"what follows the eighth NUL is never shown", MANUAL_FILE,
         std::string("1\0" "2\0" "3\0" "4\0" "5\0" "6\0" "7\0" "8\0" "9", 17), '8', "x", {"8\n" + ANY_KEY}},
        {"a lone CR is a glyph, CR CR LF one glyph and a line feed", MANUAL_FILE, "a\rb\r\r\nc\r", '1', "x",
         {"a\u266Ab\u266A\nc\u266A\n" + ANY_KEY}},
        {"binary bytes and ESC are shown as glyphs", MANUAL_FILE, "A\x1b" "c\x01\x07\x08\t\x7f\xff\x9b[2J", '1',
         "x", {"A\u2190c\u263A\u2022\u25D8\u25CB\u2302\u00A0\u00A2[2J\n" + ANY_KEY}},
        {"a huge section pages through to its end", MANUAL_FILE, numbered(1, 5000), '1',
         std::string(217, ' ') + "x", pagesOfNumbered(5000)},
        {"a section after a huge one is reached", MANUAL_FILE, huge, '2', "x", {"second\n" + ANY_KEY}},
        {"no manual file", MANUAL_NONE, "", '3', "", {}},
        {"a directory in the manual's place counts as missing", MANUAL_DIRECTORY, "", '1', "", {}},
    };
    // clang-format on
}

// The screens between "one moment please" and the next menu.
std::vector<std::string> sectionScreens(const std::string& out, char choice) {
    std::string intro = std::string("] : ") + choice + ONE_MOMENT;
    size_t at = out.find(intro);
    // An empty list cannot pass for a match, as each row with a manual file expects at least one
    // screen.
    if (at == std::string::npos) return {};
    std::string rest = out.substr(at + intro.size());
    size_t menu = rest.find(CLEAR + MENU_TITLE);
    // Cut off the menu that follows, or its clear would count as one more screen. If there is
    // none, npos keeps the whole rest.
    rest = rest.substr(0, menu);
    std::vector<std::string> screens;
    size_t from = rest.find(CLEAR);
    while (from != std::string::npos) {
        size_t to = rest.find(CLEAR, from + CLEAR.size());
        // npos as the length takes everything to the end. Otherwise the 4 bytes of the clear
        // itself are left out: clears at 0 and 30 give the 26 bytes from 4 on.
        screens.push_back(rest.substr(from + CLEAR.size(), to == std::string::npos ? to : to - from - CLEAR.size()));
        from = to;
    }
    return screens;
}

// Nothing reaches the terminal but glyphs, line ends and the console's own
// sequences.
void expectNoRawControls(const std::string& written) {
    std::string rest;
    for (size_t at = 0; at < written.size();) {
        // A length of zero means that no cursor sequence starts here. An escape byte belonging to
        // neither known sequence falls into rest and fails the check below.
        if (size_t length = cursorSequence(written, at)) {
            at += length;
        } else if (written.compare(at, CLEAR.size(), CLEAR) == 0) {
            at += CLEAR.size();
        } else {
            rest += written[at++];
        }
    }
    // Unsigned, because the glyphs are written as bytes above 127, which as signed chars would be
    // negative and fail the comparison with 32.
    for (unsigned char c : rest) {
        EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n') << "raw control byte " << int(c);
        EXPECT_NE(c, 127);
    }
}

TEST_F(InstructionsTest, PagerCases) {
    for (const PagerCase& row : pagerCases()) {
        SCOPED_TRACE(row.name);
        fakeReset();
        // The row before may have left a file or a directory under this name. Both calls are made,
        // and the one that does not fit simply fails.
        unlink("KEYHAUNT.MAN");
        rmdir("KEYHAUNT.MAN");
        if (row.kind == MANUAL_FILE) writeManual(row.manual);
        if (row.kind == MANUAL_DIRECTORY) {
            ASSERT_EQ(mkdir("KEYHAUNT.MAN", 0700), 0);
        }
        releaseBreaks();  // as the pause menu leaves it
        fakeClearWritten();
        // Idle polls let each key come after the menu's drain of type-ahead.
        fakeIdle(20);
        // The choice and the pager's keys go in without a gap, since the pager accepts keys typed
        // ahead. The E for the menu needs the idle polls below to come after its drain.
        fakeType(std::string(1, row.choice) + row.pagerKeys);
        fakeIdle(20);
        fakeType("E");

        instructionMenu();

        std::string written = fakeWritten();
        std::string out = withLf(written);
        // The guard was released before the call, so the menu must have turned it on itself, with
        // or without a manual.
        EXPECT_EQ(fakeBreaksGuarded(), 1);
        expectNoRawControls(written);
        if (row.kind == MANUAL_FILE) {
            EXPECT_EQ(sectionScreens(out, row.choice), row.screens);
            EXPECT_EQ(countOf(out, MENU_TITLE), 2);
            EXPECT_EQ(fakeUnread(), "");
        } else {
            std::string missing = std::string("] : ") + row.choice + "\nKEYHAUNT.MAN is not on this disk !\n";
            EXPECT_NE(out.find(missing), std::string::npos);
            EXPECT_EQ(out.size(), out.find(missing) + missing.size()) << "the menu is left";
            // The menu returned by itself after the message, so the E meant to leave it was never
            // read.
            EXPECT_EQ(fakeUnread(), "E");
            // pauseFor(10000): 125 ticks of about 54.9 ms.
            EXPECT_GE(fakeSleptMicros(), 124LL * 54925);
            // One tick of slack either way: the pause has to last between about 6.81 and 6.92
            // seconds.
            EXPECT_LE(fakeSleptMicros(), 126LL * 54925);
        }
    }
}

TEST_F(InstructionsTest, ShowManualSectionReportsWhetherTheFileOpened) {
    writeManual("only\n");
    fakeType("x");
    // The argument is the key's character, not the number 1.
    EXPECT_EQ(showManualSection('1'), 1);
    unlink("KEYHAUNT.MAN");
    fakeReset();
    EXPECT_EQ(showManualSection('1'), 0);
}

TEST_F(InstructionsTest, AReadErrorCountsAsTheEndOfTheFile) {
    writeManual("first\n");
    injectFileFault(FILE_READ, 1);
    fakeType("x");
    // The file did open, so the result is still 1; the failed read only makes the section empty.
    EXPECT_EQ(showManualSection('1'), 1);
    injectFileFault(FILE_READ, 0);
    std::string out = withLf(fakeWritten());
    EXPECT_EQ(out.substr(out.find(CLEAR) + CLEAR.size()), "\n" + ANY_KEY);
}

struct MenuCase {
    const char* name;
    std::string keys;    // | stands for a pause that outlasts the menu's drain
    std::string echoes;  // the keys echoed at the menu prompts, in order
};

TEST_F(InstructionsTest, MenuKeys) {
    const MenuCase cases[] = {
        {"lower-case e leaves", "e", "e"},
        {"upper-case E leaves", "E", "E"},
        {"A, 0 and space are ignored without echo", "A0 e", "e"},
        {"9 shows the notice and returns to the menu after any key", "9x|E", "9E"},
    };
    for (const MenuCase& row : cases) {
        SCOPED_TRACE(row.name);
        fakeReset();
        fakeClearWritten();
        fakeIdle(20);
        for (char key : row.keys) {
            if (key == '|') {
                fakeIdle(20);
            } else {
                fakeType(std::string(1, key));
            }
        }

        instructionMenu();

        std::string out = withLf(fakeWritten());
        std::string echoes;
        const std::string prompt = "[ select 1 to 9   or  E  to Exit ] : ";
        for (size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1)) {
            size_t after = at + prompt.size();
            // An escape right after the prompt starts a screen sequence, not an echo, so it is not
            // collected.
            if (after < out.size() && out.compare(after, 1, "\x1b") != 0) echoes += out[after];
        }
        EXPECT_EQ(echoes, row.echoes);
        // One menu drawing for each echoed key: in "A0 e" the three ignored keys must not draw it
        // again.
        EXPECT_EQ(countOf(out, MENU_TITLE), static_cast<int>(row.echoes.size()));
        EXPECT_EQ(fakeUnread(), "");
        EXPECT_EQ(fakeBreaksGuarded(), 1);
    }
}

// The manual that ships with the game: eight sections of ASCII text whose
// lines fit the screen, each opening with its menu title, each paging to its
// end.
TEST_F(InstructionsTest, ShippedManual) {
    const std::string shipped = std::string(KEYHAUNT_SOURCE_DIR) + "/KEYHAUNT.MAN";
    std::string bytes;
    int fd = open(shipped.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    close(fd);
    EXPECT_EQ(countOf(bytes, std::string(1, NUL)), 8);
    // With eight NULs in all and one as the last byte, each section is closed by its own NUL, the
    // eighth included.
    EXPECT_EQ(bytes.back(), NUL);
    size_t lineStart = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        EXPECT_TRUE((c >= 32 && c < 127) || c == '\n' || c == 0) << "byte " << int(c) << " at " << i;
        if (c == '\n' || c == 0) {
            // The line end is not counted, so a line may have at most 79 characters. A NUL also
            // ends a line, as a section's last line may lack a line feed.
            EXPECT_LT(i - lineStart, 80u) << bytes.substr(lineStart, i - lineStart);
            lineStart = i + 1;
        }
    }
    ASSERT_EQ(symlink(shipped.c_str(), "KEYHAUNT.MAN"), 0);
    const char* const titles[] = {"THE PHILOSOPHY OF KEYHAUNT",
                                  "TYPING POSTURE",
                                  "STEP BY STEP INSTRUCTIONS",
                                  "WHICH FINGER ( A KEYBOARD MAP )",
                                  "BOARD SELECTION",
                                  "SCORING",
                                  "PLAYER MOVEMENT",
                                  "GHOST MOVEMENT"};
    for (char key = '1'; key <= '8'; key++) {
        SCOPED_TRACE(key);
        fakeReset();
        // Enough for up to twenty page prompts. A space also answers the any-key prompt, so
        // shorter sections leave keys over, and unread keys are not checked here.
        fakeType(std::string(20, ' ') + "x");
        EXPECT_EQ(showManualSection(static_cast<unsigned char>(key)), 1);
        std::string out = withLf(fakeWritten());
        size_t first = out.find(CLEAR) + CLEAR.size();
        size_t title = out.find_first_not_of(' ', first);
        // Blanks before the title are skipped, so it may be centred. Key '3' picks titles[2].
        EXPECT_EQ(out.compare(title, strlen(titles[key - '1']), titles[key - '1']), 0) << out.substr(first, 80);
        EXPECT_NE(out.find(ANY_KEY), std::string::npos);
    }
    unlink("KEYHAUNT.MAN");
}

TEST_F(InstructionsTest, NoticeFitsTheScreenAndWaitsForAKey) {
    fakeType("\x01");
    showNotice();
    std::string out = withLf(fakeWritten());
    EXPECT_NE(out.find("MIT licence"), std::string::npos);
    EXPECT_NE(out.find("report"), std::string::npos);
    EXPECT_NE(out.find("[ Any Key to continue]\n"), std::string::npos);
    size_t start = 0;
    for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
        EXPECT_LT(end - start, 80u) << out.substr(start, end - start);
    }
    // The length check above counts from line feed to line feed; this one looks at the screen
    // itself, where column 79 is the last and must stay blank.
    for (int row = 0; row < 25; row++) {
        EXPECT_EQ(screenChar(row, 79), 32u) << "row " << row << " reaches the last column";
    }
    EXPECT_EQ(game.lastKey, 1);
}

}  // namespace
