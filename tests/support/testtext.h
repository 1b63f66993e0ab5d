// The console's output as plain text for the unit tests: line feeds for
// CR LF, the cursor and scroll-region sequences left out.
#pragma once

#include <cctype>
#include <string>

// The console's cursor and scroll-region sequences (ESC [ digits ; digits H
// or r), found at at; returns their length, or 0.
inline size_t cursorSequence(const std::string& written, size_t at) {
    if (written.compare(at, 2, "\x1b[") != 0) return 0;
    size_t i = at + 2;
    while (i < written.size() && (isdigit(static_cast<unsigned char>(written[i])) || written[i] == ';')) i++;
    if (i < written.size() && (written[i] == 'H' || written[i] == 'r')) return i + 1 - at;
    return 0;
}

// What was written, with line feeds for CR LF and without the cursor and
// scroll-region sequences; every other sequence, the clear included, stays.
inline std::string withLf(const std::string& written) {
    std::string text;
    for (size_t i = 0; i < written.size(); i++) {
        if (size_t length = cursorSequence(written, i)) {
            i += length - 1;
        } else if (written[i] != '\r' || i + 1 >= written.size() || written[i + 1] != '\n') {
            text += written[i];
        }
    }
    return text;
}
