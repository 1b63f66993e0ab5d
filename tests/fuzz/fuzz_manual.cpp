// Fuzzes the manual reader with arbitrary manual files: every section must
// page to its end, and nothing but the console's own sequences may reach the
// terminal, so that no manual file can drive it.
#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fakeconsole.h"
#include "instructions/instructions.h"
#include "scratch.h"

namespace {

// The escape sequences the console itself sends.
bool ownSequence(const std::string& out, size_t at, size_t* length) {
    static const char* const FIXED[] = {"\x1b[2J", "\x1b[H", "\x1b[0m", "\x1b[5;7m", "\x1b[r"};
    for (const char* s : FIXED) {
        size_t n = strlen(s);
        if (out.compare(at, n, s) == 0) {
            *length = n;
            return true;
        }
    }
    // Cursor position and scroll region: ESC [ digits ; digits (H or r).
    size_t i = at + 1;
    if (i >= out.size() || out[i] != '[') return false;
    i++;
    size_t digits = i;
    while (i < out.size() && (isdigit(static_cast<unsigned char>(out[i])) || out[i] == ';')) i++;
    if (i == digits || i >= out.size() || (out[i] != 'H' && out[i] != 'r')) return false;
    *length = i + 1 - at;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        std::string dir = scratch::makeDir("keyhaunt-fuzz-manual");
        if (dir.empty() || chdir(dir.c_str()) != 0) abort();
        ready = true;
    }
    if (size < 1) return 0;
    int fd = open("KEYHAUNT.MAN", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) abort();
    close(fd);

    fakeReset();
    fakeClearWritten();
    // Space through every page, then any key back to the menu.
    fakeType(std::string(size / 20 + 4, ' '));
    try {
        showManualSection(static_cast<unsigned char>('1' + data[0] % 8));
    } catch (const ScriptEnded&) {
        abort();  // the section did not come to its end
    }
    std::string out = fakeWritten();
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            size_t length = 0;
            if (!ownSequence(out, i, &length)) abort();
            i += length - 1;
        } else if ((c < 32 && c != '\r' && c != '\n') || c == 127) {
            abort();
        }
    }
    return 0;
}
