// Fuzzes the key decoder. The input picks a stream of whole keystrokes
// (plain bytes, known cursor and function keys, unknown escape sequences,
// UTF-8 characters) and the points where the stream is cut into reads; the
// keys decoded must be exactly the keys the stream stands for, whatever the
// cuts: no byte of a sequence may leak out as a key of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/keys.h"

namespace {

struct Token {
    const char* bytes;
    int keys[2];  // the keys it decodes to; -1 for none
};

// Each token is what a terminal sends for one keystroke. Printable bytes are
// added on top of the table.
// clang-format off
const Token TOKENS[] = {
    {"\x1b[A", {0, 72}}, {"\x1bOA", {0, 72}}, {"\x1b[B", {0, 80}}, {"\x1b[D", {0, 75}},
    {"\x1b[C", {0, 77}}, {"\x1b[H", {0, 71}}, {"\x1b[1~", {0, 71}}, {"\x1b[F", {0, 79}},
    {"\x1b[4~", {0, 79}}, {"\x1b[5~", {0, 73}}, {"\x1b[6~", {0, 81}}, {"\x1b[2~", {0, 82}},
    {"\x1b[3~", {0, 83}}, {"\x1bOP", {0, 59}}, {"\x1bOS", {0, 62}}, {"\x1b[15~", {0, 63}},
    {"\x1b[21~", {0, 68}}, {"\x1b[[A", {0, 59}}, {"\x1b[23~", {0, 133}}, {"\x1b[24~", {0, 134}},
    {"\x1b[4h", {0, 82}}, {"\x1b[P", {0, 83}},
    {"\x1bOp", {'0', -1}}, {"\x1bOy", {'9', -1}}, {"\x1bOn", {'.', -1}}, {"\x1bOM", {13, -1}},
    {"\x1bOk", {'+', -1}}, {"\x1bOX", {'=', -1}}, {"\x1bO2p", {-1, -1}},
    {"\x1b[1;5A", {-1, -1}}, {"\x1b[200~", {-1, -1}}, {"\x1b[?1;2c", {-1, -1}},
    {"\x1b[I", {-1, -1}}, {"\x1bOZ", {-1, -1}}, {"\x1bx", {-1, -1}},
    {"\xe2\x96\x91", {176, -1}}, {"\xe2\x98\xbb", {2, -1}}, {"\xc3\xa9", {130, -1}},
    {"\xe2\x82\xac", {-1, -1}}, {"\xf0\x9f\x98\x80", {-1, -1}},
    {"\r", {13, -1}}, {"\x7f", {8, -1}}, {"\x08", {8, -1}}, {"\t", {9, -1}}, {"\x01", {1, -1}},
};
// clang-format on
constexpr int TOKEN_COUNT = sizeof(TOKENS) / sizeof(TOKENS[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        fakeReset();
        opened = true;
    }
    consoleOpen();
    unsigned char stream[4096];
    int cuts[4096];
    int expected[8192];
    int streamLength = 0, cutCount = 0, expectedCount = 0, lastCut = 0;
    for (size_t i = 0; i + 1 < size && streamLength < 4000; i += 2) {
        int pick = data[i];
        // A read ends here when the input says so, and at least every 24
        // bytes, as the console reads no more than that at a time.
        if ((data[i + 1] & 1) || streamLength - lastCut >= 24) {
            cuts[cutCount++] = streamLength;
            lastCut = streamLength;
        }
        if (pick < 128 && pick >= 32 && pick != 127) {
            stream[streamLength++] = static_cast<unsigned char>(pick);
            expected[expectedCount++] = pick;
            continue;
        }
        const Token& token = TOKENS[pick % TOKEN_COUNT];
        int length = static_cast<int>(strlen(token.bytes));
        memcpy(stream + streamLength, token.bytes, length);
        streamLength += length;
        for (int k : token.keys)
            if (k >= 0) expected[expectedCount++] = k;
    }
    cuts[cutCount++] = streamLength;

    // Reads come close together, as they do while someone types a sequence;
    // a long gap only after the end lets a pending sequence expire.
    int got[8192];
    int gotCount = 0;
    long long now = 1000000;
    int start = 0;
    for (int c = 0; c < cutCount; c++) {
        int end = cuts[c];
        if (end < start) continue;
        decodeInput(stream + start, end - start, now, 127);  // the erase character of most terminals
        for (int key; (key = nextDecodedKey()) >= 0;) got[gotCount++] = key;
        start = end;
        now += 100;
    }
    expireInput(now + 10 * ESCAPE_WAIT_MICROS);
    for (int key; (key = nextDecodedKey()) >= 0;) got[gotCount++] = key;

    if (gotCount != expectedCount || memcmp(got, expected, sizeof(int) * gotCount) != 0) {
        fprintf(stderr, "decoded %d keys, expected %d\n", gotCount, expectedCount);
        abort();
    }
    return 0;
}
