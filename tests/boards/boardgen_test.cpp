// Board generation: the 3 x 3 property over many seeds and sets, where
// WALL_GLYPH may stand, a pinned board for one seed, the board shown as it is
// made, and the save question with the board store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/main.h"
#include "boards/boardchoice.h"
#include "boards/boardgen.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"

namespace {

// Replaces the set without sorting it or removing duplicates, so a character listed several times
// keeps its copies. The text and its closing zero must fit in CHARSET_SIZE, because strcpy does
// not check the length.
void useCharset(const char* set) {
    std::memset(game.charset, 0, CHARSET_SIZE);
    std::strcpy(reinterpret_cast<char*>(game.charset), set);
    game.charsetSize = static_cast<int16_t>(std::strlen(set));
}

// Makes a board up to the save question, where the script runs out.
void makeBoardToQuestion() {
    try {
        makeBoard();
        // Reached only if makeBoard comes back, which it cannot do while the save question is
        // unanswered.
        FAIL() << "makeBoard returned without an answer";
    } catch (const ScriptEnded&) {}
}

int inSet(unsigned char ch) {
    // The test for 0 is needed because strchr also finds the closing zero and would report an
    // empty cell as a member of the set.
    return ch != 0 && std::strchr(reinterpret_cast<const char*>(game.charset), ch) != nullptr;
}

// Every interior cell holds a set character or WALL_GLYPH, no two cells of
// one 3 x 3 square hold the same character except WALL_GLYPH, and the frame
// is WALL_GLYPH.
void expectBoardSound(const std::string& what) {
    // The playfield is indexed by column first, then row. The interior is columns 1 to 78 and rows
    // 1 to 21, and this loop and the next check the ring around it. ASSERT leaves the helper at
    // the first bad cell, so one bad board does not give hundreds of messages.
    for (int col = 0; col <= 79; col++) {
        ASSERT_EQ(playfield[col][0], WALL_GLYPH) << what;
        ASSERT_EQ(playfield[col][22], WALL_GLYPH) << what;
    }
    for (int row = 0; row <= 22; row++) {
        ASSERT_EQ(playfield[0][row], WALL_GLYPH) << what;
        ASSERT_EQ(playfield[79][row], WALL_GLYPH) << what;
    }
    for (int row = 1; row <= 21; row++) {
        for (int col = 1; col <= 78; col++) {
            unsigned char ch = playfield[col][row];
            ASSERT_TRUE(ch == WALL_GLYPH || inSet(ch)) << what << " at " << row << "," << col;
            if (ch == WALL_GLYPH) continue;
            // Two cells share a 3 x 3 square when their rows and their columns both differ by at
            // most 2. Looking only right and down meets each pair once: from row 5, column 10
            // these are columns 11 and 12 of row 5, and columns 8 to 12 of rows 6 and 7.
            for (int r = row; r <= row + 2 && r <= 21; r++) {
                for (int c = col - 2; c <= col + 2; c++) {
                    if (c < 1 || c > 78 || (r == row && c <= col)) continue;
                    ASSERT_NE(playfield[c][r], ch) << what << ": " << row << "," << col << " and " << r << "," << c;
                }
            }
        }
    }
}

int wallsInRow(int row) {
    int walls = 0;
    // The comparison yields 0 or 1, so the sum is the number of wall cells.
    for (int col = 1; col <= 78; col++) walls += playfield[col][row] == WALL_GLYPH;
    return walls;
}

int interiorWalls() {
    int walls = 0;
    for (int row = 1; row <= 21; row++) walls += wallsInRow(row);
    return walls;
}

// Set A made by seed 1000 from the load-time generator on the first board
// after start-up; '#' is WALL_GLYPH.
const char* const PINNED_BOARD_A[21] = {
    "kd safsldf ;asfldflk;l js;as ldf ;fdlfkajl; f;dj ds ldflk;l dflk;jfajlsj;asf a",
    "la;jlkj ;ajld kj sa jdafdkjdkj;ajska; sd sajlsalfk;akjasjdsajsa dls;dfk fdj;kl",
    "jf##d;##ks#k##;a#;##s#k#l f###skl##j###;fkd#k#####jf#; ##f#k;##### k##a#lk##ds",
    "sk safsdf# faslfdlfkl; s;aslafd f;dlfklajl; f; ds dsldfl; l#flkj;afjlsj;sa fa ",
    "d;ljk lj;ldj#dj sja jdfjdkj; j;ajs asd s##sajslfka;kajsakjsd asfds#;df dfj;lkj",
    "af#d;##kask;#k;ak;#s#akl# fdkslk##kj;##fdk#dk#aj#lf# ;##dfa;j## lk #ak#lk#ds#;",
    "k safsdf #fasfl#fldf;# ;asla#fd fldflkj;al;f ;d sdjsdfl ;l#kfl;ja#jlsj;as af a",
    "djlkj lj;dl dj ds ajldjfdj;# ;jas; asd s# jsl#fk;ak#akjasj sdasdf;df#df#j;ljkd",
    "af;d#;kaskj;k#a;k##ksakl# fdkl#k#jk#;#f#dk#dkjal#f ;###dkfa;j k# k#a kl#kd#s;l",
    "s #safd# fasfl#fl#d;f ;saksa#sfdlfdljkajlaf; #sdjslds ;l##lkfl;jalsj;sa sa fa ",
    "jklj lj#ld# dj ds aljd#fd;j#; j; sa sd s; sl#f; ka#jfkas jsd#sdf#;fd#fd;fjlkdj",
    ";fd;k#sk;jk;#ak;jk#skalj lfdklak#jk;f##fkdjkdal#f; ###dfk;a jak #k akljk#d;s#l",
    " as#afda safslf#lfd;f ;ksa#s#fd#ld#ljklja#f; jsdjsdls;jl##fl;#ljsljs; sa #af ;",
    "lj#lj l#fld jd sa #ljd#fd;j ;j sfa sa d; ls##f;ka#kfa #s jds#df;df#df#dfljk#da",
    "d;fdk;sj;k#;ka;kj#ksa#lj lkdak#;kj;f##fskdjal## l; j#kdf;ak ak ak akljk;#dsljs",
    "sa safda safslf#l;df;ksa#sf#sld#ld#ljkla#f;kdsjds#ds;lj#l#flj#lsjls; as a# f;k",
    "lj#lj l#fljd jd sa j#df;d#;j fjas asd ;j ls f;afkaf#a s# jd;sf;df#df#dfljk#ad ",
    "kd;k#;kj;k#;ka;kj#ksal jklak#;k#fk;f##fdk#jal# l; ljkfd;ak# ak ak ajlk;#d;lsjl",
    "fsafdsadsa#flsfl#;f#;ksa# fsdl#dlj#ljalsa;dk#jdsjds;#lj#lsflj#ljs;#s as af #k;",
    " lj l#fl #j dj da dj#df;d#;j fs asd sk; #f sf;kfakfa s# #j;dsfd#fldf#djlkj#df ",
    ";dk;#j;k#;k#a;k#skla lj#klak#;k#;kf;#dfjkljal #l; ljdfkdak ak; ka kjl;f#ds;asj",
};

}  // namespace

