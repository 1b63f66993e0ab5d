// The history of games: one text line a game in "Keyhaunt.log" beside
// "Names", appended whole or not at all under the player file's lock, and
// read back line by line, a line that cannot be read being passed over.
//
// A line is twelve fields separated by tabs and ended by a line feed:
//   keyhaunt-2  2026-12-22T10:15:03  name  boards  points  ghosts  keys  hits
//   misses  seconds  chars  vain
// The name has every byte outside 33..126, and %, written as %XX (hex);
// boards is the two board letters, each one of A..K and + or else %XX (a
// stored board may hold any byte), the second "-" for none; seconds has
// three decimals;
// chars lists each character found at least once as code:count:milliseconds
// (the code in decimal, the time summed over its finds), by code and
// separated by commas, or is "-" when none was found; vain lists each
// character typed in vain as code:count the same way, "-" for none. A line
// of the first format, keyhaunt-1, has the first eleven fields alone and is
// read too: its misses are counted but not by character.
#pragma once

#include <cstdint>

#include "records/playerrecord.h"

constexpr const char* HISTORY_FILE_NAME = "Keyhaunt.log";
constexpr int HISTORY_CODES = 256;       // the character codes a game's finds are counted by
constexpr int DATE_TIME_SIZE = 20;       // "2026-12-22T10:15:03" and its NUL
constexpr int HISTORY_LINE_SIZE = 8192;  // a longer line is passed over when read

// One game of the history.
struct HistoryEntry {
    char dateTime[DATE_TIME_SIZE];
    unsigned char name[NAME_SIZE];   // NUL-terminated, 1..29 bytes
    unsigned char letter1, letter2;  // the board letters, 0 for none
    int32_t points, ghosts;
    int32_t keys, hits, misses;  // keys = hits + misses + keys on the player's own cell
    int64_t millisPlayed;
    int32_t finds[HISTORY_CODES];       // hits by character
    int64_t findMillis[HISTORY_CODES];  // their time to find, summed
    bool vainKept;                      // the misses are kept by character (keyhaunt-2), not only counted
    int32_t vain[HISTORY_CODES];        // misses by character, all 0 unless vainKept
};

// The entry's line with its line feed into line, in the first format when
// its misses are not kept by character; its length, or -1 when it does not
// fit. Called by appendHistory.
int formatHistoryLine(const HistoryEntry& entry, char* line, int capacity);
// Appends the entry's line to the history, whole or not at all: a write that
// goes in only in part is cut back off. A file whose last line was cut short
// gets a line feed first. True when it went in. Called by the typing report
// and, before a failure of the score update ends the program, by the
// results; a failure is told there and never ends the game.
bool appendHistory(const HistoryEntry& entry);

// Reads a history line (without its line feed) into entry; false when it
// is no well-formed line. Called by readHistoryEntry.
bool parseHistoryLine(const char* line, int length, HistoryEntry& entry);

// A history open for reading, line by line in a fixed buffer.
struct HistoryReader {
    int fd;
    long long left;  // bytes still to be read of the length the file had when opened
    char buffer[HISTORY_LINE_SIZE];
    int count;                     // bytes in buffer
    char line[HISTORY_LINE_SIZE];  // the line handed to the parser
    bool skipping;                 // inside a line too long for the buffer, passed over to its end
    bool ended;                    // the file has no more bytes (or could not be read on)
    bool failed;                   // a read failed: what was read is not all there is
};

// Opens the history and notes its length under the player file's lock,
// which is let go before it returns: the reading goes up to that length,
// so that a long one holds up no game. False when there is none to read.
// Called by the stats.
bool openHistory(HistoryReader& reader);
// The next well-formed entry; false at the end. A line without its line
// feed at the end of what is read is a cut-short append and passed over too.
bool readHistoryEntry(HistoryReader& reader, HistoryEntry& entry);
// Closes the history.
void closeHistory(HistoryReader& reader);
