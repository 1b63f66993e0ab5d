// Fuzzes the name lookup with arbitrary "Names" contents: the lookup must
// end, never read or write outside a record, and land on a record number
// that the file's whole records allow.
#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fakeconsole.h"
#include "game/gamestate.h"
#include "records/playerfile.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        std::string dir = scratch::makeDir("keyhaunt-fuzz-names");
        if (dir.empty() || chdir(dir.c_str()) != 0) abort();
        fakeReset();
        ready = true;
    }
    // The first bytes are the name typed (1..29 characters), the rest the file.
    size_t nameLength = size ? 1 + data[0] % 29 : 1;
    if (size < nameLength + 1) return 0;
    fakeReset();
    memset(game.playerName, 0, sizeof game.playerName);
    for (size_t i = 0; i < nameLength; i++) {
        unsigned char c = data[1 + i];
        game.playerName[i] = static_cast<unsigned char>(c < 33 || c > 125 ? 'a' + c % 26 : c);
    }
    const uint8_t* file = data + 1 + nameLength;
    size_t fileSize = size - 1 - nameLength;
    int fd = open(PLAYER_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, file, fileSize) != static_cast<ssize_t>(fileSize)) abort();
    close(fd);

    FileFault fault;
    int matched = findPlayer(game.playerName, game.currentRecord, game.recordNumber, fault);
    if (failed(fault)) abort();  // a regular file of any bytes reads without a failure
    long wholeRecords = static_cast<long>(fileSize / RECORD_SIZE);
    if (game.recordNumber < 1 || game.recordNumber > wholeRecords + 1) abort();
    if (matched) {
        if (game.recordNumber > wholeRecords) abort();
        if (memcmp(game.currentRecord.name, game.playerName, nameLength + 1) != 0) abort();
    } else if (game.recordNumber != wholeRecords + 1) {
        abort();
    }
    return 0;
}