TEST(BoardGeneration, StandardSetsKeepTheSquarePropertyOverManySeeds) {
    for (unsigned char letter = 'A'; letter <= 'K'; letter++) {
        // Steps through 16 seeds, 0 to 61485, for each letter. With two boards per seed the test
        // checks 11 x 16 x 2 = 352 boards.
        for (int seed = 0; seed < 65531; seed += 4099) {
            fakeReset();
            fillPlayfield();
            buildCharset(letter);
            seedRandom(static_cast<uint16_t>(seed));
            std::string what = std::string("set ") + static_cast<char>(letter) + " seed " + std::to_string(seed);
            // The second round neither refills the playfield nor reseeds, so it builds over the
            // first board with the generator where that board left it.
            for (int board = 0; board < 2; board++) {  // the first after start-up, then one over it
                makeBoardToQuestion();
                expectBoardSound(what);
                // A cell has at most 12 earlier neighbours in its squares: two to the left and
                // five in each of the two rows above. Over an old board, up to three characters
                // still standing at and right of the cell are avoided too. That makes 15, so with
                // 16 different characters one is left and no wall is needed.
                if (game.charsetSize >= 16) {
                    EXPECT_EQ(interiorWalls(), 0) << what;
                }
                // In row 1 there is nothing above, so at most 2 new and 3 old characters are ruled
                // out, fewer than the 9 of set A.
                EXPECT_EQ(wallsInRow(1), 0) << what;
                // On a first board row 2 rules out at most 2 + 5 = 7 characters. Over an old board
                // it can be 10, which may exhaust the 9 of set A, so walls are allowed there.
                if (board == 0) {
                    EXPECT_EQ(wallsInRow(2), 0) << what;
                }
            }
        }
    }
}

