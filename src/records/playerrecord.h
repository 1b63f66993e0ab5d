// One record of the player file "Names" as the program holds it, and its
// sizes; the codec that moves it to and from the file's packed layout is
// the player file's (records/playerfile.h).
#pragma once

#include <cstdint>
#include <cstring>

constexpr int NAME_SIZE = 30;  // the name buffer and the record's name field
constexpr int NAME_LONGEST = 29;
constexpr int BOARD_LETTERS = 11;  // standard boards A..K
// The stored board: the interior of a board inside its border, 78 columns
// of 21 rows, column by column.
constexpr int SAVED_BOARD_COLS = 78;
constexpr int SAVED_BOARD_ROWS = 21;
constexpr int SAVED_BOARD_SIZE = SAVED_BOARD_COLS * SAVED_BOARD_ROWS;

// One record of the player file. The file never sees this struct:
// encodeRecord and decodeRecord (playerfile.h) move it field by field to
// and from the packed little-endian layout, whatever padding the compiler
// chooses.
struct PlayerRecord {
    int16_t recordNo;                            // offset 0
    unsigned char name[NAME_SIZE];               // offset 2, NUL-terminated
    int32_t bestScore[BOARD_LETTERS];            // offset 32
    int16_t mostGhosts[BOARD_LETTERS];           // offset 76
    int16_t boardSaved;                          // offset 98
    unsigned char savedLetter1;                  // offset 100
    unsigned char savedLetter2;                  // offset 101
    unsigned char savedBoard[SAVED_BOARD_SIZE];  // offset 102, column by column
};

// A new record of number n for the name: its 30 bytes as they are (the
// name, its NUL and whatever follows), every score 0, no stored board.
inline void newRecord(const unsigned char* name, int16_t n, PlayerRecord& record) {
    std::memset(&record, 0, sizeof record);
    record.recordNo = n;
    std::memcpy(record.name, name, NAME_SIZE);
}
