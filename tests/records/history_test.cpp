// The history of games in real files in a fresh temporary directory: the
// line's format written and read back, damaged lines passed over, and the
// append that goes in whole or not at all when the file cannot take it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/files.h"
#include "historyreference.h"
#include "records/history.h"
#include "testfiles.h"

namespace {

// Ann's game on board C+ with four characters found.
HistoryEntry annsGame() {
    HistoryEntry entry = {};
    std::strcpy(entry.dateTime, "2026-12-22T10:15:03");
    std::strcpy(reinterpret_cast<char*>(entry.name), "Ann");
    entry.letter1 = 'C';
    entry.letter2 = '+';
    entry.points = 142;
    entry.ghosts = 6;
    entry.keys = 50;
    entry.hits = 45;
    entry.misses = 3;
    entry.millisPlayed = 72415;
    entry.finds[' '] = 5;
    entry.findMillis[' '] = 4210;
    entry.finds['a'] = 30;
    entry.findMillis['a'] = 15007;
    entry.finds['~'] = 9;
    entry.findMillis['~'] = 9999;
    entry.finds[176] = 1;
    entry.findMillis[176] = 2500;
    return entry;
}

const std::string ANNS_LINE =
    "keyhaunt-1\t2026-12-22T10:15:03\tAnn\tC+\t142\t6\t50\t45\t3\t72.415\t32:5:4210,97:30:15007,126:9:9999,176:1:"
    "2500\n";

// The same game as the game writes it now, with its three misses by
// character: Backspace once, q twice.
HistoryEntry annsGameWithMisses() {
    HistoryEntry entry = annsGame();
    entry.vainKept = true;
    entry.vain['\b'] = 1;
    entry.vain['q'] = 2;
    return entry;
}

const std::string ANNS_LINE_2 =
    "keyhaunt-2\t2026-12-22T10:15:03\tAnn\tC+\t142\t6\t50\t45\t3\t72.415\t32:5:4210,97:30:15007,126:9:9999,176:1:"
    "2500\t8:1,113:2\n";

std::string lineOf(const HistoryEntry& entry) {
    char line[HISTORY_LINE_SIZE];
    int length = formatHistoryLine(entry, line, HISTORY_LINE_SIZE);
    return length < 0 ? "(does not fit)" : std::string(line, static_cast<size_t>(length));
}

bool parses(const std::string& line, HistoryEntry& entry) {
    return parseHistoryLine(line.data(), static_cast<int>(line.size()), entry);
}

bool sameEntry(const HistoryEntry& a, const HistoryEntry& b) {
    return lineOf(a) == lineOf(b) && std::memcmp(a.name, b.name, NAME_SIZE) == 0 && a.vainKept == b.vainKept &&
           std::memcmp(a.vain, b.vain, sizeof a.vain) == 0;
}

// The entries readHistoryEntry hands out, as their lines.
std::vector<std::string> readBack() {
    std::vector<std::string> lines;
    HistoryReader reader;
    if (!openHistory(reader)) return {"(no history)"};
    HistoryEntry entry;
    while (readHistoryEntry(reader, entry)) lines.push_back(lineOf(entry));
    closeHistory(reader);
    return lines;
}

struct HistoryDir : TempDir {
    HistoryDir() { fakeReset(); }
    ~HistoryDir() { resetProgram(); }
};

}  // namespace

TEST(HistoryLine, HasItsFormatAndReadsBackAsItWasWritten) {
    HistoryEntry entry = annsGame();
    EXPECT_EQ(lineOf(entry), ANNS_LINE);
    HistoryEntry back;
    ASSERT_TRUE(parses(ANNS_LINE.substr(0, ANNS_LINE.size() - 1), back));
    EXPECT_TRUE(sameEntry(back, entry)) << lineOf(back);
}