TEST(BoardGeneration, SmallOwnSetsMayWallFromRowThreeOnly) {
    // The sets hold 9, 10, 13, 15 and 16 characters. The last one is just large enough for the
    // rule that no interior walls appear.
    const char* sets[] = {"qwertyuio", "0123456789", "!@#$%^&*()-_=", "ZXCVBNMASDFGHJK", "abcdefghijklmnop"};
    int wallsSeen = 0;
    for (const char* set : sets) {
        for (int seed = 1; seed < 65531; seed += 9973) {
            fakeReset();
            fillPlayfield();
            useCharset(set);
            seedRandom(static_cast<uint16_t>(seed));
            std::string what = std::string(set) + " seed " + std::to_string(seed);
            makeBoardToQuestion();
            expectBoardSound(what);
            EXPECT_EQ(wallsInRow(1) + wallsInRow(2), 0) << what;
            if (game.charsetSize >= 16) {
                EXPECT_EQ(interiorWalls(), 0) << what;
            }
            wallsSeen += interiorWalls();
        }
    }
    // Makes sure that walls did occur. Without them the checks on rows 1 and 2 would pass without
    // having tested anything.
    EXPECT_GT(wallsSeen, 0);
}

// A set that lists a character four times draws it four times as often,
// and the window keeps every copy of it out of the square: the rule holds,
// and each listed character takes more of the board than any other does.
TEST(BoardGeneration, ACharacterListedMoreOftenTakesMoreOfTheBoardWithinTheRule) {
    const char* const sets[] = {"ffffjjjj;;;;asdkl ghtyu", "qqqqasdfjkl; AS", "zzzzxxxxccccvvvvbbbbasdfjkl; AS"};
    for (const char* set : sets) {
        for (int seed = 3; seed < 65531; seed += 13001) {
            fakeReset();
            fillPlayfield();
            useCharset(set);
            seedRandom(static_cast<uint16_t>(seed));
            std::string what = std::string(set) + " seed " + std::to_string(seed);
            makeBoardToQuestion();
            expectBoardSound(what);
            // Indexed by character code. Wall cells are counted as well, but just the entries for
            // characters of the set are read below.
            int cells[256] = {};
            for (int row = 1; row <= 21; row++) {
                for (int col = 1; col <= 78; col++) cells[playfield[col][row]]++;
            }
            // There are 21 x 78 = 1638 interior cells, so no count can be higher and the minimum
            // starts at the top of its range.
            int fewestListed = 1638, mostOther = 0;
            for (const char* at = set; *at; at++) {
                unsigned char ch = static_cast<unsigned char>(*at);
                // True when another copy follows or the first copy stands earlier. For the last f
                // of ffff nothing follows, but strchr finds the f at index 0, so it still counts
                // as listed often.
                bool listedOften = std::strchr(at + 1, ch) != nullptr || std::strchr(set, ch) != at;
                if (listedOften) fewestListed = cells[ch] < fewestListed ? cells[ch] : fewestListed;
                if (!listedOften) mostOther = cells[ch] > mostOther ? cells[ch] : mostOther;
            }
            // Compares the scarcest repeated character with the commonest single one, so a single
            // overlap between the two kinds fails the test.
            EXPECT_GT(fewestListed, mostOther) << what;
        }
    }
}

// Made off the screen, the board is the one makeBoard shows for the same
// seed and playfield, and nothing is written.
TEST(BoardGeneration, TheBoardMadeOffTheScreenIsTheOneShown) {
    for (bool over : {false, true}) {
        fakeReset();
        fillPlayfield();
        buildCharset('C');
        seedRandom(4242);
        if (over) makeBoardToQuestion();
        unsigned char before[80][24];
        std::memcpy(before, playfield, sizeof before);
        // A board depends on the generator state as well as on the old playfield, so both are kept
        // here and put back before the second making.
        RandomState generator = rngState;
        makeBoardToQuestion();
        unsigned char shown[80][24];
        std::memcpy(shown, playfield, sizeof shown);
        std::memcpy(playfield, before, sizeof before);
        rngState = generator;
        // Sends out text the console still holds before the record is cleared. The call after
        // generateBoard does the same, so buffered output cannot be mistaken for no output.
        readClock();
        fakeClearWritten();
        generateBoard();
        readClock();
        EXPECT_EQ(fakeWritten(), "");
        EXPECT_EQ(std::memcmp(shown, playfield, sizeof shown), 0) << (over ? "over a board" : "first board");
    }
}

