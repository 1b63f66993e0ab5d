// The keyboard's bytes as the PC's key codes: the decoder that turns what a
// terminal sends into the codes the game reads. The console feeds the
// decoder as it reads; the tests and fuzzers feed it bytes of their own. It
// asks the machine nothing: the terminal's erase character comes with the
// bytes.
#pragma once

#include <cstdint>

// How long the bytes of a sequence cut short wait for the rest.
constexpr long long ESCAPE_WAIT_MICROS = 25000;

// The keys decoded and not yet taken, a ring. It stands here, and
// nextDecodedKey with it, so that a poll that finds no key costs no call:
// play's catch points poll between every two pieces of its work.
constexpr int DECODED_KEYS_SIZE = 8192;  // every key of one large read handed to decodeInput
struct DecodedKeys {
    unsigned char keys[DECODED_KEYS_SIZE];
    int head;   // the first key in the ring
    int count;  // keys in it
};
extern DecodedKeys decodedKeys;

// Forgets every key and sequence still pending. Called by consoleOpen.
void resetKeys();
// The next decoded key (0..255) or -1 when none is pending. Called by the
// console's polls and waits.
inline int nextDecodedKey() {
    if (decodedKeys.count == 0) return -1;
    unsigned char key = decodedKeys.keys[decodedKeys.head];
    decodedKeys.head = (decodedKeys.head + 1) % DECODED_KEYS_SIZE;
    decodedKeys.count--;
    return key;
}
// The platformMicros at which the sequence now incomplete is given up, or -1
// when none is. Called by the console, whose wait on the keyboard ends then.
long long pendingExpiry();
// Appends the keys found in bytes to the pending keys; a sequence cut short
// at the end stays pending until more bytes come or the escape wait has
// passed. eraseChar is the code the terminal's erase key sends, read as 8,
// Backspace, as 8 itself is. Called by the console after each keyboard read.
void decodeInput(const unsigned char* bytes, int count, long long nowMicros, unsigned char eraseChar);
// Moves the keys of a sequence left incomplete since before nowMicros -
// ESCAPE_WAIT_MICROS to the pending keys (a lone Escape becomes 27). Called
// by the console after each keyboard read.
void expireInput(long long nowMicros);
