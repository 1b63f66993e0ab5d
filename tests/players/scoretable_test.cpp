// The score table in the program itself: a player's lines stay inside their
// buffer and under their headings whatever the numbers and the name, and a
// failure of the file layer that real files seldom give (an error in the
// middle of reading) gives a message and no half table, with the lock let go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "frame/files.h"
#include "players/scoretable.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testrecords.h"

namespace {

ScoreRow rowOf(const char* name, int nameLength) {
    ScoreRow row = {};
    std::memcpy(row.name, name, static_cast<size_t>(nameLength));
    row.nameLength = nameLength;
    return row;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Where each heading ends in the table's first line.
size_t headingEnd(const char* heading) { return std::string(SCORE_TABLE_HEADER).find(heading) + std::strlen(heading); }

// Standard output and standard error sent to files while the table is
// listed in this process.
struct CapturedOutput {
    std::string out, err;
};

CapturedOutput listCaptured(int* status) {
    std::fflush(stdout);
    std::fflush(stderr);
    int saved[2] = {dup(1), dup(2)};
    const char* paths[2] = {"captured-out", "captured-err"};
    for (int fd = 1; fd <= 2; ++fd) {
        int file = open(paths[fd - 1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, fd);
        close(file);
    }
    *status = listScores(false);
    for (int fd = 1; fd <= 2; ++fd) {
        dup2(saved[fd - 1], fd);
        close(saved[fd - 1]);
    }
    return {fileBytes(paths[0]), fileBytes(paths[1])};
}

}  // namespace

// The widest a player gets: a 30-byte name of three-byte glyphs with no NUL,
// and every board with numbers of the most digits and signs.
TEST(ScoreTable, APlayersLinesStayInTheirBufferAndUnderTheirHeadings) {
    struct Case {
        const char* what;
        int32_t best;
        int16_t ghosts;
    } cases[] = {
        {"lowest", INT32_MIN, INT16_MIN},
        {"highest", INT32_MAX, INT16_MAX},
        {"ghosts alone", 0, 1},
        {"score alone", 1, 0},
    };
    const size_t boardColumn = headingEnd("Board") - 3;  // the middle of "Board"
    for (const Case& c : cases) {
        ScoreRow row = rowOf(
            "\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf\xc4\xc5\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf\xc4\xc5"
            "\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf\xc4\xc5",
            NAME_SIZE);
        for (int board = 0; board < BOARD_LETTERS; ++board) {
            row.bestScore[board] = c.best;
            row.mostGhosts[board] = c.ghosts;
        }
        for (bool utf8 : {true, false}) {
            std::vector<char> buffer(SCORE_ROW_BYTES_MAX + 16, '#');
            int count = formatScoreRow(row, SCORE_TABLE_PLAYERS, utf8, buffer.data());
            ASSERT_LE(count, SCORE_ROW_BYTES_MAX) << c.what;
            ASSERT_GT(count, 0) << c.what;
            EXPECT_EQ(buffer[static_cast<size_t>(count) - 1], '\n') << c.what << ": the last line is cut short";
            EXPECT_EQ(std::string(buffer.data() + SCORE_ROW_BYTES_MAX, 16), std::string(16, '#')) << c.what;
            if (utf8) continue;
            // One byte a column from here on.
            std::vector<std::string> lines = linesOf(std::string(buffer.data(), static_cast<size_t>(count)));
            ASSERT_EQ(lines.size(), static_cast<size_t>(BOARD_LETTERS)) << c.what;
            for (int board = 0; board < BOARD_LETTERS; ++board) {
                const std::string& line = lines[static_cast<size_t>(board)];
                std::string where = std::string(c.what) + ", line " + std::to_string(board) + ": " + line;
                EXPECT_LE(line.size(), static_cast<size_t>(SCORE_TABLE_WIDTH)) << where;
                ASSERT_GT(line.size(), boardColumn) << where;
                EXPECT_EQ(line[boardColumn], 'A' + board) << where;
                std::string best = std::to_string(c.best), ghosts = std::to_string(c.ghosts);
                EXPECT_EQ(line.substr(headingEnd("Best score") - best.size(), best.size()), best) << where;
                EXPECT_EQ(line.substr(headingEnd("Most ghosts") - ghosts.size()), ghosts) << where;
                EXPECT_EQ(line.substr(0, 5), board == 0 ? "32767" : "     ") << where;
            }
        }
    }
}

TEST(ScoreTable, TheNameIsTakenAsTheGameReadsIt) {
    struct Case {
        std::string field;  // the 30 bytes
        int length;
    } cases[] = {
        {nameField("Ann"), 3},
        {nameField("Ann", ' '), 3},
        {std::string("Ann\0Bob", 7) + std::string(23, 'x'), 3},
        {std::string(30, 'z'), 30},
        {std::string(29, 'y') + '\0', 29},
        {std::string(30, '\0'), 0},
    };
    for (const Case& c : cases) {
        PlayerRecord record = {};
        std::memcpy(record.name, c.field.data(), NAME_SIZE);
        record.bestScore[3] = 12;
        record.mostGhosts[4] = 5;
        ScoreRow row;
        takeScoreRow(record, row);
        EXPECT_EQ(row.nameLength, c.length) << c.field;
        EXPECT_EQ(std::memcmp(row.name, c.field.data(), static_cast<size_t>(c.length)), 0) << c.field;
        EXPECT_EQ(row.bestScore[3], 12);
        EXPECT_EQ(row.mostGhosts[4], 5);
    }
}

TEST(ScoreTable, AFailingReadGivesAMessageAndNoHalfTable) {
    // The file is read a block at a time: one of more records than a block
    // holds has its first records read before the second block's read.
    constexpr int TWO_BLOCKS = PLAYER_FILE_BLOCK_SIZE / RECORD_SIZE + 3;
    struct Case {
        FileOp op;
        int nthCall;
        int status;
        bool table;
        std::string err;
        int records = 3;  // Ann, Bob, Cy and more
    } cases[] = {
        {FILE_OPEN, 1, 1, false, "keyhaunt: cannot read the player file Names: Input/output error\n"},
        {FILE_READ, 1, 1, false, "keyhaunt: cannot read the player file Names: Input/output error\n"},
        {FILE_READ, 2, 1, false, "keyhaunt: cannot read the player file Names: Input/output error\n", TWO_BLOCKS},
        // Whatever a close says, what was read stays read.
        {FILE_CLOSE, 1, 0, true, ""},
        // A lock that cannot be had leaves the listing unguarded, as it leaves the game.
        {FILE_LOCK, 1, 0, true, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string bytes =
            encoded(namedRecord(1, "Ann")) + encoded(namedRecord(2, "Bob")) + encoded(namedRecord(3, "Cy"));
        for (int k = 4; k <= c.records; k++) bytes += encoded(namedRecord(static_cast<int16_t>(k), "More"));
        writeFileBytes(PLAYER_FILE_NAME, bytes);
        injectFileFault(c.op, c.nthCall);
        int status = -1;
        CapturedOutput output = listCaptured(&status);
        injectFileFault(c.op, 0);
        std::string what = "call " + std::to_string(c.nthCall) + " of kind " + std::to_string(c.op);
        EXPECT_EQ(status, c.status) << what;
        EXPECT_EQ(output.err, c.err) << what;
        EXPECT_EQ(output.out, c.table ? std::string(SCORE_TABLE_HEADER) +
                                            "    1  Ann                               -\n"
                                            "    2  Bob                               -\n"
                                            "    3  Cy                                -\n"
                                      : "")
            << what;
        // The lock is let go on every way out.
        int lock = open(".", O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << what;
        close(lock);
    }
}

// The records are read a block at a time: each comes out whole, the one
// that a block's end cuts in two among them, the whole records up to the
// file's end, a last record cut short at a block's end or across it left
// out as before; and one read is made a block, none after the last.
TEST(ScoreTable, ReadsTheRecordsABlockAtATime) {
    const int r = PLAYER_FILE_BLOCK_SIZE / RECORD_SIZE;
    const size_t toTheEnd = PLAYER_FILE_BLOCK_SIZE - static_cast<size_t>(r) * RECORD_SIZE;
    struct Case {
        const char* what;
        int records;
        size_t tail;  // stray bytes after them
    } const cases[] = {
        {"a record across the block's end", r + 3, 0},
        {"the last record cut at the block's end", r, toTheEnd},
        {"the last record cut across it", r, 1000},
        {"three blocks and a part", 2 * r + 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string bytes, table = SCORE_TABLE_HEADER;
        for (int n = 1; n <= c.records; n++) {
            PlayerRecord record = namedRecord(static_cast<int16_t>(n), ("player " + std::to_string(n)).c_str());
            record.bestScore[n % BOARD_LETTERS] = n;
            bytes += encoded(record);
            ScoreRow row;
            takeScoreRow(record, row);
            char lines[SCORE_ROW_BYTES_MAX];
            table += std::string(lines, static_cast<size_t>(formatScoreRow(row, n, false, lines)));
        }
        writeFileBytes(PLAYER_FILE_NAME, bytes + std::string(c.tail, 'z'));
        int status = -1;
        CapturedOutput output = listCaptured(&status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(output.out == table) << output.out.substr(0, 400);
        EXPECT_EQ(output.err, "");
    }
    // Three reads for the last case, two blocks and a part; no fourth.
    for (int nth : {3, 4}) {
        TempDir dir;
        std::string bytes;
        for (int n = 1; n <= 2 * r + 10; n++) bytes += encoded(namedRecord(static_cast<int16_t>(n), "p"));
        writeFileBytes(PLAYER_FILE_NAME, bytes);
        injectFileFault(FILE_READ, nth);
        int status = -1;
        listCaptured(&status);
        injectFileFault(FILE_READ, 0);
        EXPECT_EQ(status, nth <= 3 ? 1 : 0) << "read " << nth << " failing";
    }
}
