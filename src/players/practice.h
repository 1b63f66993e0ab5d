// keyhaunt --practice NAME: a board of the player's weak keys, drawn from
// their history of games and stored as their stored board in "Names",
// exactly as a board saved in the game is stored, so that the next sign-in
// offers it.
#pragma once

#include <cstdint>

// The player's games the weak keys are looked for in: the last ones.
constexpr int PRACTICE_GAMES = 20;
// Fewer games than this say too little of a player's keys.
constexpr int PRACTICE_GAMES_NEEDED = 3;
// A key counts once it was found, or typed in vain, this often.
constexpr int PRACTICE_COUNTS_NEEDED = 3;
constexpr int SLOWEST_CHOSEN = 6;
constexpr int MISSED_CHOSEN = 3;
// The practice set: more than the nine a board needs, so that a weak key
// can take more of the board than another key within the 3 x 3 rule, and
// more than a window holds (12), so that no wall stands inside.
constexpr int PRACTICE_SET_SIZE = 13;
// How many times a weak key is listed in the set the board is drawn from.
constexpr int PRACTICE_WEIGHT = 4;

// The keys chosen and why: the slowest to find (slower than the player's
// mean), the most often typed in vain, and the padding, each in its order;
// and the standard set the player played most, whose letter the board
// takes.
struct PracticeKeys {
    unsigned char slowest[SLOWEST_CHOSEN];
    int slowestCount;
    unsigned char missed[MISSED_CHOSEN];
    int missedCount;
    unsigned char padding[PRACTICE_SET_SIZE];
    int paddingCount;
    unsigned char letter;
    int games;  // the player's games in the history
};

enum PracticeChoice {
    PRACTICE_CHOSEN,
    PRACTICE_NO_HISTORY,     // the history could not be opened, or read to its end
    PRACTICE_NO_GAMES,       // it holds no game of that name
    PRACTICE_TOO_FEW_GAMES,  // fewer than PRACTICE_GAMES_NEEDED
    PRACTICE_NO_WEAK_KEYS,   // no key slow or missed often enough to count
};

// Chooses the keys of the player of that name (NUL-terminated, compared
// byte for byte) from the history of the current directory, over their
// last PRACTICE_GAMES games: up to SLOWEST_CHOSEN keys found at least
// PRACTICE_COUNTS_NEEDED times whose mean time to find is above the mean
// of all finds, slowest first; up to MISSED_CHOSEN others typed in vain at
// least as often, most often first (ties: the one found or typed in vain in
// a later game, then the lower code); then the home keys and the other
// keys of the standard sets in their order, up to PRACTICE_SET_SIZE. The
// letter is the standard set played in most of those games (ties: the one
// played last), A when none was. Called by practiceBoard and the tests.
PracticeChoice choosePracticeKeys(const char* name, PracticeKeys& keys);
// The set the board is drawn from, in game.charset: each weak key listed
// PRACTICE_WEIGHT times, then the padding once each. Called by
// practiceBoard and the tests.
void usePracticeSet(const PracticeKeys& keys);
// The work of --practice NAME [--yes]: chooses the keys, makes the board
// from the seed as makeBoard would (the first board after start-up), and
// stores it in the player's record under the player file's lock. A stored
// board is replaced only when yes is given or the player answers y at the
// terminal; the board the player was asked about is the one replaced.
// Writes what it chose on standard output; every failure (no history, too
// few games, an unknown name, a failure of the player file with the game's
// lines) in a line or the game's lines on standard error. Returns the exit
// status: 0 when stored, 1 otherwise. Called through the options, with a
// seed from the clock.
int practiceBoard(const char* name, bool yes, uint16_t seed);
