// The failure screens of the player file, in one table of access and step.
#include "players/filefaults.h"

#include <cstdio>

#include "frame/console.h"

namespace {

// The lines one failing step writes: one, or two, the second of the score
// update's read being the count it returned.
struct FaultLines {
    const char* first;   // nullptr: a step the access never fails at
    const char* second;  // nullptr: none
    bool countLine;      // the second line is " junk is COUNT  and sizia is 1740 \n"
};

constexpr const char* CHECK_DISK_SPACE = "  Please check disk space.";
constexpr FaultLines NEVER = {nullptr, nullptr, false};
constexpr FaultLines CHECK_CLOSE = {"can't close Names after reading # of players.", nullptr, false};
constexpr FaultLines LOOKUP_READ = {"\nAn error prevents reading at new player check,",
                                    " please check the the file NAMES.", false};
constexpr FaultLines NEW_PLAYER_WRITE = {"Can't add name to file NAMES\n check disk space.", nullptr, false};
constexpr FaultLines BOARD_STORE_WRITE = {"Can't add new board to file NAMES\n check disk space.", nullptr, false};
constexpr FaultLines SCORE_UPDATE_READ = {"can't read Names at score update.\n", nullptr, true};
constexpr FaultLines SCORE_UPDATE_WRITE = {"can't write score to Names at score update.\n", nullptr, false};

// By access and step. A write's read of the record it writes over, and a
// full file, fail as its write.
constexpr FaultLines FAULT_LINES[FILE_ACCESSES][FILE_STEPS] = {
    // ACCESS_CHECK
    {NEVER, {"Can't Open or Create file NAMES", CHECK_DISK_SPACE, false}, NEVER, NEVER, NEVER, CHECK_CLOSE, NEVER},
    // ACCESS_LOOKUP
    {NEVER,
     {"Can't Open file NAMES at check is new player.", CHECK_DISK_SPACE, false},
     NEVER,
     LOOKUP_READ,
     NEVER,
     CHECK_CLOSE,
     LOOKUP_READ},
    // ACCESS_NEW_PLAYER
    {NEVER,
     {"Can't Open file NAMES to make new player.", CHECK_DISK_SPACE, false},
     {"Can't position in names at add new name", nullptr, false},
     NEW_PLAYER_WRITE,
     NEW_PLAYER_WRITE,
     {"can't close Names after making new name", nullptr, false},
     NEW_PLAYER_WRITE},
    // ACCESS_BOARD_STORE
    {NEVER,
     {"Can't Open file NAMES to store board.", CHECK_DISK_SPACE, false},
     {"Can't position in names at add new board", nullptr, false},
     BOARD_STORE_WRITE,
     BOARD_STORE_WRITE,
     {"can't close Names after storing board", nullptr, false},
     BOARD_STORE_WRITE},
    // ACCESS_SCORE_UPDATE
    {NEVER,
     {"Can't Open file NAMES to update score.\n", "  Please check disk space.\n", false},
     {"Can't position in names at score update", nullptr, false},
     SCORE_UPDATE_READ,
     SCORE_UPDATE_WRITE,
     {"can't close Names after making new name\n", nullptr, false},
     SCORE_UPDATE_WRITE},
};

// Reasons where the system gives none.
constexpr const char* FILE_FULL = "the file holds as many records as it can (32767)";

}  // namespace

void fileFaultLines(const FileFault& fault, FileFaultLines& text) {
    const FaultLines& lines = FAULT_LINES[fault.access][fault.step];
    const char* reason = fault.step == STEP_FILE_FULL ? FILE_FULL : fault.reason;
    text.count = 0;
    std::snprintf(text.because, sizeof text.because, "%s: %s", PLAYER_FILE_NAME, reason);
    if (lines.first != nullptr) text.lines[text.count++] = lines.first;
    if (lines.countLine) {
        std::snprintf(text.countLine, sizeof text.countLine, " junk is %d  and sizia is %d \n", fault.readCount,
                      RECORD_SIZE);
        text.lines[text.count++] = text.countLine;
    } else if (lines.second != nullptr) {
        text.lines[text.count++] = lines.second;
    }
    text.lines[text.count++] = text.because;
}

void showFileFault(const FileFault& fault) {
    FileFaultLines text;
    fileFaultLines(fault, text);
    for (int i = 0; i < text.count; i++) writeLine(text.lines[i]);
    endProgram(1);
}

void endOnFileFault(const FileFault& fault) {
    if (failed(fault)) showFileFault(fault);
}
