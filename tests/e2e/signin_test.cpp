// A new player signs in on the built program in a pseudo-terminal, makes and
// stores a board of set A, sets up a game, and the record in "Names" holds
// what the screen showed.
#include <gtest/gtest.h>

#include <string>

#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr unsigned WALL_CODE_POINT = 0x2591;  // code page 437's 176, the light shade
constexpr int WAIT_MILLIS = 10000;

// The interior as the game shows it on screen rows 1..21, columns 1..78, in
// cp437 codes: the set's characters and the wall.
struct Shown {
    unsigned char cells[21][78];
};

void capture(PtyRun* run, Shown& shown) {
    for (int row = 0; row < 21; row++) {
        for (int col = 0; col < 78; col++) {
            unsigned code = ptyChar(run, row + 1, col + 1);
            shown.cells[row][col] = code == WALL_CODE_POINT ? 176 : static_cast<unsigned char>(code);
        }
    }
}

}  // namespace

TEST(SignIn, ANewPlayerStoresABoardAndSetsUpAGame) {
    ScratchDir dir;
    PtyRun* run = ptyStart(dir.path);
    ASSERT_EQ(ptyDialogue(run,
                          {
                              {"", "Would you like instructions ?"},
                              {"n", "What is your name ?"},
                              {"Tester\r", "Is that correct ?  [ Y or N ] :"},
                              {"y", "BOARD CHOICES"},
                              {"A", "A  OK"},
                              {"\r", "Watch me make the board"},
                          },
                          WAIT_MILLIS),
              "");

    // The board appears row by row.
    bool rowsGrew = false;
    int lastRowSeen = 0;
    for (int waited = 0; waited < WAIT_MILLIS; waited += 5) {
        ptyPump(run, 5);
        if (ptyScreen(run).find("Would you like me to save the new Board ?") != std::string::npos) break;
        int lastRow = 0;
        for (int row = 1; row <= 21; row++) {
            if (ptyRow(run, row).find_first_not_of(' ') != std::string::npos) lastRow = row;
        }
        if (lastRow > lastRowSeen && lastRowSeen > 0 && lastRow < 21) rowsGrew = true;
        lastRowSeen = lastRow;
    }
    EXPECT_TRUE(rowsGrew);  // seen part-made, not all at once
    ASSERT_EQ(ptyDialogue(run,
                          {
                              {"", "Would you like me to save the new Board ?"},
                              {"y", "How many points would you like to try to get ?"},
                              {"101\r", "Is that correct ? [ Y or N ] :"},
                              {"y", "Please enter a Control character."},
                              {"\t", "OK ^I will be your escape from Keyhaunt."},
                              {"", "Press any letter to start the Game."},
                          },
                          WAIT_MILLIS),
              "");

    // The game draws the board it made; the player stands on (10, 38).
    ptyType(run, "g");
    Shown shown = {};
    ASSERT_TRUE(ptyWaitUntil(
        run, [&] { return ptyShowsGameStart(run); }, WAIT_MILLIS))
        << ptyScreen(run);
    capture(run, shown);

    std::string bytes = fileBytes(dir.path + "/Names");
    ASSERT_EQ(bytes.size(), layout::RECORD);
    StoredRecord record = readRecord(bytes);
    EXPECT_EQ(record.recordNo, 1);
    // The first name after start-up: its NUL, then the buffer's spaces.
    EXPECT_EQ(record.name, nameField("Tester", ' '));
    for (int letter = 0; letter < layout::LETTERS; letter++) {
        EXPECT_EQ(record.bestScore[letter], 0) << letter;
        EXPECT_EQ(record.mostGhosts[letter], 0) << letter;
    }
    EXPECT_EQ(record.boardSaved, 1);
    EXPECT_EQ(record.savedLetter1, 'A');
    EXPECT_EQ(record.savedLetter2, 0);
    const std::string setA = " ;adfjkls";
    for (int col = 1; col <= layout::BOARD_COLS; col++) {
        for (int row = 1; row <= layout::BOARD_ROWS; row++) {
            unsigned char stored = static_cast<unsigned char>(record.savedBoard[layout::boardCell(row, col)]);
            EXPECT_TRUE(stored == 176 || setA.find(static_cast<char>(stored)) != std::string::npos);
            if (row == 10 && col == 38) continue;  // under the player
            ASSERT_EQ(stored, shown.cells[row - 1][col - 1]) << "row " << row << ", column " << col;
        }
    }
    ptyFinish(run);
}
