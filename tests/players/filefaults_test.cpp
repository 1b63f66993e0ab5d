// The failure screens of the player file: for each access and each step it
// can fail at, the exact lines shown, the reason after them, and the end of
// the program with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "players/filefaults.h"
#include "testtext.h"

namespace {

// The screen's text without the blank rows after it.
std::string shownText() {
    std::string text = trimmedScreen();
    // On a blank screen find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of('\n') + 1);
    // One line feed is put back, so expected texts end in exactly one however many blank lines
    // closed the screen. An empty screen stays empty, which the test without a fault compares
    // with.
    return text.empty() ? text : text + "\n";
}

const std::string IO = "Names: Input/output error\n";
// This reason comes from the failure screen's own code: the test leaves the fault's reason empty
// for a full file. 32767 is the largest signed 16-bit number.
const std::string FULL = "Names: the file holds as many records as it can (32767)\n";
const std::string DISK = "\n  Please check disk space.\n";

}  // namespace

TEST(FileFaultScreens, EachAccessAndStepShowsItsLinesAndEndsTheProgram) {
    struct Case {
        FileAccess access;
        FileStep step;
        int readCount;
        std::string lines;
    };
    // Used for a failed read and for a full file alike; only the reason after it differs. The
    // three write texts below are shared in the same way.
    const std::string lookupRead =
        "\nAn error prevents reading at new player check,\n please check the the file NAMES.\n";
    const std::string newWrite = "Can't add name to file NAMES\n check disk space.\n";
    const std::string storeWrite = "Can't add new board to file NAMES\n check disk space.\n";
    const std::string updateWrite = "can't write score to Names at score update.\n\n";
    // The texts are compared letter by letter, doubled words and blank lines included, so a change
    // of wording on a screen has to be made here too. In the score update's read row, the -1 shown
    // after "junk is" matches the readCount given to the fault.
    const Case cases[] = {
        {ACCESS_CHECK, STEP_OPEN, 0, "Can't Open or Create file NAMES" + DISK + IO},
        {ACCESS_CHECK, STEP_CLOSE, 0, "can't close Names after reading # of players.\n" + IO},
        {ACCESS_LOOKUP, STEP_OPEN, 0, "Can't Open file NAMES at check is new player." + DISK + IO},
        {ACCESS_LOOKUP, STEP_READ, -1, lookupRead + IO},
        {ACCESS_LOOKUP, STEP_FILE_FULL, 0, lookupRead + FULL},
        {ACCESS_LOOKUP, STEP_CLOSE, 0, "can't close Names after reading # of players.\n" + IO},
        {ACCESS_NEW_PLAYER, STEP_OPEN, 0, "Can't Open file NAMES to make new player." + DISK + IO},
        {ACCESS_NEW_PLAYER, STEP_POSITION, 0, "Can't position in names at add new name\n" + IO},
        // The read of the record's place before the write fails as the write.
        {ACCESS_NEW_PLAYER, STEP_READ, -1, newWrite + IO},
        {ACCESS_NEW_PLAYER, STEP_WRITE, 0, newWrite + IO},
        {ACCESS_NEW_PLAYER, STEP_FILE_FULL, 0, newWrite + FULL},
        {ACCESS_NEW_PLAYER, STEP_CLOSE, 0, "can't close Names after making new name\n" + IO},
        {ACCESS_BOARD_STORE, STEP_OPEN, 0, "Can't Open file NAMES to store board." + DISK + IO},
        {ACCESS_BOARD_STORE, STEP_POSITION, 0, "Can't position in names at add new board\n" + IO},
        {ACCESS_BOARD_STORE, STEP_READ, -1, storeWrite + IO},
        {ACCESS_BOARD_STORE, STEP_WRITE, 0, storeWrite + IO},
        {ACCESS_BOARD_STORE, STEP_FILE_FULL, 0, storeWrite + FULL},
        {ACCESS_BOARD_STORE, STEP_CLOSE, 0, "can't close Names after storing board\n" + IO},
        {ACCESS_SCORE_UPDATE, STEP_OPEN, 0,
         "Can't Open file NAMES to update score.\n\n  Please check disk space.\n\n" + IO},
        {ACCESS_SCORE_UPDATE, STEP_POSITION, 0, "Can't position in names at score update\n" + IO},
        {ACCESS_SCORE_UPDATE, STEP_READ, -1,
         "can't read Names at score update.\n\n junk is -1  and sizia is 1740\n\n" + IO},
        {ACCESS_SCORE_UPDATE, STEP_WRITE, 0, updateWrite + IO},
        {ACCESS_SCORE_UPDATE, STEP_FILE_FULL, 0, updateWrite + FULL},
        {ACCESS_SCORE_UPDATE, STEP_CLOSE, 0, "can't close Names after making new name\n\n" + IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("access " + std::to_string(c.access) + ", step " + std::to_string(c.step));
        fakeReset();
        // The guard is turned on first so that the check for 0 at the end means something: only
        // the way out can have released it.
        guardBreaks();
        // The reason as the accesses give it: the system's, none for a full
        // file.
        bool ownReason = c.step == STEP_FILE_FULL;
        FileFault fault = {c.access, c.step, c.readCount, {}};
        // The reason is an array inside the fault, so it is copied in, cut to its size if need be.
        std::snprintf(fault.reason, sizeof fault.reason, "%s", ownReason ? "" : "Input/output error");
        // If endOnFileFault came back instead of ending the program, status would stay -1 and the
        // check for 1 would fail.
        int status = -1;
        try {
            endOnFileFault(fault);
        } catch (const ProgramExited& exited) {
            // Under test the end of the program arrives as an exception carrying the status, so
            // the loop can go on to the next case.
            status = exited.status;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(shownText(), c.lines);
        EXPECT_EQ(fakeBreaksGuarded(), 0) << "the break keys are given back on the way out";
    }
}

TEST(FileFaultScreens, NoFaultShowsNothingAndGoesOn) {
    fakeReset();
    // The step alone decides: an access is named, but STEP_NONE means that nothing failed. An exit
    // here would throw out of the test and fail it.
    const FileFault none = {ACCESS_SCORE_UPDATE, STEP_NONE, 0, {}};
    endOnFileFault(none);
    EXPECT_EQ(shownText(), "");
}
