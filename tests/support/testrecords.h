// Player records for the unit tests: a named record and a record's bytes as
// the player file holds them.
#pragma once

#include <cstring>
#include <string>

#include "players/playerfile.h"

// An empty record with a number and a name.
inline PlayerRecord namedRecord(int16_t number, const char* name) {
    PlayerRecord record = {};
    record.recordNo = number;
    std::memcpy(record.name, name, std::strlen(name) + 1);
    return record;
}

inline std::string encoded(const PlayerRecord& record) {
    unsigned char bytes[RECORD_SIZE];
    encodeRecord(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), RECORD_SIZE);
}
