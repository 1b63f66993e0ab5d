// Player records for the unit tests: a named record, and a record's bytes as
// the player file holds them, made and read by the tests' own layout rather
// than the game's codec, so that what the game writes is checked against it.
#pragma once

#include <cstring>
#include <string>

#include "recordlayout.h"
#include "records/playerfile.h"

// An empty record with a number and a name.
inline PlayerRecord namedRecord(int16_t number, const char* name) {
    PlayerRecord record = {};
    record.recordNo = number;
    std::memcpy(record.name, name, std::strlen(name) + 1);
    return record;
}

inline std::string encoded(const PlayerRecord& record) {
    StoredRecord stored;
    stored.recordNo = record.recordNo;
    stored.name.assign(reinterpret_cast<const char*>(record.name), sizeof record.name);
    std::memcpy(stored.bestScore, record.bestScore, sizeof stored.bestScore);
    std::memcpy(stored.mostGhosts, record.mostGhosts, sizeof stored.mostGhosts);
    stored.boardSaved = record.boardSaved;
    stored.savedLetter1 = record.savedLetter1;
    stored.savedLetter2 = record.savedLetter2;
    stored.savedBoard.assign(reinterpret_cast<const char*>(record.savedBoard), sizeof record.savedBoard);
    return recordBytes(stored);
}

// The record at offset at of a file's bytes, which must hold it whole.
inline PlayerRecord decoded(const std::string& bytes, size_t at = 0) {
    StoredRecord stored = readRecord(bytes, at);
    PlayerRecord record = {};
    record.recordNo = stored.recordNo;
    std::memcpy(record.name, stored.name.data(), sizeof record.name);
    std::memcpy(record.bestScore, stored.bestScore, sizeof record.bestScore);
    std::memcpy(record.mostGhosts, stored.mostGhosts, sizeof record.mostGhosts);
    record.boardSaved = stored.boardSaved;
    record.savedLetter1 = stored.savedLetter1;
    record.savedLetter2 = stored.savedLetter2;
    std::memcpy(record.savedBoard, stored.savedBoard.data(), sizeof record.savedBoard);
    return record;
}