TEST(BoardGeneration, ABoardOverAnotherAvoidsWhatStoodInItsWindow) {
    fakeReset();
    fillPlayfield();
    buildCharset('A');
    seedRandom(77);
    makeBoardToQuestion();
    unsigned char before[80][24];
    std::memcpy(before, playfield, sizeof before);
    makeBoardToQuestion();
    expectBoardSound("second board");
    for (int row = 1; row <= 21; row++) {
        for (int col = 1; col <= 78; col++) {
            unsigned char now = playfield[col][row];
            if (now == WALL_GLYPH) continue;
            // While a row is made from left to right, the old characters at the cell and the two
            // places to its right are still there. The new character at column 10 must therefore
            // differ from the old ones at columns 10, 11 and 12 of that row.
            for (int c = col; c <= col + 2 && c <= 78; c++) {
                EXPECT_NE(before[c][row], now) << row << "," << col;
            }
        }
    }
}

TEST(BoardGeneration, PinnedBoardForAFixedSeed) {
    fakeReset();
    fillPlayfield();
    buildCharset('A');
    // The pinned rows hold for this seed, this set and a freshly filled playfield together. A
    // change in the order or number of random draws also changes the board.
    seedRandom(1000);
    makeBoardToQuestion();
    for (int row = 1; row <= 21; row++) {
        std::string made;
        for (int col = 1; col <= 78; col++) {
            // Set A has no # of its own, so the sign can stand for a wall without ambiguity.
            made += playfield[col][row] == WALL_GLYPH ? '#' : static_cast<char>(playfield[col][row]);
        }
        EXPECT_EQ(made, PINNED_BOARD_A[row - 1]) << "row " << row;
    }
}

TEST(BoardGeneration, EndsWhenTheGeneratorIsStuckInItsZeros) {
    fakeReset();
    fillPlayfield();
    buildCharset('A');
    rngState = RandomState{0x8000, 0x8000};
    // Confirms that this state really is a stuck one; otherwise the test would just make an
    // ordinary board.
    ASSERT_TRUE(randomStuck());
    makeBoardToQuestion();
    expectBoardSound("stuck generator");
    // Nothing is ruled out for the first cell, so the stuck generator's draw picks the first
    // character of the set. Later cells must still find a fitting character or a wall without
    // waiting for a different draw.
    EXPECT_EQ(playfield[1][1], game.charset[0]);
}

TEST(BoardGeneration, ShowsTheBoardRowByRowAsItIsMade) {
    fakeReset();
    fakeSetUtf8(0);  // WALL_GLYPH is '#' in the ASCII stand-ins
    fillPlayfield();
    buildCharset('B');
    seedRandom(5);
    readClock();  // sends what the console holds so far
    fakeClearWritten();
    makeBoardToQuestion();
    std::string written = fakeWritten();
    size_t at = 0;
    for (int row = 1; row <= 21; row++) {
        std::string expected;
        for (int col = 1; col <= 78; col++)
            expected += playfield[col][row] == WALL_GLYPH ? '#' : static_cast<char>(playfield[col][row]);
        // Each search starts where the last row ended, so the rows must come in order with nothing
        // between them.
        size_t end = written.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        // No cursor positioning: a bare run of 78 characters, then a line feed.
        EXPECT_EQ(written.substr(at, end - at), expected) << "row " << row;
        at = end + 2;
    }
    // After the 21st row the position is just past its line feed, and the next thing written must
    // be the clearing of the screen for the question.
    EXPECT_EQ(written.compare(at, 4, "\x1b[2J"), 0);
    // One pause for each of the 21 rows, with a total between 1470000 and 1512000 microseconds.
    EXPECT_EQ(fakeSleeps(), 21);
    EXPECT_GE(fakeSleptMicros(), 21 * 70000LL);
    EXPECT_LE(fakeSleptMicros(), 21 * 72000LL);
    EXPECT_NE(screenText().find("  Would you like me to save the new Board ?"), std::string::npos);
    EXPECT_EQ(screenRow(7).substr(0, 17), "           Y or N");
}

