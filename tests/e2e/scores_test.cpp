// `keyhaunt --scores`, the built program run with pipes and no terminal, on
// player files made byte by byte: the table it writes in a UTF-8 and in a C
// locale, a damaged file read as the game reads it, each way the file can be
// missing or unreadable, an output that takes nothing, and the player file's
// lock, waited for before reading and let go before writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "piperun.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

const std::string HEADER = "    #  Player                          Board   Best score  Most ghosts\n";

struct Board {
    char letter;
    int32_t best;
    int16_t ghosts;
};

// A record numbered number with the 30 bytes of nameBytes and the boards' scores.
std::string record(int16_t number, const std::string& nameBytes, const std::vector<Board>& boards) {
    StoredRecord stored;
    stored.recordNo = number;
    stored.name = nameBytes;
    for (const Board& board : boards) {
        stored.bestScore[board.letter - 'A'] = board.best;
        stored.mostGhosts[board.letter - 'A'] = board.ghosts;
    }
    return recordBytes(stored);
}

// Ann with three boards, Bob with none, bob with ghosts but no score, and a
// name whose bytes would clear the screen and ring the bell if sent raw
// (ESC [ 2 J, BEL, and 0x9B, the one-byte CSI).
std::string severalPlayers() {
    return record(1, nameField("Ann"), {{'A', 412, 7}, {'C', 130, 2}, {'K', 1000000, 250}}) +
           record(2, nameField("Bob", ' '), {}) + record(3, nameField("bob"), {{'B', 0, 3}}) +
           record(4, nameField("Mal\x1b[2J\x07\x9b"), {{'D', 57, 1}});
}

const std::string SEVERAL_UTF8 =
    HEADER +
    "    1  Ann                               A            412            7\n"
    "                                         C            130            2\n"
    "                                         K        1000000          250\n"
    "    2  Bob                               -\n"
    "    3  bob                               B              0            3\n"
    "    4  Mal\u2190[2J\u2022\u00a2                         D             57            1\n";
const std::string SEVERAL_ASCII = HEADER +
                                  "    1  Ann                               A            412            7\n"
                                  "                                         C            130            2\n"
                                  "                                         K        1000000          250\n"
                                  "    2  Bob                               -\n"
                                  "    3  bob                               B              0            3\n"
                                  "    4  Mal<[2J*c                         D             57            1\n";

// A name of 30 bytes with no NUL, one with bytes of an escape sequence after
// its NUL, numbers no game makes, and stray bytes short of a record at the end.
std::string damagedFile() {
    std::string tail = "\x1b]0;stray\x07\x1b[2J" + std::string(1000, 'x');
    return record(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", {{'E', 99, 9}}) +
           record(2, std::string("Zed\0\x1b]0;pwned\x07", 14) + std::string(16, '\x9b'), {}) +
           record(3, nameField("Neg"), {{'F', -5, -1}, {'G', INT32_MIN, INT16_MIN}, {'H', INT32_MAX, INT16_MAX}}) +
           tail;
}

const std::string DAMAGED = HEADER +
                            "    1  ABCDEFGHIJKLMNOPQRSTUVWXYZabcd    E             99            9\n"
                            "    2  Zed                               -\n"
                            "    3  Neg                               F             -5           -1\n"
                            "                                         G    -2147483648       -32768\n"
                            "                                         H     2147483647        32767\n";

// What stands in the directory as "Names".
enum NamesKind { NO_FILE, BYTES, DIRECTORY, FIFO, DEVICE, LINK_LOOP, UNREADABLE };

void makeNames(const ScratchDir& dir, NamesKind setup, const std::string& bytes) {
    std::string names = dir.file("Names");
    switch (setup) {
    case NO_FILE:
        break;
    case BYTES:
        writeFileBytes(names, bytes);
        break;
    case DIRECTORY:
        ASSERT_EQ(mkdir(names.c_str(), 0700), 0);
        break;
    case FIFO:
        ASSERT_EQ(mkfifo(names.c_str(), 0600), 0);
        break;
    case DEVICE:
        ASSERT_EQ(symlink("/dev/zero", names.c_str()), 0);
        break;
    case LINK_LOOP:
        ASSERT_EQ(symlink("Names", names.c_str()), 0);
        break;
    case UNREADABLE:
        writeFileBytes(names, severalPlayers());
        ASSERT_EQ(chmod(names.c_str(), 0), 0);
        break;
    }
}

// Code points of UTF-8 text; -1 for a byte that starts no whole character.
std::vector<long> codePoints(const std::string& text) {
    std::vector<long> points;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        bool whole = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        long point = extra > 0 ? lead & (0x3F >> extra) : lead;
        for (int k = 1; whole && k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            whole = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        points.push_back(whole ? point : -1);
        i += whole ? static_cast<size_t>(extra) + 1 : 1;
    }
    return points;
}

// Each line fits 80 columns, and nothing in it could steer a terminal: no
// control character but the line feeds (C0, DEL or C1), no broken UTF-8.
void expectPlainLines(const std::string& out, const std::string& what) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<long> points = codePoints(line);
        EXPECT_LE(points.size(), 80u) << what << ": " << line;
        for (long point : points) {
            bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
            EXPECT_FALSE(control) << what << ": code point " << point << " in " << line;
        }
    }
}

