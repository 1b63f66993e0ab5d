// Text for the unit tests: the console's output with line feeds for CR LF
// and no cursor or scroll-region sequences, the scripted screen with its
// trailing blanks cut, and counts of a part in a text.
#pragma once

#include <cctype>
#include <string>

#include "fakeconsole.h"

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

// The screen's rows with trailing blanks cut, one line each.
inline std::string trimmedScreen() {
    std::string text;
    for (int row = 0; row < 25; row++) {
        std::string line = screenRow(row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

// How often part stands in text, overlaps included.
inline int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