TEST(SaveQuestion, NoKeepsTheBoardInMemoryOnly) {
    TempDir dir;
    fakeReset();
    fillPlayfield();
    buildCharset('C');
    game.boardLetter1 = 'C';
    game.boardLetter2 = 0;
    // Set beforehand to show that answering No leaves the flag as it was, even though the letters
    // and the board in the record are replaced.
    game.currentRecord.boardSaved = 1;
    game.recordNumber = 1;
    fakeType("x1Q\rn");  // anything but Y, y, N and n is dropped unseen
    fakeIdle(20);
    try {
        makeBoard();
    } catch (const ScriptEnded&) {}
    EXPECT_NE(screenText().find("How many points"), std::string::npos);  // the setup follows
    // The n follows the prompt directly, so none of the dropped keys was echoed.
    EXPECT_NE(fakeWritten().find("           Y or N\r\n\r\nn"), std::string::npos);
    EXPECT_EQ(access(PLAYER_FILE_NAME, F_OK), -1);
    EXPECT_EQ(game.currentRecord.boardSaved, 1);
    EXPECT_EQ(game.currentRecord.savedLetter1, 'C');
    EXPECT_EQ(game.currentRecord.savedLetter2, 0);
    for (int col = 1; col <= 78; col++) {
        for (int row = 1; row <= 21; row++) {
            // The saved board runs down one column after another. Column 1, row 1 is index 0,
            // column 2, row 1 is index 21, and column 78, row 21 is 77 x 21 + 20 = 1637.
            ASSERT_EQ(game.currentRecord.savedBoard[(col - 1) * 21 + (row - 1)], playfield[col][row]);
        }
    }
}

TEST(SaveQuestion, YesStoresTheWholeRecordInPlace) {
    TempDir dir;
    fakeReset();
    // Four records; the player is number 3. Another program of the same
    // player has raised a best score in the file meanwhile.
    std::string file;
    for (int k = 0; k < 4; k++) {
        // Record numbers start at 1 and positions in the file at 0, so player 3 is written at k =
        // 2, at offset 2 x RECORD_SIZE.
        PlayerRecord record = namedRecord(static_cast<int16_t>(k + 1), ("player" + std::to_string(k + 1)).c_str());
        record.bestScore[2] = 40;
        if (k == 2) record.bestScore[4] = 900;
        record.mostGhosts[2] = 3;
        file += encoded(record);
    }
    writeFileBytes(PLAYER_FILE_NAME, file);

    fillPlayfield();
    buildCharset('K');
    game.boardLetter1 = '+';
    game.boardLetter2 = 'K';
    game.recordNumber = 3;
    game.currentRecord = decoded(file, 2 * RECORD_SIZE);
    // Memory and file now disagree in both directions: score 4 is 100 here against 900 in the
    // file, and score 2 is 50 against 40. Copying either side whole would lose one of the higher
    // values.
    game.currentRecord.bestScore[4] = 100;
    game.currentRecord.bestScore[2] = 50;
    fakeType("Y");
    fakeIdle(20);
    try {
        makeBoard();
    } catch (const ScriptEnded&) {}
    EXPECT_NE(screenText().find("How many points"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(PLAYER_FILE_NAME, &info), 0);
    // The size must stay at four records, which shows that the record was overwritten and not
    // appended.
    EXPECT_EQ(info.st_size, 4 * RECORD_SIZE);
    std::string after = fileBytes(PLAYER_FILE_NAME);
    ASSERT_EQ(after.size(), file.size());
    // The records before and after player 3 must be unchanged byte for byte. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the raw bytes.
    EXPECT_TRUE(after.substr(0, 2 * RECORD_SIZE) == file.substr(0, 2 * RECORD_SIZE));
    EXPECT_TRUE(after.substr(3 * RECORD_SIZE) == file.substr(3 * RECORD_SIZE));
    PlayerRecord stored = decoded(after, 2 * RECORD_SIZE);
    EXPECT_STREQ(reinterpret_cast<char*>(stored.name), "player3");
    EXPECT_EQ(stored.boardSaved, 1);
    EXPECT_EQ(stored.savedLetter1, '+');
    EXPECT_EQ(stored.savedLetter2, 'K');
    EXPECT_EQ(std::memcmp(stored.savedBoard, game.currentRecord.savedBoard, SAVED_BOARD_SIZE), 0);
    EXPECT_EQ(stored.savedBoard[0], playfield[1][1]);
    EXPECT_EQ(stored.savedBoard[21], playfield[2][1]);
    EXPECT_EQ(stored.bestScore[4], 900);  // the file's higher score is kept
    EXPECT_EQ(stored.bestScore[2], 50);   // and the program's own where it is higher
    // The merge works both ways: the higher score from the file also ends up in the record in
    // memory.
    EXPECT_EQ(game.currentRecord.bestScore[4], 900);
}
