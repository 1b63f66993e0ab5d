// The keyboard's bytes as the PC's key codes, and code page 437: the decoder
// that turns what a terminal sends into the codes the game reads, and the
// glyph that each code shows as. The console feeds the decoder as it reads;
// the tests and fuzzers feed it bytes of their own.
#pragma once

#include <cstdint>

// Unicode code point of each code page 437 glyph (code 0 shows blank), and a
// readable ASCII stand-in of each, for terminals without UTF-8. Used by the
// console's output.
extern const uint16_t GLYPH_CODE_POINTS[256];
extern const char GLYPH_STAND_INS[256];

// How long the bytes of a sequence cut short wait for the rest.
constexpr long long ESCAPE_WAIT_MICROS = 25000;

// Forgets every key and sequence still pending. Called by consoleOpen.
void resetKeys();
// The next decoded key (0..255) or -1 when none is pending. Called by pollKey.
int nextDecodedKey();
// The platformMicros at which the sequence now incomplete is given up, or -1
// when none is. Called by the console, whose wait on the keyboard ends then.
long long pendingExpiry();
// Appends the keys found in bytes to the pending keys; a sequence cut short
// at the end stays pending until more bytes come or the escape wait has
// passed. Called by the console after each keyboard read.
void decodeInput(const unsigned char* bytes, int count, long long nowMicros);
// Moves the keys of a sequence left incomplete since before nowMicros -
// ESCAPE_WAIT_MICROS to the pending keys (a lone Escape becomes 27). Called
// by the console after each keyboard read.
void expireInput(long long nowMicros);
