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
// The reading asks for this much of the file at a time, so that a long
// history is read at the pace of the disk.
constexpr int HISTORY_BLOCK_SIZE = 131072;
constexpr int HISTORY_READ_AHEAD = 128;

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
    // The codes of a line read whose finds and whose misses are not 0, by
    // rising code: what a reader of many games goes through in place of
    // all the codes. Set by the reading alone; the writing goes by the
    // counts.
    int foundCount, vainCount;
    unsigned char foundCodes[HISTORY_CODES];
    unsigned char vainCodes[HISTORY_CODES];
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
// is no well-formed line. The way readHistoryEntry reads each line, with
// the whole entry cleared first.
bool parseHistoryLine(const char* line, int length, HistoryEntry& entry);

// A history open for reading, a block at a time into a fixed buffer, each
// line read where it lies.
struct HistoryReader {
    int fd;
    long long left;  // bytes still to be read of the length the file had when opened
    // A block, after what is left of the last one (a line begun there and
    // shorter than HISTORY_LINE_SIZE), and room after it for the reading of
    // a line's last bytes eight at a time.
    char buffer[HISTORY_LINE_SIZE + HISTORY_BLOCK_SIZE + HISTORY_READ_AHEAD];
    int start, count;   // the bytes not yet taken, from start up to count
    bool skipping;      // inside a line too long, passed over to its end
    bool ended;         // the file has no more bytes (or could not be read on)
    bool entryCleared;  // the entry has been cleared whole, by the first line read
    bool failed;        // a read failed: what was read is not all there is
};

// Opens the history and notes its length under the player file's lock,
// which is let go before it returns: the reading goes up to that length,
// so that a long one holds up no game. False when there is none to read.
// Called by the stats.
bool openHistory(HistoryReader& reader);
// The next well-formed entry; false at the end. A line without its line
// feed at the end of what is read is a cut-short append and passed over too.
// Each reading of one opening goes into the same entry, whose counts are
// cleared where the line before set them, not whole.
bool readHistoryEntry(HistoryReader& reader, HistoryEntry& entry);
// Closes the history.
void closeHistory(HistoryReader& reader);