// A game's misses by character make the line of the second format; an
// entry read from a line of the first writes back as that line.
TEST(HistoryLine, TheMissesByCharacterMakeTheSecondFormat) {
    HistoryEntry entry = annsGameWithMisses();
    EXPECT_EQ(lineOf(entry), ANNS_LINE_2);
    HistoryEntry back;
    ASSERT_TRUE(parses(ANNS_LINE_2.substr(0, ANNS_LINE_2.size() - 1), back));
    EXPECT_TRUE(back.vainKept);
    EXPECT_EQ(back.vain['\b'], 1);
    EXPECT_EQ(back.vain['q'], 2);
    EXPECT_TRUE(sameEntry(back, entry)) << lineOf(back);

    HistoryEntry first;
    ASSERT_TRUE(parses(ANNS_LINE.substr(0, ANNS_LINE.size() - 1), first));
    EXPECT_FALSE(first.vainKept);
    EXPECT_EQ(first.misses, 3) << "counted, though not by character";
    for (int code = 0; code < HISTORY_CODES; code++) EXPECT_EQ(first.vain[code], 0) << code;
    EXPECT_EQ(lineOf(first), ANNS_LINE);

    HistoryEntry none = annsGameWithMisses();
    std::memset(none.vain, 0, sizeof none.vain);
    none.misses = 0;
    std::string line = lineOf(none);
    EXPECT_EQ(line.substr(line.rfind('\t')), "\t-\n") << "no character typed in vain";
    ASSERT_TRUE(parses(line.substr(0, line.size() - 1), back));
    EXPECT_TRUE(back.vainKept);
}

TEST(HistoryLine, NamesAndBoardsOfEveryKindSurvive) {
    struct {
        const char* name;
        unsigned char letter1, letter2;
        const char* fields;  // the name and boards fields as written
    } const cases[] = {
        {"Ann Lee", 'A', 0, "Ann%20Lee\tA-"},
        {"100%", '+', 0, "100%25\t+-"},
        {"tab\there", '+', 'K', "tab%09here\t+K"},
        {"new\nline", 'K', 0, "new%0Aline\tK-"},
        {"\xb0\xff\x01", 'B', '+', "%B0%FF%01\tB+"},
        {"12345678901234567890123456789", 'J', 0, "12345678901234567890123456789\tJ-"},
        {"~!@#$^&*()_+{}|:\"<>?`-=[]\\;',", 'A', 0, "~!@#$^&*()_+{}|:\"<>?`-=[]\\;',\tA-"},
        // A damaged stored board's letters, which may be any byte: none of
        // them splits the line, reaches a terminal raw or reads back as
        // another letter (L is no set's, - no missing letter).
        {"Ann", '\t', '\n', "Ann\t%09%0A"},
        {"Ann", 0x1b, 0, "Ann\t%1B-"},
        {"Ann", 0, '+', "Ann\t%00+"},
        {"Ann", 'L', '-', "Ann\t%4C%2D"},
        {"Ann", '%', 0xff, "Ann\t%25%FF"},
        {"Ann", 'a', ' ', "Ann\t%61%20"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fields);
        HistoryEntry entry = annsGame();
        std::memset(entry.name, 0, NAME_SIZE);
        std::strncpy(reinterpret_cast<char*>(entry.name), row.name, NAME_SIZE - 1);
        entry.letter1 = row.letter1;
        entry.letter2 = row.letter2;
        std::string line = lineOf(entry);
        size_t start = line.find('\t', line.find('\t') + 1) + 1;
        size_t end = line.find('\t', line.find('\t', start) + 1);
        EXPECT_EQ(line.substr(start, end - start), row.fields);
        HistoryEntry back;
        ASSERT_TRUE(parses(line.substr(0, line.size() - 1), back)) << line;
        EXPECT_TRUE(sameEntry(back, entry));
    }
}

TEST(HistoryLine, AGameWithoutHitsListsNoCharacters) {
    HistoryEntry entry = annsGame();
    std::memset(entry.finds, 0, sizeof entry.finds);
    entry.hits = 0;
    std::string line = lineOf(entry);
    EXPECT_EQ(line.substr(line.rfind('\t')), "\t-\n");
    HistoryEntry back;
    EXPECT_TRUE(parses(line.substr(0, line.size() - 1), back));
}

