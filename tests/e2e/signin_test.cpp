// A new player signs in on the built program in a pseudo-terminal, makes and
// stores a board of set A, sets up a game, and the record in "Names" holds
// what the screen showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pty.h"

namespace {

constexpr int RECORD_SIZE = 1740;
constexpr unsigned WALL_CODE_POINT = 0x2591;  // code page 437's 176, the light shade
constexpr int WAIT_MILLIS = 10000;

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/keyhaunt-e2e-signin-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};

std::string readFile(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
    return bytes;
}

// The board as it stands on screen rows 1..21, columns 0..77, in cp437
// codes: the set's characters and the wall.
struct Shown {
    unsigned char cells[21][78];
};

void capture(PtyRun* run, Shown& shown) {
    for (int row = 0; row < 21; row++) {
        for (int col = 0; col < 78; col++) {
            unsigned code = ptyChar(run, row + 1, col);
            shown.cells[row][col] = code == WALL_CODE_POINT ? 176 : static_cast<unsigned char>(code);
        }
    }
}

}  // namespace

TEST(SignIn, ANewPlayerStoresABoardAndSetsUpAGame) {
    TempDir dir;
    PtyRun* run = ptyStart(dir.path);
    ASSERT_TRUE(ptyWaitFor(run, "Would you like instructions ?", WAIT_MILLIS));
    ptyType(run, "n");
    ASSERT_TRUE(ptyWaitFor(run, "What is your name ?", WAIT_MILLIS));
    ptyType(run, "Tester\r");
    ASSERT_TRUE(ptyWaitFor(run, "Is that correct ?  [ Y or N ] :", WAIT_MILLIS));
    ptyType(run, "y");
    ASSERT_TRUE(ptyWaitFor(run, "BOARD CHOICES", WAIT_MILLIS));
    ptyType(run, "A");
    ASSERT_TRUE(ptyWaitFor(run, "A  OK", WAIT_MILLIS));
    ptyType(run, "\r");
    ASSERT_TRUE(ptyWaitFor(run, "Watch me make the board", WAIT_MILLIS));

    // The board appears row by row; the last view before the save question
    // is the whole board.
    Shown shown = {};
    bool rowsGrew = false;
    int lastRowSeen = 0;
    for (int waited = 0; waited < WAIT_MILLIS; waited += 5) {
        ptyPump(run, 5);
        if (ptyScreen(run).find("Would you like me to save the new Board ?") != std::string::npos) break;
        capture(run, shown);
        int lastRow = 0;
        for (int row = 1; row <= 21; row++) {
            if (ptyRow(run, row).find_first_not_of(' ') != std::string::npos) lastRow = row;
        }
        if (lastRow > lastRowSeen && lastRowSeen > 0 && lastRow < 21) rowsGrew = true;
        lastRowSeen = lastRow;
    }
    EXPECT_TRUE(rowsGrew);  // seen part-made, not all at once
    ASSERT_TRUE(ptyWaitFor(run, "Would you like me to save the new Board ?", WAIT_MILLIS));
    ptyType(run, "y");
    ASSERT_TRUE(ptyWaitFor(run, "How many points would you like to try to get ?", WAIT_MILLIS));
    ptyType(run, "101\r");
    ASSERT_TRUE(ptyWaitFor(run, "Is that correct ? [ Y or N ] :", WAIT_MILLIS));
    ptyType(run, "y");
    ASSERT_TRUE(ptyWaitFor(run, "Please enter a Control character.", WAIT_MILLIS));
    ptyType(run, "\t");
    ASSERT_TRUE(ptyWaitFor(run, "OK ^I will be your escape from Keyhaunt.", WAIT_MILLIS));
    ASSERT_TRUE(ptyWaitFor(run, "Press any letter to start the Game.", WAIT_MILLIS));

    std::string bytes = readFile(dir.path + "/Names");
    ASSERT_EQ(bytes.size(), static_cast<size_t>(RECORD_SIZE));
    auto at = [&](int offset) { return static_cast<unsigned char>(bytes[offset]); };
    EXPECT_EQ(at(0), 1);  // record number 1
    EXPECT_EQ(at(1), 0);
    // The first name after start-up: its NUL, then the buffer's spaces.
    EXPECT_EQ(bytes.substr(2, 30), std::string("Tester") + '\0' + std::string(23, ' '));
    EXPECT_EQ(bytes.substr(32, 66), std::string(66, '\0'));  // best scores and most ghosts
    EXPECT_EQ(at(98), 1);  // a board is stored
    EXPECT_EQ(at(99), 0);
    EXPECT_EQ(at(100), 'A');
    EXPECT_EQ(at(101), 0);
    const std::string setA = " ;adfjkls";
    for (int col = 1; col <= 78; col++) {
        for (int row = 1; row <= 21; row++) {
            unsigned char stored = at(102 + (col - 1) * 21 + (row - 1));
            EXPECT_TRUE(stored == 176 || setA.find(static_cast<char>(stored)) != std::string::npos);
            ASSERT_EQ(stored, shown.cells[row - 1][col - 1]) << "row " << row << ", column " << col;
        }
    }
    ptyFinish(run);
}
