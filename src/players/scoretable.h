// The score table of the player file "Names": every player in record order
// with the best score and the most ghosts on each standard board played, as
// plain lines of at most 80 columns for standard output, which may be a pipe
// or a file. Names show as glyphs, so that no byte of one reaches a terminal
// raw.
#pragma once

#include <cstdint>

#include "frame/cp437.h"
#include "records/playerrecord.h"

// The most players listed: record numbers are signed 16-bit, so the game
// never reads a record past this one.
constexpr int SCORE_TABLE_PLAYERS = INT16_MAX;
// The table's first line; each column of the lines below stands under its
// heading.
constexpr const char* SCORE_TABLE_HEADER = "    #  Player                          Board   Best score  Most ghosts\n";
// The widest line, in columns, line feed left out.
constexpr int SCORE_TABLE_WIDTH = 70;
// Bytes of one player's lines at most: a line for each board, the first with
// the name in glyphs of up to GLYPH_BYTES_MAX bytes, and the NUL that
// formatting leaves after them.
constexpr int SCORE_ROW_BYTES_MAX = BOARD_LETTERS * (SCORE_TABLE_WIDTH + 1) + NAME_SIZE * (GLYPH_BYTES_MAX - 1) + 1;

// What the table shows of one record.
struct ScoreRow {
    unsigned char name[NAME_SIZE];
    int nameLength;  // bytes before the name's NUL; all NAME_SIZE when it has none
    int32_t bestScore[BOARD_LETTERS];
    int16_t mostGhosts[BOARD_LETTERS];
};

// Lists the players of "Names" in the current directory on standard output,
// their names in UTF-8 glyphs when utf8, else in ASCII stand-ins. The lock
// is held only while the file's length is noted, and the file read up to
// that length, so that neither a long reading nor a reader that stops
// reading holds up a game. Records past the last number
// (SCORE_TABLE_PLAYERS), which the game never reads, are counted in a line
// after the table: "  (3 records past record 32767 left out: the game never
// reads them)".
// Returns the exit status: 0, or 1 after a message on standard error when
// the file is missing or cannot be read or the output cannot be written.
// Called by the program's score table run.
int listScores(bool utf8);
// The row of a record: its name as the game reads it (up to its NUL, or all
// 30 bytes) and its scores. Called by listScores.
void takeScoreRow(const PlayerRecord& record, ScoreRow& row);
// The lines of one player, number being its record number, into out, which
// holds SCORE_ROW_BYTES_MAX bytes (a NUL follows them); a line for each board played (a best score
// or a most ghosts not 0), or one with a dash when none was. Returns the
// count of bytes. Called by listScores.
int formatScoreRow(const ScoreRow& row, int number, bool utf8, char* out);