// Each of these lines is damaged in one way and cannot be read.
TEST(HistoryLine, DamagedLinesAreNotRead) {
    const std::string good = ANNS_LINE.substr(0, ANNS_LINE.size() - 1);
    auto with = [&](int field, const std::string& value) {
        std::string line = good;
        size_t start = 0;
        for (int i = 0; i < field; i++) start = line.find('\t', start) + 1;
        size_t end = line.find('\t', start);
        return line.replace(start, end == std::string::npos ? std::string::npos : end - start, value);
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another tag", with(0, "keyhaunt-2")},
        {"ten fields", good.substr(0, good.rfind('\t'))},
        {"twelve fields", good + "\textra"},
        {"an empty line", ""},
        {"a date without its time", with(1, "2026-12-22")},
        {"a date with a letter", with(1, "2026-1x-22T10:15:03")},
        {"an empty name", with(2, "")},
        {"a raw blank in the name", with(2, "Ann Lee")},
        {"an escape cut short", with(2, "Ann%2")},
        {"an escape that is no hex", with(2, "Ann%G0")},
        {"an escaped NUL", with(2, "Ann%00")},
        {"a name of thirty", with(2, "123456789012345678901234567890")},
        {"no first board letter", with(3, "-A")},
        {"a board letter past K", with(3, "L-")},
        {"one board letter", with(3, "A")},
        {"three board letters", with(3, "A+B")},
        {"a board escape cut short", with(3, "A%0")},
        {"a board escape that is no hex", with(3, "%G1-")},
        {"a raw letter past K after an escape", with(3, "%41L")},
        {"negative points", with(4, "-5")},
        {"points with a letter", with(4, "14x")},
        {"points past 32 bits", with(4, "2147483648")},
        {"no ghosts", with(5, "")},
        {"more hits and misses than keys", with(6, "47")},
        {"seconds without decimals", with(9, "72")},
        {"seconds with two decimals", with(9, "72.41")},
        {"characters found fewer times than the hits", with(10, "32:5:4210,97:30:15007,126:9:9999")},
        {"a character twice", with(10, "32:5:4210,32:30:15007,126:9:9999,176:1:2500")},
        {"characters out of order", with(10, "97:30:15007,32:5:4210,126:9:9999,176:1:2500")},
        {"a character found no times", with(10, "32:5:4210,97:30:15007,126:9:9999,176:1:2500,200:0:5")},
        {"code 0", with(10, "0:1:1,32:4:4210,97:30:15007,126:9:9999,176:1:2500")},
        {"code 256", with(10, "32:5:4210,97:30:15007,126:9:9999,256:1:2500")},
        {"a character without its time", with(10, "32:5:4210,97:30:15007,126:9:9999,176:1")},
        {"a comma at the end", with(10, "32:5:4210,97:30:15007,126:9:9999,176:1:2500,")},
        {"no characters with hits", with(10, "-")},
        {"characters typed in vain in the first format", good + "\t8:1,113:2"},
    };
    for (const auto& [what, line] : cases) {
        HistoryEntry entry;
        EXPECT_FALSE(parses(line, entry)) << what << ": " << line;
    }
}

// Each of these lines of the second format is damaged in its characters
// typed in vain, or in its fields, and cannot be read.
TEST(HistoryLine, DamagedLinesOfTheSecondFormatAreNotRead) {
    const std::string good = ANNS_LINE_2.substr(0, ANNS_LINE_2.size() - 1);
    const std::string head = good.substr(0, good.rfind('\t') + 1);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"eleven fields", good.substr(0, good.rfind('\t'))},
        {"thirteen fields", good + "\textra"},
        {"the first format's tag", "keyhaunt-1" + good.substr(10)},
        {"an empty field", head},
        {"fewer than the misses", head + "8:1,113:1"},
        {"more than the misses", head + "8:1,113:3"},
        {"none though there were misses", head + "-"},
        {"a character twice", head + "113:1,113:2"},
        {"out of order", head + "113:2,8:1"},
        {"a character typed no times", head + "8:1,100:0,113:2"},
        {"code 0", head + "0:1,113:2"},
        {"code 256", head + "8:1,256:2"},
        {"a time as for a find", head + "8:1:300,113:2:400"},
        {"a count without its code", head + "8:1,:2"},
        {"a comma at the end", head + "8:1,113:2,"},
        {"a blank", head + "8:1, 113:2"},
        {"a sign", head + "8:1,113:+2"},
        {"a count past the limit", head + "8:1,113:99999999999"},
    };
    for (const auto& [what, line] : cases) {
        HistoryEntry entry;
        EXPECT_FALSE(parses(line, entry)) << what << ": " << line;
    }
    HistoryEntry entry;
    EXPECT_TRUE(parses(good, entry)) << "the line they were made from";
}