PipeOutcome listIn(const ScratchDir& dir, const std::string& lang) {
    return runWithPipes({.args = {"--scores"}, .workDir = dir.path, .env = {"LANG=" + lang}});
}

}  // namespace

TEST(Scores, EachPlayerFileGivesItsTableOrItsMessage) {
    const std::string cannotRead = "keyhaunt: cannot read the player file Names: ";
    struct Case {
        const char* what;
        NamesKind setup;
        std::string bytes;
        const char* lang;
        std::string out, err;
        int status;
    } cases[] = {
        {"several players, UTF-8", BYTES, severalPlayers(), "C.UTF-8", SEVERAL_UTF8, "", 0},
        {"several players, C", BYTES, severalPlayers(), "C", SEVERAL_ASCII, "", 0},
        {"several players, POSIX", BYTES, severalPlayers(), "POSIX", SEVERAL_ASCII, "", 0},
        {"damaged, UTF-8", BYTES, damagedFile(), "C.UTF-8", DAMAGED, "", 0},
        {"damaged, C", BYTES, damagedFile(), "C", DAMAGED, "", 0},
        // The game creates "Names" empty before its first record.
        {"empty", BYTES, "", "C.UTF-8", HEADER, "", 0},
        {"only stray bytes", BYTES, std::string(layout::RECORD - 1, '\x1b'), "C.UTF-8", HEADER, "", 0},
        {"no file", NO_FILE, "", "C.UTF-8", "", "keyhaunt: no player file Names in this directory\n", 1},
        {"a directory", DIRECTORY, "", "C.UTF-8", "", cannotRead + "Is a directory\n", 1},
        // A FIFO with no writer must not hold the program up.
        {"a FIFO", FIFO, "", "C.UTF-8", "", cannotRead + "Not a regular file\n", 1},
        {"a device", DEVICE, "", "C.UTF-8", "", cannotRead + "Not a regular file\n", 1},
        {"a link to itself", LINK_LOOP, "", "C.UTF-8", "", cannotRead + "Too many levels of symbolic links\n", 1},
        {"unreadable", UNREADABLE, "", "C.UTF-8", "", cannotRead + "Permission denied\n", 1},
    };
    for (const Case& c : cases) {
        // Permissions do not stop root.
        if (c.setup == UNREADABLE && geteuid() == 0) continue;
        ScratchDir dir;
        makeNames(dir, c.setup, c.bytes);
        PipeOutcome outcome = listIn(dir, c.lang);
        EXPECT_FALSE(outcome.timedOut) << c.what;
        EXPECT_EQ(outcome.out, c.out) << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
        expectPlainLines(outcome.out, c.what);
        // Listing changes nothing.
        if (c.setup == BYTES) {
            EXPECT_EQ(fileBytes(dir.file("Names")), c.bytes) << c.what;
        }
    }
}

// Every byte a name can hold, in both character sets: 30 names of the 256
// codes but NUL, as long as names get.
TEST(Scores, NoByteOfANameReachesTheOutputRaw) {
    std::string bytes;
    for (int code = 1, number = 1; code < 256; ++number) {
        std::string name;
        for (; code < 256 && name.size() < layout::NAME_BYTES; ++code) name += static_cast<char>(code);
        bytes += record(static_cast<int16_t>(number), name + std::string(layout::NAME_BYTES - name.size(), '\0'),
                        {{'A', 1, 1}});
    }
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), bytes);
    for (const char* lang : {"C.UTF-8", "C"}) {
        PipeOutcome outcome = listIn(dir, lang);
        EXPECT_EQ(outcome.status, 0) << lang;
        EXPECT_EQ(outcome.err, "") << lang;
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 10) << lang << "\n" << outcome.out;
        expectPlainLines(outcome.out, lang);
    }
}

// A full disk must not pass for a written table.
TEST(Scores, AnOutputThatTakesNothingFails) {
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), severalPlayers());
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    PipeOutcome outcome = runWithPipes({.args = {"--scores"}, .workDir = dir.path, .output = full});
    close(full);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "keyhaunt: cannot write the output: No space left on device\n");
}

