// The records of the player file "Names" as bytes: 1740 a record, numbers
// little-endian, the stored board column by column. Built and read here by
// their offsets alone, apart from the game's own codec, so that a test that
// compares the two is a real check and the end-to-end tests need no game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace layout {

constexpr size_t RECORD = 1740;
constexpr size_t RECORD_NO = 0;     // int16
constexpr size_t NAME = 2;          // 30 bytes
constexpr size_t BEST_SCORE = 32;   // 11 x int32
constexpr size_t MOST_GHOSTS = 76;  // 11 x int16
constexpr size_t BOARD_SAVED = 98;  // int16
constexpr size_t LETTER1 = 100;
constexpr size_t LETTER2 = 101;
constexpr size_t BOARD = 102;  // 78 columns of 21 rows
constexpr size_t NAME_BYTES = 30;
constexpr int LETTERS = 11;
constexpr int BOARD_ROWS = 21;
constexpr int BOARD_COLS = 78;
constexpr size_t BOARD_BYTES = BOARD_ROWS * BOARD_COLS;
static_assert(BOARD + BOARD_BYTES == RECORD);

// Where the cell of the screen's row and column (1..21, 1..78) lies in the
// stored board.
constexpr size_t boardCell(int row, int col) { return static_cast<size_t>((col - 1) * BOARD_ROWS + (row - 1)); }

}  // namespace layout

// One record's fields as the file holds them.
struct StoredRecord {
    int16_t recordNo = 0;
    std::string name = std::string(layout::NAME_BYTES, '\0');  // all 30 bytes
    int32_t bestScore[layout::LETTERS] = {};
    int16_t mostGhosts[layout::LETTERS] = {};
    int16_t boardSaved = 0;
    unsigned char savedLetter1 = 0;
    unsigned char savedLetter2 = 0;
    std::string savedBoard = std::string(layout::BOARD_BYTES, '\0');  // layout::boardCell order
};

// Little-endian numbers at offset of a file's bytes.
inline int32_t int32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return static_cast<int32_t>(value);
}

inline int16_t int16At(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset]) |
                                static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

inline void putLittleEndian(std::string& bytes, size_t offset, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A 30-byte name field: the name, its NUL, then fill.
inline std::string nameField(const std::string& name, char fill = '\0') {
    std::string field = name.substr(0, layout::NAME_BYTES - 1) + '\0';
    return field + std::string(layout::NAME_BYTES - field.size(), fill);
}

inline std::string recordBytes(const StoredRecord& record) {
    using namespace layout;
    std::string bytes(RECORD, '\0');
    putLittleEndian(bytes, RECORD_NO, static_cast<uint16_t>(record.recordNo), 2);
    bytes.replace(NAME, NAME_BYTES, (record.name + std::string(NAME_BYTES, '\0')).substr(0, NAME_BYTES));
    for (int i = 0; i < LETTERS; ++i) {
        putLittleEndian(bytes, BEST_SCORE + 4 * i, static_cast<uint32_t>(record.bestScore[i]), 4);
        putLittleEndian(bytes, MOST_GHOSTS + 2 * i, static_cast<uint16_t>(record.mostGhosts[i]), 2);
    }
    putLittleEndian(bytes, BOARD_SAVED, static_cast<uint16_t>(record.boardSaved), 2);
    bytes[LETTER1] = static_cast<char>(record.savedLetter1);
    bytes[LETTER2] = static_cast<char>(record.savedLetter2);
    bytes.replace(BOARD, BOARD_BYTES, (record.savedBoard + std::string(BOARD_BYTES, '\0')).substr(0, BOARD_BYTES));
    return bytes;
}

// The record at offset at of a file's bytes, which must hold it whole.
inline StoredRecord readRecord(const std::string& bytes, size_t at = 0) {
    using namespace layout;
    StoredRecord record;
    record.recordNo = int16At(bytes, at + RECORD_NO);
    record.name = bytes.substr(at + NAME, NAME_BYTES);
    for (int i = 0; i < LETTERS; ++i) {
        record.bestScore[i] = int32At(bytes, at + BEST_SCORE + 4 * i);
        record.mostGhosts[i] = int16At(bytes, at + MOST_GHOSTS + 2 * i);
    }
    record.boardSaved = int16At(bytes, at + BOARD_SAVED);
    record.savedLetter1 = static_cast<unsigned char>(bytes[at + LETTER1]);
    record.savedLetter2 = static_cast<unsigned char>(bytes[at + LETTER2]);
    record.savedBoard = bytes.substr(at + BOARD, BOARD_BYTES);
    return record;
}
