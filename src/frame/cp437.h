// Code page 437, the PC's character set: the glyph that each code shows as,
// in UTF-8 or as an ASCII stand-in, for the console's output and the reports
// written without the terminal, and the code of a typed Unicode character,
// for the key decoder.
#pragma once

#include <cstdint>

// Unicode code point of each code page 437 glyph (code 0 shows blank), and a
// readable ASCII stand-in of each, for terminals without UTF-8. Used by the
// console's output.
extern const uint16_t GLYPH_CODE_POINTS[256];
extern const char GLYPH_STAND_INS[256];
// Bytes of one glyph as written: its UTF-8 form, or its stand-in.
constexpr int GLYPH_BYTES_MAX = 3;
// Puts the bytes that show code as its glyph at out (room for
// GLYPH_BYTES_MAX) and returns their count. Called by the console's output
// and the reports written without the terminal.
int glyphBytes(unsigned char code, bool utf8, char* out);
// The code page 437 code of a Unicode code point, or 0 when the code page
// lacks it. Called by the key decoder and the reading of names given on
// the command line.
unsigned char cp437Code(unsigned codePoint);