// Into a pipe whose reader has gone, each text the options write ends the
// program by SIGPIPE without a word, as a filter ends, even when the parent
// left the signal ignored.
TEST(Scores, EveryOptionIntoAClosedPipeEndsQuietlyBySigpipe) {
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), severalPlayers());
    writeFileBytes(dir.file("Keyhaunt.log"),
                   "keyhaunt-1\t2026-12-20T09:00:00\tAnn\tA-\t40\t0\t50\t40\t6\t60.000\t"
                   "32:12:6000,97:10:4000,100:6:5100,102:4:5000,115:8:4800\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--scores"}, {"--stats", "Ann"}}) {
        PipeOutcome readable = runWithPipes({.args = args, .workDir = dir.path});
        ASSERT_EQ(readable.status, 0) << args[0] << ": " << readable.err;
        for (bool ignored : {false, true}) {
            int closed[2];
            ASSERT_EQ(pipe(closed), 0);
            close(closed[0]);
            PipeOutcome outcome =
                runWithPipes({.args = args, .workDir = dir.path, .output = closed[1], .ignorePipeSignal = ignored});
            close(closed[1]);
            std::string what = args[0] + (ignored ? ", SIGPIPE ignored" : "");
            EXPECT_EQ(outcome.signal, SIGPIPE) << what << ": status " << outcome.status;
            EXPECT_EQ(outcome.err, "") << what;
        }
    }
}

// A game in the same directory writes under the lock; the table shows the
// file as that access left it, not halfway.
TEST(Scores, TheListingWaitsForTheLock) {
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), record(1, nameField("Early"), {}));
    int lock = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    PipeRun run = pipeStart({.args = {"--scores"}, .workDir = dir.path});
    struct pollfd out = {run.out, POLLIN, 0};
    EXPECT_EQ(poll(&out, 1, 300), 0) << "the table came while the lock was held";
    writeFileBytes(dir.file("Names"), record(1, nameField("Early"), {}) + record(2, nameField("Late"), {{'B', 5, 0}}));
    flock(lock, LOCK_UN);
    close(lock);
    PipeOutcome outcome = pipeFinish(run);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, HEADER +
                               "    1  Early                             -\n"
                               "    2  Late                              B              5            0\n");
}

// A reader that stops reading (a pager left open) must not hold up a game
// that wants the lock.
TEST(Scores, TheLockIsLetGoBeforeTheTableIsWritten) {
    ScratchDir dir;
    std::string bytes;
    for (int16_t number = 1; number <= 3000; ++number) {
        bytes += record(number, nameField("Player" + std::to_string(number)), {{'A', number, 1}});
    }
    writeFileBytes(dir.file("Names"), bytes);
    // The read side must not be inherited, or the program would hold it open itself.
    int stalled[2];
    ASSERT_EQ(pipe2(stalled, O_CLOEXEC), 0);
    PipeRun run = pipeStart({.args = {"--scores"}, .workDir = dir.path, .output = stalled[1]});
    close(stalled[1]);
    // The table is far larger than a pipe holds: once what the pipe holds
    // stops growing, the program waits in the middle of writing.
    int held = 0, before = -1;
    long long deadline = pipeMillis() + 5000;
    while (pipeMillis() < deadline && (held == 0 || held != before)) {
        before = held;
        usleep(200000);
        ioctl(stalled[0], FIONREAD, &held);
    }
    ASSERT_GT(held, 0) << "nothing was written";
    ASSERT_LT(static_cast<size_t>(held), 3000 * HEADER.size()) << "the whole table went into the pipe";
    int lock = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is still held while the table is written";
    close(lock);
    close(stalled[0]);
    PipeOutcome outcome = pipeFinish(run);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_NE(outcome.status, 0);
}

// Record numbers end at 32767, and the game never reads a record past that
// one: the table lists the players up to it and says how many whole
// records it left out. The file is sparse, most of its records blank.
TEST(Scores, TheRecordsPastTheLastNumberAreCountedNotListed) {
    constexpr int LAST = 32767;
    struct Case {
        const char* what;
        int records;  // whole records, the last one listed and the one after named
        int stray;    // bytes of a record cut short after them
        std::string note;
    } const cases[] = {
        {"as many as there are numbers", LAST, 0, ""},
        {"one more", LAST + 1, 0, "  (1 record past record 32767 left out: the game never reads them)\n"},
        {"three more and a part", LAST + 3, 100,
         "  (3 records past record 32767 left out: the game never reads them)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        int fd = open(dir.file("Names").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.records) * layout::RECORD + c.stray), 0);
        auto put = [&](int number, const char* name) {
            std::string bytes = record(static_cast<int16_t>(number), nameField(name), {{'A', number, 1}});
            off_t at = static_cast<off_t>(number - 1) * layout::RECORD;
            ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        };
        put(1, "First");
        put(LAST, "Last");
        if (c.records > LAST) put(LAST + 1, "Beyond");
        close(fd);
        PipeOutcome outcome = listIn(dir, "C.UTF-8");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const std::string last = "32767  Last                              A          32767            1\n";
        ASSERT_GE(outcome.out.size(), last.size() + c.note.size());
        EXPECT_EQ(outcome.out.substr(outcome.out.size() - last.size() - c.note.size()), last + c.note);
        EXPECT_EQ(outcome.out.find("Beyond"), std::string::npos);
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1 + LAST + (c.note.empty() ? 0 : 1));
        expectPlainLines(outcome.out, c.what);
    }
}