// Whatever surrounds them, the whole lines come back in their order.
TEST(HistoryFile, DamagedLinesArePassedOver) {
    HistoryDir dir;
    HistoryEntry bob = annsGame();
    std::strcpy(reinterpret_cast<char*>(bob.name), "Bob");
    std::string bobs = lineOf(bob);
    std::string tooLong = "keyhaunt-1\t" + std::string(HISTORY_LINE_SIZE + 100, 'x') + "\n";
    writeFileBytes(HISTORY_FILE_NAME, "garbage\n" + ANNS_LINE + "\n" + tooLong + bobs + "keyhaunt-1\tcut\n" +
                                          ANNS_LINE + std::string(3 * HISTORY_LINE_SIZE, 'y') + "\n" + bobs +
                                          ANNS_LINE.substr(0, 40));
    EXPECT_EQ(readBack(), (std::vector<std::string>{ANNS_LINE, bobs, ANNS_LINE, bobs}))
        << "the last line, cut short without its line feed, is no game";
}

// A history written before the misses were kept by character and after it:
// both formats come back, each entry saying whether it kept them.
TEST(HistoryFile, LinesOfBothFormatsAreReadTogether) {
    HistoryDir dir;
    HistoryEntry bob = annsGameWithMisses();
    std::strcpy(reinterpret_cast<char*>(bob.name), "Bob");
    bob.vain['q'] = 1;
    bob.vain[176] = 1;
    std::string bobs = lineOf(bob);
    ASSERT_EQ(bobs.substr(bobs.rfind('\t')), "\t8:1,113:1,176:1\n");
    writeFileBytes(HISTORY_FILE_NAME, ANNS_LINE + ANNS_LINE_2 + bobs + ANNS_LINE);
    EXPECT_EQ(readBack(), (std::vector<std::string>{ANNS_LINE, ANNS_LINE_2, bobs, ANNS_LINE}));
    HistoryReader reader;
    ASSERT_TRUE(openHistory(reader));
    HistoryEntry entry;
    std::vector<std::string> kept;
    while (readHistoryEntry(reader, entry)) {
        kept.push_back(std::string(reinterpret_cast<const char*>(entry.name)) +
                       (entry.vainKept ? " kept " : " counted ") + std::to_string(entry.misses) + ", q " +
                       std::to_string(entry.vain['q']));
    }
    closeHistory(reader);
    EXPECT_EQ(kept, (std::vector<std::string>{"Ann counted 3, q 0", "Ann kept 3, q 2", "Bob kept 3, q 1",
                                              "Ann counted 3, q 0"}))
        << "nothing of one line is left over in the next";
    appendHistory(annsGameWithMisses());
    EXPECT_EQ(fileBytes(HISTORY_FILE_NAME), ANNS_LINE + ANNS_LINE_2 + bobs + ANNS_LINE + ANNS_LINE_2)
        << "a game appends the second format after lines of the first";
}

TEST(HistoryFile, NoFileIsNoHistory) {
    HistoryDir dir;
    EXPECT_EQ(readBack(), (std::vector<std::string>{"(no history)"}));
}

