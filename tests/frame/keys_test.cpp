// The key decoder on bytes already read: one table of cases by key family.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/keys.h"

namespace {

constexpr long long START = 5000000;
constexpr long long READ_GAP = 100;  // between two reads of one keystroke
constexpr long long AFTER_WAIT = 2 * ESCAPE_WAIT_MICROS;
constexpr int SCAN = 0;               // the leading 0 of a cursor or function key
constexpr unsigned char ERASE = 127;  // the erase character of most terminals, as the scripted one has it

// One read of the keyboard, or a stretch of time in which nothing came.
struct Input {
    Input(const char* typed) : bytes(typed) {}
    Input(std::string typed) : bytes(std::move(typed)) {}
    std::string bytes;
    long long waitMicros = 0;
};

Input wait(long long micros) {
    Input input("");
    input.waitMicros = micros;
    return input;
}

struct Case {
    const char* family;
    std::vector<Input> inputs;  // reads READ_GAP apart; a wait stands between two reads in place of the gap
    std::vector<int> keys;
};

// Each read and each wait is followed by the expiry, as the console does
// after every wait on the keyboard.
std::vector<int> decode(const Case& c) {
    long long now = START;
    bool afterRead = false;
    std::vector<int> keys;
    for (const Input& input : c.inputs) {
        if (input.waitMicros > 0) {
            now += input.waitMicros;
        } else {
            if (afterRead) now += READ_GAP;
            decodeInput(reinterpret_cast<const unsigned char*>(input.bytes.data()),
                        static_cast<int>(input.bytes.size()), now, ERASE);
        }
        afterRead = input.waitMicros == 0;
        expireInput(now);
        for (int key; (key = nextDecodedKey()) >= 0;) keys.push_back(key);
    }
    return keys;
}

std::string bytes(const char* text, int count) { return std::string(text, count); }

const std::vector<Case> CASES = {
    {"control", {"\x01\x02\x03\x1a"}, {1, 2, 3, 26}},
    {"control", {"\t\n\x1c\x1f"}, {9, 10, 28, 31}},
    {"control NUL", {bytes("a\0b", 3)}, {'a', 'b'}},
    {"printable", {"aZ~ 5"}, {'a', 'Z', '~', ' ', '5'}},
    {"Enter", {"\r"}, {13}},
    {"erase", {"\x7f\x08"}, {8, 8}},

    {"arrows CSI", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, {SCAN, 72, SCAN, 80, SCAN, 75, SCAN, 77}},
    {"arrows SS3", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, {SCAN, 72, SCAN, 80, SCAN, 75, SCAN, 77}},
    {"Home", {"\x1b[H\x1b[1~\x1b[7~\x1bOH"}, {SCAN, 71, SCAN, 71, SCAN, 71, SCAN, 71}},
    {"End", {"\x1b[F\x1b[4~\x1b[8~\x1bOF"}, {SCAN, 79, SCAN, 79, SCAN, 79, SCAN, 79}},
    {"Insert Delete", {"\x1b[2~\x1b[3~"}, {SCAN, 82, SCAN, 83}},
    {"Page", {"\x1b[5~\x1b[6~"}, {SCAN, 73, SCAN, 81}},
    {"F1-F4 SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {SCAN, 59, SCAN, 60, SCAN, 61, SCAN, 62}},
    {"F1-F5 CSI", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {SCAN, 59, SCAN, 60, SCAN, 61, SCAN, 62, SCAN, 63}},
    {"F6-F10", {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, {SCAN, 64, SCAN, 65, SCAN, 66, SCAN, 67, SCAN, 68}},
    {"F1-F5 Linux console",
     {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {SCAN, 59, SCAN, 60, SCAN, 61, SCAN, 62, SCAN, 63}},
    {"F11 F12", {"\x1b[23~\x1b[24~"}, {SCAN, 133, SCAN, 134}},
    {"st Insert Delete", {"\x1b[4h\x1b[P"}, {SCAN, 82, SCAN, 83}},
    {"End and st Insert begin alike", {"\x1b[4~\x1b[4h"}, {SCAN, 79, SCAN, 82}},

    {"keypad digits",
     {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy"},
     {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    {"keypad point, comma, Enter", {"\x1bOn\x1bOl\x1bOM"}, {'.', ',', 13}},
    {"keypad operators", {"\x1bOk\x1bOm\x1bOj\x1bOo\x1bOX"}, {'+', '-', '*', '/', '='}},
    {"keypad Tab and space", {"\x1bOI\x1bO "}, {9, ' '}},
    {"keypad beside cursor and function keys", {"\x1bOA\x1bOq\x1bOP\x1bOM"}, {SCAN, 72, '1', SCAN, 59, 13}},

    {"lone Escape before the wait", {"\x1b", wait(ESCAPE_WAIT_MICROS - 1)}, {}},
    {"lone Escape after the wait", {"\x1b", wait(ESCAPE_WAIT_MICROS)}, {27}},
    {"Escape, then a key after the wait", {"\x1b", wait(AFTER_WAIT), "x"}, {27, 'x'}},
    {"Escape, then a key just after the wait", {"\x1b", wait(ESCAPE_WAIT_MICROS), "x"}, {27, 'x'}},
    {"Escape, then a key within the wait: an Alt-key", {"\x1b", wait(ESCAPE_WAIT_MICROS - 1), "x"}, {}},
    {"Escape, then a sequence after the wait", {"\x1b", wait(AFTER_WAIT), "\x1b[A"}, {27, SCAN, 72}},
    {"Escape Escape", {"\x1b\x1b", wait(AFTER_WAIT)}, {27, 27}},
    {"Escape before a sequence", {"\x1b\x1b[A"}, {27, SCAN, 72}},

    {"split after ESC", {"\x1b", "[A"}, {SCAN, 72}},
    {"split after ESC, the rest within the wait", {"\x1b", wait(ESCAPE_WAIT_MICROS - 1), "[A"}, {SCAN, 72}},
    {"split inside CSI", {"\x1b[", "1", "5~"}, {SCAN, 63}},
    {"split SS3", {"\x1bO", "P"}, {SCAN, 59}},
    {"split Linux console", {"\x1b[[", "E"}, {SCAN, 63}},
    {"split UTF-8", {"\xe2\x96", "\x91"}, {176}},
    {"split modified key", {"\x1b[1;", "5A", "q"}, {'q'}},
    {"split keypad key", {"\x1bO", "p"}, {'0'}},
    {"split F12", {"\x1b[2", "4", "~"}, {SCAN, 134}},
    {"split st Insert", {"\x1b[4", "h"}, {SCAN, 82}},

    {"modified arrow swallowed", {"\x1b[1;5A\x1b[1;2D"}, {}},
    {"unknown CSI swallowed", {"\x1b[200~\x1b[?1;2c\x1b[I\x1b[99~"}, {}},
    {"CSI with intermediate", {"\x1b[2 qx"}, {'x'}},
    {"unknown SS3 swallowed", {"\x1bOZ\x1bO5P"}, {}},
    {"modified keypad and F11 swallowed", {"\x1bO2p\x1b[23;2~\x1b[24;5~"}, {}},
    {"over-long CSI swallowed", {"\x1b[" + std::string(60, '1') + "Az"}, {'z'}},
    {"CSI broken by a control byte", {"\x1b[1\r"}, {13}},
    {"CSI cut short", {"\x1b[1", wait(AFTER_WAIT)}, {}},
    {"SS3 cut short", {"\x1bO", wait(AFTER_WAIT)}, {}},
    {"a final byte typed into an unfinished CSI", {"\x1b[12", "x"}, {}},

    {"bytes after a sequence", {"\x1b[Axy"}, {SCAN, 72, 'x', 'y'}},
    {"bytes after a swallowed sequence", {"\x1b[1;5Ak\r"}, {'k', 13}},

    {"Alt-key swallowed", {"\x1bx", wait(AFTER_WAIT)}, {}},
    {"Alt-key then a key", {"\x1bxy"}, {'y'}},
    {"Alt-Enter", {"\x1b\r"}, {}},
    {"Alt and a UTF-8 character", {"\x1b\xc3\xa9z"}, {'z'}},

    {"UTF-8 in code page 437", {"\xe2\x96\x91\xc3\xa9\xc2\xa0\xce\xb1"}, {176, 130, 255, 224}},
    {"UTF-8 face and arrow", {"\xe2\x98\xbb\xe2\x86\x90"}, {2, 27}},
    {"UTF-8 outside code page 437",
     {"\xe2\x82\xac\xf0\x9f\x98\x80\xc5\x81"
      "a"},
     {'a'}},
    {"invalid UTF-8: stray bytes",
     {"\xff\x80\xbf"
      "a"},
     {'a'}},
    {"invalid UTF-8: lead without follower",
     {"\xc3"
      "a"},
     {'a'}},
    {"invalid UTF-8: overlong",
     {"\xc0\xaf\xe0\x80\xaf"
      "b"},
     {'b'}},
    {"invalid UTF-8: surrogate",
     {"\xed\xa0\x80"
      "c"},
     {'c'}},
    {"UTF-8 cut short", {"\xe2\x96", wait(AFTER_WAIT)}, {}},
};

TEST(KeyDecoder, Cases) {
    for (const Case& c : CASES) {
        fakeReset();
        EXPECT_EQ(decode(c), c.keys) << c.family;
    }
}

TEST(KeyDecoder, APendingSequenceWaitsFromItsFirstByte) {
    fakeReset();
    const unsigned char esc = 0x1b;
    decodeInput(&esc, 1, START, ERASE);
    expireInput(START + ESCAPE_WAIT_MICROS / 2);
    EXPECT_EQ(nextDecodedKey(), -1);
    decodeInput(nullptr, 0, START + ESCAPE_WAIT_MICROS / 2, ERASE);
    expireInput(START + ESCAPE_WAIT_MICROS);
    EXPECT_EQ(nextDecodedKey(), 27);
    EXPECT_EQ(nextDecodedKey(), -1);
}

TEST(KeyDecoder, ManyKeysInOneReadAreAllKept) {
    fakeReset();
    std::string typed;
    for (int i = 0; i < 1000; i++) typed += "\x1b[A";
    decodeInput(reinterpret_cast<const unsigned char*>(typed.data()), static_cast<int>(typed.size()), START, ERASE);
    int count = 0;
    while (nextDecodedKey() >= 0) count++;
    EXPECT_EQ(count, 2000);
}

// The erase character is the terminal's, as it is given: a terminal whose
// erase key sends Ctrl-H leaves 127 a key of its own, and any other code
// given is read as Backspace.
TEST(KeyDecoder, TheEraseCharacterIsTheOneGiven) {
    struct {
        unsigned char erase;
        const char* typed;
        std::vector<int> keys;
    } const cases[] = {
        {127,
         "\x7f\x08"
         "a",
         {8, 8, 'a'}},
        {8,
         "\x7f\x08"
         "a",
         {127, 8, 'a'}},
        {21, "\x15\x7f", {8, 127}},
    };
    for (const auto& c : cases) {
        fakeReset();
        decodeInput(reinterpret_cast<const unsigned char*>(c.typed), static_cast<int>(std::string(c.typed).size()),
                    START, c.erase);
        std::vector<int> keys;
        for (int key; (key = nextDecodedKey()) >= 0;) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << "erase " << static_cast<int>(c.erase);
    }
}

TEST(KeyDecoder, ConsoleOpenForgetsPendingInput) {
    fakeReset();
    const unsigned char bytes[] = {'a', 0x1b, '['};
    decodeInput(bytes, 3, START, ERASE);
    consoleOpen();
    const unsigned char next = 'A';
    decodeInput(&next, 1, START + 10, ERASE);
    EXPECT_EQ(nextDecodedKey(), 'A');
    EXPECT_EQ(nextDecodedKey(), -1);
}

}  // namespace