TEST(HistoryFile, AppendsMakeTheFileAsTheUmaskLets) {
    HistoryDir dir;
    HistoryEntry entry = annsGame();
    EXPECT_TRUE(appendHistory(entry));
    EXPECT_TRUE(appendHistory(entry));
    EXPECT_EQ(fileBytes(HISTORY_FILE_NAME), ANNS_LINE + ANNS_LINE);
    struct stat info;
    ASSERT_EQ(stat(HISTORY_FILE_NAME, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, newFileMode());
}

// Whatever stops the file from taking the line, the append fails and leaves
// the file as it was: never a part of a line.
TEST(HistoryFile, AnAppendGoesInWholeOrNotAtAll) {
    struct {
        const char* name;
        bool fileBefore;  // the file holds one line before
        void (*arrange)();
    } const cases[] = {
        {"a directory in the file's place", false, [] { mkdir(HISTORY_FILE_NAME, 0700); }},
        {"a link to a full device", false, [] { symlink("/dev/full", HISTORY_FILE_NAME); }},
        {"a FIFO nobody reads: no wait for a reader", false, [] { mkfifo(HISTORY_FILE_NAME, 0600); }},
        {"a failing write", true, [] { injectFileFault(FILE_WRITE, 1); }},
        {"the size before unknown", true, [] { injectFileFault(FILE_SEEK, 1); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HistoryDir dir;
        if (row.fileBefore) writeFileBytes(HISTORY_FILE_NAME, ANNS_LINE);
        row.arrange();
        EXPECT_FALSE(appendHistory(annsGame()));
        if (row.fileBefore) {
            EXPECT_EQ(fileBytes(HISTORY_FILE_NAME), ANNS_LINE);
        }
    }
}

// A close that fails after the line went in is a failure too: nothing can
// tell whether the line will stay.
TEST(HistoryFile, AFailingCloseIsAFailedAppend) {
    HistoryDir dir;
    injectFileFault(FILE_CLOSE, 1);
    EXPECT_FALSE(appendHistory(annsGame()));
}

// A size limit lets part of the line in; that part is cut back off.
TEST(HistoryFile, APartOfALineThatWentInIsCutBackOff) {
    HistoryDir dir;
    writeFileBytes(HISTORY_FILE_NAME, ANNS_LINE);
    int status = inChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlim_t limit = static_cast<rlim_t>(ANNS_LINE.size() + 20);
        struct rlimit size = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 10;
        return appendHistory(annsGame()) ? 11 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes(HISTORY_FILE_NAME), ANNS_LINE);
}

// The file's last line cut short (a program ended in the middle of its
// append by a crash, a full disk, or an editor that left no line feed): the
// next game starts a line of its own and is read back, and a whole last
// line gets no empty one after it.
TEST(HistoryFile, AnAppendAfterALineCutShortStartsALineOfItsOwn) {
    const std::string cut = ANNS_LINE.substr(0, 40);
    struct {
        const char* name;
        std::string before;
        void (*arrange)();
        std::string after;  // the file then, the game's line being ANNS_LINE
        bool plainUserOnly;
    } const cases[] = {
        {"no file", "", nullptr, ANNS_LINE, false},
        {"a whole last line", ANNS_LINE, nullptr, ANNS_LINE + ANNS_LINE, false},
        {"a last line cut short", cut, nullptr, cut + "\n" + ANNS_LINE, false},
        {"a lone byte", "x", nullptr, "x\n" + ANNS_LINE, false},
        {"a line cut short after a whole one", ANNS_LINE + cut, nullptr, ANNS_LINE + cut + "\n" + ANNS_LINE, false},
        // Where the last byte cannot be read, a line feed goes first: an
        // empty line is no game and is passed over.
        {"the last byte not read", ANNS_LINE, [] { injectFileFault(FILE_READ, 1); }, ANNS_LINE + "\n" + ANNS_LINE,
         false},
        {"a file that only takes writes", ANNS_LINE, [] { chmod(HISTORY_FILE_NAME, 0200); },
         ANNS_LINE + "\n" + ANNS_LINE, true},
    };
    for (const auto& row : cases) {
        // Permissions do not stop root from reading.
        if (row.plainUserOnly && geteuid() == 0) continue;
        SCOPED_TRACE(row.name);
        HistoryDir dir;
        if (!row.before.empty()) writeFileBytes(HISTORY_FILE_NAME, row.before);
        if (row.arrange) row.arrange();
        EXPECT_TRUE(appendHistory(annsGame()));
        chmod(HISTORY_FILE_NAME, 0600);
        EXPECT_EQ(fileBytes(HISTORY_FILE_NAME), row.after);
        std::vector<std::string> games = readBack();
        ASSERT_FALSE(games.empty());
        EXPECT_EQ(games.back(), ANNS_LINE) << "the new game is read back";
    }
}

// The reading goes up to the length the file had when it was opened, with
// the lock let go at once: another program appends meanwhile, and what it
// adds is left for the next reading, a line half there included.
// A reading that ends on a failed read says so, and one that ends at the
// end of the file, or where the file was cut meanwhile, does not: a reader
// that goes by the last games must not take part of them for all.
TEST(HistoryFile, AReadThatFailsIsToldFromTheEnd) {
    struct Case {
        const char* name;
        int failedRead;  // the read to fail, 0 for none
        bool cutMeanwhile;
        std::vector<std::string> lines;
        bool failed;
    } cases[] = {
        {"read to its end", 0, false, {ANNS_LINE, ANNS_LINE}, false},
        {"cut short after it was opened", 0, true, {}, false},
        {"the first read fails", 1, false, {}, true},
    };
    for (const Case& c : cases) {
        HistoryDir dir;
        writeFileBytes(HISTORY_FILE_NAME, ANNS_LINE + ANNS_LINE);
        HistoryReader reader;
        ASSERT_TRUE(openHistory(reader)) << c.name;
        if (c.cutMeanwhile) {
            ASSERT_EQ(truncate(HISTORY_FILE_NAME, 0), 0);
        }
        if (c.failedRead > 0) injectFileFault(FILE_READ, c.failedRead);
        std::vector<std::string> lines;
        HistoryEntry entry;
        while (readHistoryEntry(reader, entry)) lines.push_back(lineOf(entry));
        closeHistory(reader);
        injectFileFault(FILE_READ, 0);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(reader.failed, c.failed) << c.name;
    }
}

TEST(HistoryFile, AReadingTakesWhatWasThereAndHoldsNoLock) {
    HistoryDir dir;
    HistoryEntry bob = annsGame();
    std::strcpy(reinterpret_cast<char*>(bob.name), "Bob");
    const std::string bobs = lineOf(bob);
    writeFileBytes(HISTORY_FILE_NAME, ANNS_LINE);
    HistoryReader reader;
    ASSERT_TRUE(openHistory(reader));
    int status = inChild([] {
        int folder = open(".", O_RDONLY | O_DIRECTORY);
        if (folder < 0 || flock(folder, LOCK_EX | LOCK_NB) != 0) return 10;
        close(folder);
        return appendHistory(annsGame()) ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << "the lock was held while the history is read";
    int fd = open(HISTORY_FILE_NAME, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bobs.data(), 30), 30);
    close(fd);
    std::vector<std::string> lines;
    HistoryEntry entry;
    while (readHistoryEntry(reader, entry)) lines.push_back(lineOf(entry));
    closeHistory(reader);
    EXPECT_EQ(lines, std::vector<std::string>{ANNS_LINE});
    EXPECT_EQ(readBack(), (std::vector<std::string>{ANNS_LINE, ANNS_LINE})) << "the next reading takes the append";
}

namespace {

// A well-formed game of random shape: numbers of every length, codes of
// every range, misses by character or not.
HistoryEntry randomGame(std::mt19937& random) {
    HistoryEntry entry = annsGame();
    auto below = [&](uint32_t bound) { return static_cast<int32_t>(random() % bound); };
    const uint32_t scales[] = {10, 1000, 100000, 10000000};
    entry.points = below(scales[random() % 4]);
    entry.ghosts = below(100);
    entry.millisPlayed = below(scales[random() % 4]) * static_cast<int64_t>(1 + random() % 1000);
    std::memset(entry.finds, 0, sizeof entry.finds);
    std::memset(entry.findMillis, 0, sizeof entry.findMillis);
    entry.hits = 0;
    int kinds = below(30);
    for (int k = 0; k < kinds; k++) {
        int code = 1 + below(HISTORY_CODES - 1);
        int32_t count = 1 + below(scales[random() % 3]);
        if (entry.finds[code] != 0) continue;
        entry.finds[code] = count;
        entry.findMillis[code] = below(scales[random() % 4]) * static_cast<int64_t>(1 + random() % 100000);
        entry.hits += count;
    }
    entry.vainKept = random() % 4 != 0;
    std::memset(entry.vain, 0, sizeof entry.vain);
    entry.misses = 0;
    for (int k = below(6); entry.vainKept && k > 0; k--) {
        int code = 1 + below(HISTORY_CODES - 1);
        if (entry.vain[code] != 0) continue;
        entry.vain[code] = 1 + below(scales[random() % 3]);
        entry.misses += entry.vain[code];
    }
    if (!entry.vainKept) entry.misses = below(50);
    entry.keys = entry.hits + entry.misses + below(10);
    return entry;
}

// The line changed in one way a damaged file or a hand's edit changes it:
// a byte replaced, put in or taken out, a number made longer, shorter or
// led by zeros.
std::string mutated(std::string line, std::mt19937& random) {
    static const std::string likely = "0123456789:,-\t%.+AKLa \n\x01\xff";
    auto anyByte = [&] {
        return random() % 4 == 0 ? static_cast<char>(random() % 256) : likely[random() % likely.size()];
    };
    for (int changes = 1 + static_cast<int>(random() % 3); changes > 0 && !line.empty(); changes--) {
        size_t at = random() % line.size();
        switch (random() % 7) {
        case 6: {
            // A number at a limit, or one past it.
            static const char* const edges[] = {"255",         "256",         "10000000",      "10000001",
                                                "99999999",    "100000000",   "2147483647",    "2147483648",
                                                "999999999",   "1000000000",  "1000000000000", "1000000000001",
                                                "00000000255", "000000000001"};
            size_t digits = line.find_first_of("0123456789", at);
            if (digits == std::string::npos) break;
            size_t after = line.find_first_not_of("0123456789", digits);
            line.replace(digits, after == std::string::npos ? std::string::npos : after - digits,
                         edges[random() % (sizeof edges / sizeof edges[0])]);
            break;
        }
        case 0:
            line[at] = anyByte();
            break;
        case 1:
            line.insert(at, 1, anyByte());
            break;
        case 2:
            line.erase(at, 1 + random() % 3);
            break;
        case 3:
            line.insert(at, std::string(1 + random() % 12, '0'));
            break;
        case 4:
            line.insert(at, std::to_string(random()));
            break;
        default:
            line.erase(at);
            break;
        }
    }
    return line;
}

bool sameReading(const HistoryEntry& a, const HistoryEntry& b) {
    return sameEntry(a, b) && std::memcmp(a.dateTime, b.dateTime, DATE_TIME_SIZE) == 0 &&
           a.millisPlayed == b.millisPlayed && std::memcmp(a.finds, b.finds, sizeof a.finds) == 0 &&
           std::memcmp(a.findMillis, b.findMillis, sizeof a.findMillis) == 0;
}

// The codes an entry lists are those of its counts that are not 0.
bool listsItsCodes(const HistoryEntry& entry) {
    std::string found, vain, listedFound, listedVain;
    for (int code = 0; code < HISTORY_CODES; code++) {
        if (entry.finds[code] != 0) found += static_cast<char>(code);
        if (entry.vain[code] != 0) vain += static_cast<char>(code);
    }
    listedFound.assign(reinterpret_cast<const char*>(entry.foundCodes), static_cast<size_t>(entry.foundCount));
    listedVain.assign(reinterpret_cast<const char*>(entry.vainCodes), static_cast<size_t>(entry.vainCount));
    return found == listedFound && vain == listedVain;
}

}  // namespace

// Well-formed lines of every shape and their damaged copies, each read as
// the line was read before it was read in one pass: taken or passed over
// alike, and what is taken the same to the last count. Then all of them in
// one file, which the reading goes through a block at a time: the same
// lines come back, nothing of one line left in the next.
TEST(HistoryLine, EachLineIsReadAsTheFieldByFieldReadingReadIt) {
    HistoryDir dir;
    std::mt19937 random(22);
    std::string file;
    std::vector<std::string> taken;
    int accepted = 0, refused = 0;
    for (int i = 0; i < 20000; i++) {
        std::string good = lineOf(randomGame(random));
        good.pop_back();
        std::string line = i % 4 == 0 ? good : mutated(good, random);
        HistoryEntry before, now;
        std::memset(&before, 0, sizeof before);
        bool was = reference::parseLine(line.data(), static_cast<int>(line.size()), before);
        bool is = parses(line, now);
        ASSERT_EQ(is, was) << line;
        if (was) {
            ASSERT_TRUE(sameReading(now, before)) << line << "\n" << lineOf(now);
            ASSERT_TRUE(listsItsCodes(now)) << line;
        }
        (was ? accepted : refused)++;
        if (line.find('\n') == std::string::npos && line.size() < HISTORY_LINE_SIZE) {
            file += line + "\n";
            if (was) taken.push_back(lineOf(before));
        }
    }
    EXPECT_GT(accepted, 4000) << "the lines and their copies are read and passed over alike";
    EXPECT_GT(refused, 4000);
    ASSERT_GT(file.size(), 3u * HISTORY_BLOCK_SIZE);
    writeFileBytes(HISTORY_FILE_NAME, file);
    EXPECT_TRUE(readBack() == taken);
}

namespace {

// Lines passed over, of count bytes in all: a file's first block can end
// at any byte of the line after them.
std::string passedOver(size_t count) {
    std::string lines;
    while (lines.size() + 1000 <= count) lines += std::string(999, 'x') + "\n";
    if (lines.size() < count) lines += std::string(count - lines.size() - 1, 'x') + "\n";
    return lines;
}

}  // namespace

// The file is read a block at a time: a line that one block's end cuts in
// two is read whole from both, wherever the cut falls, and a last line cut
// short there is still no game; a line too long for the buffer is dropped
// across the cut, and the line after it read.
TEST(HistoryFile, ALineThatABlocksEndCutsIsReadWhole) {
    HistoryEntry bob = annsGameWithMisses();
    std::strcpy(reinterpret_cast<char*>(bob.name), "Bob");
    const std::string bobs = lineOf(bob);
    const size_t block = HISTORY_BLOCK_SIZE;
    const std::string tooLong = "keyhaunt-1\t" + std::string(HISTORY_LINE_SIZE, '9') + "\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> games;
    } const cases[] = {
        {"the block ends before the line", passedOver(block) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"after its first byte", passedOver(block - 1) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"in its name", passedOver(block - 33) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"in a number of its characters", passedOver(block - 90) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"before its line feed", passedOver(block - ANNS_LINE.size() + 1) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"after its line feed", passedOver(block - ANNS_LINE.size()) + ANNS_LINE + bobs, {ANNS_LINE, bobs}},
        {"the second block's end in a line",
         passedOver(2 * block - bobs.size() - 50) + ANNS_LINE + bobs + ANNS_LINE,
         {ANNS_LINE, bobs, ANNS_LINE}},
        {"a last line cut short at the block's end", passedOver(block - 100) + ANNS_LINE.substr(0, 100), {}},
        {"a last line cut short across it", passedOver(block - 50) + ANNS_LINE.substr(0, 100), {}},
        {"a whole line, then one cut short at the end",
         passedOver(block - ANNS_LINE.size() - 60) + ANNS_LINE + bobs.substr(0, 60),
         {ANNS_LINE}},
        {"a line too long across it", passedOver(block - 4000) + tooLong + bobs, {bobs}},
        {"a line too long to the block's end", passedOver(block - tooLong.size() + 1) + tooLong + bobs, {bobs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryDir dir;
        writeFileBytes(HISTORY_FILE_NAME, c.file);
        EXPECT_TRUE(readBack() == c.games);
    }
}
