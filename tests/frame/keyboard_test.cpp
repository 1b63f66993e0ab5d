// The console's keyboard over the scripted terminal: the polls and their
// pacing, with one poll a wait and with the real terminal's batch, the waits
// of play and of the prompts, the drain, the end of input, and the character
// search of the prompts.
#include <gtest/gtest.h>

#include <string>

#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/keys.h"
#include "frame/platform.h"

namespace {

// ---- Keyboard ----

TEST(ConsoleKeys, PollReturnsTypedKeysThenZeroOnEmptyPolls) {
    fakeReset();
    fakeType("k");
    fakeIdle(2);
    fakeType("\x1b[A");
    EXPECT_EQ(pollKey(), 'k');
    EXPECT_EQ(pollKey(), 0);
    EXPECT_EQ(pollKey(), 0);
    EXPECT_EQ(pollKey(), 0);
    EXPECT_EQ(pollKey(), 72);
    EXPECT_THROW(pollKey(), ScriptEnded);
}

TEST(ConsoleKeys, UpArrowReadByAWaitForNonZeroIsH) {
    fakeReset();
    fakeType("\x1b[A");
    int key = 0;
    while (key == 0) key = pollKey();
    EXPECT_EQ(key, 'H');
}

TEST(ConsoleKeys, LoneEscapeAfterTheWait) {
    fakeReset();
    fakeType("\x1b");
    fakeIdle(3000);
    long polls = 0;
    int key = 0;
    while (key == 0 && polls < 3000) {
        key = pollKey();
        polls++;
    }
    EXPECT_EQ(key, 27);
    EXPECT_GE(polls * POLL_SLICE_MICROS, ESCAPE_WAIT_MICROS);
    EXPECT_LE(polls * POLL_SLICE_MICROS, ESCAPE_WAIT_MICROS + 2 * POLL_SLICE_MICROS);
}

TEST(ConsoleKeys, SequenceSplitByEmptyPollsStillDecodes) {
    fakeReset();
    fakeType("\x1b[");
    fakeIdle(5);
    fakeType("1;5Ax");
    fakeIdle(3);
    std::string keys;
    for (int i = 0; i < 9; i++) keys += static_cast<char>(pollKey());
    // Bytes that make no key yet end no poll: the five empty ones, then x.
    EXPECT_EQ(keys, std::string(5, 0) + std::string("x\0\0\0", 4));
}

TEST(ConsoleKeys, EachEmptyPollWaitsOneSliceWithAbsoluteDeadlines) {
    fakeReset();
    fakeIdle(100000);
    long long start = fakeNow();
    for (int i = 0; i < 100000; i++) ASSERT_EQ(pollKey(), 0);
    EXPECT_EQ(fakeNow() - start, 100000 * POLL_SLICE_MICROS);
    fakeType("k");  // every idle read was taken, one per poll
    EXPECT_EQ(pollKey(), 'k');
}

TEST(ConsoleKeys, KeysEndTheirWaitAtOnceAndTheDeadlinesHold) {
    fakeReset();
    fakeIdle(5);
    fakeType("abc");
    fakeIdle(5);
    long long start = fakeNow();
    for (int i = 0; i < 5; i++) ASSERT_EQ(pollKey(), 0);
    EXPECT_EQ(pollKey(), 'a');
    EXPECT_EQ(fakeNow() - start, 5 * POLL_SLICE_MICROS);  // the key cut its wait short
    EXPECT_EQ(fakeUnread(), "");
    EXPECT_EQ(pollKey(), 'b');  // decoded already: no read, no wait
    EXPECT_EQ(pollKey(), 'c');
    EXPECT_EQ(fakeNow() - start, 5 * POLL_SLICE_MICROS);
    for (int i = 0; i < 5; i++) ASSERT_EQ(pollKey(), 0);
    // Only the empty polls stand for slices: the key's poll, cut short, for none.
    EXPECT_EQ(fakeNow() - start, 10 * POLL_SLICE_MICROS);
}

TEST(ConsoleKeys, PacingCatchesUpAfterWorkAndResyncsAfterALongStop) {
    fakeReset();
    fakeIdle(1000);
    long long start = fakeNow();
    for (int i = 0; i < 10; i++) pollKey();
    fakeAdvance(35);  // the game worked for three and a half slices
    for (int i = 0; i < 10; i++) pollKey();
    EXPECT_EQ(fakeNow() - start, 20 * POLL_SLICE_MICROS);

    fakeAdvance(5LL * 1000000);  // a long stop: the lost slices are not made up
    long long resumed = fakeNow();
    for (int i = 0; i < 10; i++) pollKey();
    EXPECT_EQ(fakeNow() - resumed, 10 * POLL_SLICE_MICROS);
}

// ---- Keyboard, with the real terminal's batch of polls ----

constexpr int BATCH = 3000;
constexpr long long BATCH_MICROS = BATCH * POLL_SLICE_MICROS;

// The console as the program runs it: many empty polls between two waits on
// the keyboard.
void openWithBatch() {
    fakeReset();
    fakeSetPollBatch(BATCH);
    consoleOpen();
}

int readsSeen = 0;
void countRead(int) { readsSeen++; }

// Polls that all find no key.
void emptyPolls(int count) {
    for (int i = 0; i < count; i++) ASSERT_EQ(pollKey(), 0) << "poll " << i;
}

TEST(ConsoleBatch, EmptyPollsAreCountedWithoutAWaitUntilTheBatchEnds) {
    openWithBatch();
    fakeIdle(2 * BATCH);
    readsSeen = 0;
    fakeReadHook = countRead;
    long long start = fakeNow();
    emptyPolls(BATCH - 1);
    EXPECT_EQ(readsSeen, 0);
    EXPECT_EQ(fakeNow(), start);
    emptyPolls(1);  // the batch's last poll waits on the keyboard
    EXPECT_EQ(readsSeen, 1);
    EXPECT_EQ(fakeNow() - start, BATCH_MICROS);
    emptyPolls(BATCH);
    EXPECT_EQ(readsSeen, 2);
    EXPECT_EQ(fakeNow() - start, 2 * BATCH_MICROS);
}

TEST(ConsoleBatch, EachBatchWaitsToAnAbsoluteDeadline) {
    openWithBatch();
    fakeIdle(3 * BATCH);
    long long start = fakeNow();
    emptyPolls(BATCH / 2);
    fakeAdvance(12000);  // the game worked 12 ms within the batch
    emptyPolls(BATCH - BATCH / 2);
    EXPECT_EQ(fakeNow() - start, BATCH_MICROS) << "the wait makes up only the rest of the batch";
    fakeAdvance(BATCH_MICROS + 5000);  // a batch whose work overran it by 5 ms
    emptyPolls(BATCH);
    EXPECT_EQ(fakeNow() - start, 2 * BATCH_MICROS + 5000) << "no wait when the deadline has passed";
    emptyPolls(BATCH);
    EXPECT_EQ(fakeNow() - start, 3 * BATCH_MICROS) << "the next wait is shorter by the overrun";
}

TEST(ConsoleBatch, AKeyEndsTheWaitAtOnceAndTheNextWaitMakesUpTheBatch) {
    openWithBatch();
    fakeWait(12000);
    fakeType("k");
    fakeIdle(2 * BATCH);
    long long start = fakeNow();
    emptyPolls(BATCH - 1);
    EXPECT_EQ(pollKey(), 'k');
    EXPECT_EQ(fakeNow() - start, 12000) << "the key came 12 ms into the wait and ended it";
    emptyPolls(BATCH);
    // The batch's empty polls stand for their slices, the key's poll for none.
    EXPECT_EQ(fakeNow() - start, 2 * BATCH_MICROS - POLL_SLICE_MICROS);
}

TEST(ConsoleBatch, ALoneEscapeIsKnownAtTheEndOfItsWaitNotOfTheBatch) {
    openWithBatch();
    fakeType("\x1b");
    fakeIdle(BATCH);
    long long start = fakeNow();
    emptyPolls(BATCH - 1);  // the batch's wait reads the Escape and waits on for what follows it
    EXPECT_EQ(pollKey(), 27);
    EXPECT_EQ(fakeNow() - start, ESCAPE_WAIT_MICROS);
}

TEST(ConsoleBatch, PacingStartsAfreshAfterAPauseAndAfterALongStop) {
    openWithBatch();
    fakeIdle(3 * BATCH);
    emptyPolls(BATCH);
    pauseBriefly(50);  // shorter than a stop that pacing gives up on by itself
    long long resumed = fakeNow();
    emptyPolls(BATCH);
    EXPECT_EQ(fakeNow() - resumed, BATCH_MICROS) << "the pause is not taken for time the polls have to make up";
    fakeAdvance(5LL * 1000000);  // a long stop without a pause
    resumed = fakeNow();
    emptyPolls(BATCH);
    EXPECT_EQ(fakeNow() - resumed, BATCH_MICROS);
}

TEST(ConsoleKeys, DrainKeys) {
    struct Case {
        const char* typed;
        unsigned char lastKey;
        const char* remaining;
    };
    const Case cases[] = {
        {"abc", 0, ""}, {"abcdefghijkl", 'j', "kl"}, {"abcdefghij", 'j', ""}, {"ab\x1b[Acdefghi", 'h', "i"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        fakeReset();
        fakeType(c.typed);
        fakeIdle(20);
        EXPECT_EQ(drainKeys(), c.lastKey) << c.typed;
        std::string rest;
        for (int key = pollKey(); key != 0; key = pollKey()) rest += static_cast<char>(key);
        EXPECT_EQ(rest, c.remaining) << c.typed;
    }
}

TEST(ConsoleKeys, AwaitKey) {
    struct Case {
        const char* typed;  // after a few empty polls
        const char* accepted;
        bool anyCase;
        unsigned char key;
        const char* remaining;
    };
    const Case cases[] = {
        {"xqby", "ab", false, 'b', "y"},
        {"Bb", "b", false, 'b', ""},
        {"\x01", nullptr, false, 1, ""},
        {"\x1b[Ak", nullptr, false, 'H', "k"},  // the up arrow's 0 passes, its scan code is a key
        {"\x1b[Ak", "k", false, 'k', ""},
        {"\xe2\x96\x91y", "YN", true, 'Y', ""},
        {"xsp", "SRIEP", true, 'S', "p"},
        {"P", "SRIEP", true, 'P', ""},
        {"\xc3\xa9n", "YN", true, 'N', ""},  // no letter outside a..z is taken as upper case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fakeReset();
        fakeIdle(5);
        fakeType(c.typed);
        fakeIdle(20);
        EXPECT_EQ(c.anyCase ? awaitKeyAnyCase(c.accepted) : awaitKey(c.accepted), c.key);
        std::string rest;
        for (int key = pollKey(); key != 0; key = pollKey()) rest += static_cast<char>(key);
        EXPECT_EQ(rest, c.remaining);
    }
}

// ---- Waits of play and of the prompts ----

// Reads the console makes, whatever their wait.
int readsMade = 0;
void countReads(int) { readsMade++; }

TEST(ConsolePollIdle, CountsTheSlicesThatPassAndEndsAtTheFirstKey) {
    struct Case {
        const char* what;
        void (*script)();
        int32_t maxEmpty;
        int key;
        int32_t empty;
        long long micros;  // virtual time the call took
        int reads;
    };
    const Case cases[] = {
        {"nothing typed", [] { fakeIdle(1000); }, 100, 0, 100, 1000, 1},
        {"a key after 37 slices and a half",
         [] {
             fakeWait(375);
             fakeType("k");
         },
         100, 'k', 37, 375, 1},
        {"a key typed already", [] { fakeType("k"); }, 100, 'k', 0, 0, 1},
        {"keys decoded already need no read",
         [] {
             fakeType("jk");
             pollKey();
         },
         100, 'k', 0, 0, 0},
        {"a cursor key's 0 is an empty poll",
         [] {
             fakeIdle(20);
             fakeType("\x1b[A");
         },
         100, 72, 21, 200, 1},
        {"a key with the last slice waits for the poll after",
         [] {
             fakeWait(1000);
             fakeType("k");
         },
         100, 0, 100, 1000, 1},
        {"a lone Escape is known after its wait",
         [] {
             fakeIdle(10);
             fakeType("\x1b");
             fakeIdle(5000);
         },
         4000, 27, 2510, 25100, 2},
        {"an Escape's wait ends at the deadline if that comes first",
         [] {
             fakeType("\x1b");
             fakeIdle(5000);
         },
         1000, 0, 1000, 10000, 2},
        {"50 ms behind: the slices missed are counted at once",
         [] {
             fakeIdle(100);
             fakeAdvance(50000);
         },
         1000, 0, 1000, 0, 1},
        {"a stop of a second is not made up",
         [] {
             fakeIdle(100);
             fakeAdvance(1000000);
         },
         100, 0, 100, 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        c.script();
        readsMade = 0;
        fakeReadHook = countReads;
        long long start = fakeNow();
        int32_t empty = -1;
        EXPECT_EQ(pollIdle(c.maxEmpty, 0, &empty), c.key);
        EXPECT_EQ(empty, c.empty);
        EXPECT_EQ(fakeNow() - start, c.micros);
        EXPECT_EQ(readsMade, c.reads);
        fakeReadHook = nullptr;
    }
}

TEST(ConsolePollIdle, AKeyLeftAtTheDeadlineIsTheNextPollsAndTheClockStaysWithRealTime) {
    fakeReset();
    fakeWait(1000);
    fakeType("k");
    fakeIdle(1000);
    int32_t empty = 0;
    EXPECT_EQ(pollIdle(100, 0, &empty), 0);
    EXPECT_EQ(pollKey(), 'k');
    // A key 12.5 slices into the next wait: the half slice is not counted
    // yet, and the wait after it counts on from the twelfth.
    fakeReset();
    fakeWait(125);
    fakeType("k");
    fakeIdle(1000);
    EXPECT_EQ(pollIdle(100, 0, &empty), 'k');
    EXPECT_EQ(empty, 12);
    long long start = fakeNow();
    EXPECT_EQ(pollIdle(88, 0, &empty), 0);
    EXPECT_EQ(empty, 88);
    EXPECT_EQ(fakeNow() - start, 875) << "100 slices from the first wait's start";
}

// A window too small in the middle of play's wait holds the game: the time
// until it is large again stands for no slice, so that no ghost step is
// made up for it, and the play's clock of the typing report skips it too.
TEST(ConsolePollIdle, AWindowTooSmallMeanwhileStandsForNoTime) {
    fakeReset();
    fakeIdle(30);
    fakeReport(PLATFORM_RESIZED, [] { fakeResizeScreen(20, 70); });
    fakeWait(5000000);  // five seconds until the window is large again
    fakeReport(PLATFORM_RESIZED, [] { fakeResizeScreen(SCREEN_ROWS, SCREEN_COLS); });
    fakeIdle(50);
    fakeType("k");
    int32_t empty = 0;
    long long start = readMicros();
    EXPECT_EQ(pollIdle(100, 0, &empty), 'k');
    EXPECT_EQ(empty, 80);
    EXPECT_EQ(readMicros() - start, 80 * POLL_SLICE_MICROS);
}

// pollIdle(100, 50): a wait that may go on 50 slices past the end of its
// 100 polls. Whatever ended it, the call returns what it would have at that
// end, and the console's clock stands there; the polls after it (one look at
// the keyboard each, batch 1) meet what ended the wait at the slice it came
// in, the clock then real time again.
TEST(ConsolePollIdle, AWaitAheadStandsAtItsPollsEndUntilAPollReachesWhatEndedIt) {
    struct Case {
        const char* what;
        void (*script)();
        int key;  // pollIdle's
        int32_t empty;
        long long wokeAfter;   // virtual micros the call took
        long long clockAfter;  // micros on the console's clock
        int emptyPollsAfter;   // polls then that find nothing, one slice each
        int keyFound;          // what the next finds
        long long keyFoundAt;  // and when, on the console's clock
    };
    const Case cases[] = {
        {"a key before the end is the call's",
         [] {
             fakeWait(567);
             fakeType("k");
         },
         'k', 56, 567, 567, 0, 0, 567},
        {"a key after the end is met in its slice",
         [] {
             fakeWait(1234);
             fakeType("k");
         },
         0, 100, 1234, 1000, 23, 'k', 1234},
        {"a key on a slice's edge is the next slice's",
         [] {
             fakeWait(1230);
             fakeType("k");
         },
         0, 100, 1230, 1000, 23, 'k', 1230},
        {"nothing until the wait's far end: real time from there on",
         [] {
             fakeWait(3000);
             fakeType("k");
         },
         0, 100, 1500, 1000, 200, 'k', 3000},
        {"a lone Escape's wait is on the real clock: no wait ahead",
         [] {
             fakeWait(300);
             fakeType("\x1b");
             fakeWait(100000);
         },
         0, 100, 1000, 1000, 2429, 27, 25300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        c.script();
        long long start = fakeNow(), clockStart = readMicros();
        int32_t empty = -1;
        EXPECT_EQ(pollIdle(100, 50, &empty), c.key);
        EXPECT_EQ(empty, c.empty);
        EXPECT_EQ(fakeNow() - start, c.wokeAfter);
        EXPECT_EQ(readMicros() - clockStart, c.clockAfter);
        if (c.key != 0) continue;
        int polls = 0, key = 0;
        while (polls <= 10000 && (key = pollKey()) == 0) polls++;
        EXPECT_EQ(polls, c.emptyPollsAfter);
        EXPECT_EQ(key, c.keyFound);
        EXPECT_EQ(readMicros() - clockStart, c.keyFoundAt);
        EXPECT_EQ(readMicros(), fakeNow() - start + clockStart) << "real time again";
    }
}

// A report of the terminal after the end of the polls is answered by the
// read that reaches it: only then is the screen painted again.
TEST(ConsolePollIdle, AReportAfterTheEndOfTheWaitsPollsIsAnsweredWhenAPollReachesIt) {
    fakeReset();
    writeText("game");
    fakeWait(1205);
    fakeReport(PLATFORM_RESIZED, [] { fakeScribble("\x1b[Hshell"); });
    fakeWait(10000);
    fakeType("k");
    int32_t empty = 0;
    EXPECT_EQ(pollIdle(100, 50, &empty), 0);
    EXPECT_EQ(screenRow(0).substr(0, 5), "shell") << "not painted again yet";
    for (int i = 0; i < 20; i++) ASSERT_EQ(pollKey(), 0) << i;
    EXPECT_EQ(screenRow(0).substr(0, 5), "shell") << "the polls of the slices before it";
    EXPECT_EQ(pollKey(), 0);
    EXPECT_EQ(screenRow(0).substr(0, 5), "game ") << "painted again by the poll of its slice";
    EXPECT_EQ(screenCopyFaults(), "");
}

TEST(ConsolePollIdle, PollsOneAtATimeRunAheadAndTheWaitMakesThemUp) {
    openWithBatch();
    fakeIdle(10000);
    long long start = fakeNow();
    emptyPolls(1000);  // counted without a wait: the poll clock is 10 ms ahead
    int32_t empty = 0;
    EXPECT_EQ(pollIdle(100, 0, &empty), 0);
    EXPECT_EQ(empty, 100);
    EXPECT_EQ(fakeNow() - start, 1100 * POLL_SLICE_MICROS);
}

TEST(ConsolePollIdle, UntimedPollsMoveNoClockAndLookAtTheKeyboardOnceABatch) {
    openWithBatch();
    fakeIdle(1000);
    readsMade = 0;
    fakeReadHook = countReads;
    long long start = fakeNow();
    for (int i = 0; i < BATCH - 1; i++) ASSERT_EQ(pollKeyUntimed(), 0) << i;
    EXPECT_EQ(readsMade, 0) << "the batch's empty polls touch nothing";
    for (int i = 0; i < 10 * BATCH; i++) ASSERT_EQ(pollKeyUntimed(), 0) << i;
    EXPECT_EQ(readsMade, 10);
    EXPECT_EQ(fakeNow(), start) << "no look waits";
    fakeReadHook = nullptr;
    // A key found by a look is the next poll's, and the wait after the
    // untimed polls is as long as if none had been made.
    openWithBatch();
    fakeType("k");
    fakeIdle(1000);
    start = fakeNow();
    int key = 0;
    for (int i = 0; i < BATCH && key == 0; i++) key = pollKeyUntimed();
    EXPECT_EQ(key, 'k');
    int32_t empty = 0;
    EXPECT_EQ(pollIdle(100, 0, &empty), 0);
    EXPECT_EQ(empty, 100);
    EXPECT_EQ(fakeNow() - start, 100 * POLL_SLICE_MICROS);
}

TEST(ConsoleDrain, NoPollOfTheDrainWaitsWhateverThePollClockSays) {
    struct Case {
        const char* typed;
        unsigned char last;
        const char* remaining;
    };
    const Case cases[] = {{"", 0, ""}, {"abc", 0, ""}, {"abcdefghijkl", 'j', "kl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openWithBatch();
        fakeType(c.typed);
        fakeIdle(2 * BATCH);
        emptyPolls(BATCH - 1);  // the next poll waits the whole batch
        fakeClearWritten();
        writeText("a full drawing");
        long long start = fakeNow();
        EXPECT_EQ(drainKeys(), c.last);
        EXPECT_EQ(fakeNow(), start) << "the drawing went out late";
        EXPECT_EQ(fakeSleeps(), 0);
        EXPECT_EQ(fakeWriteCalls(), 1);
        EXPECT_EQ(fakeWritten(), "a full drawing");
        std::string rest;
        for (int key = pollKey(); key != 0; key = pollKey()) rest += static_cast<char>(key);
        EXPECT_EQ(rest, c.remaining);
        EXPECT_EQ(fakeNow() - start, BATCH_MICROS) << "the drain's polls are none of the batch's";
    }
}

TEST(ConsolePrompts, APromptWaitsInOneReadHoweverLongThePlayerHesitates) {
    struct Case {
        const char* what;
        int (*await)();
    };
    const Case cases[] = {
        {"awaitKey", [] { return static_cast<int>(awaitKey("k")); }},
        {"awaitKeyAnyCase", [] { return static_cast<int>(awaitKeyAnyCase("K")); }},
        {"awaitKeyCounting",
         [] {
             int64_t empty = 0;
             int key = awaitKeyCounting(&empty);
             EXPECT_EQ(empty, 3600LL * 1000000 / POLL_SLICE_MICROS);
             return key;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeReset();
        fakeWait(3600LL * 1000000);
        fakeType("k");
        fakeIdle(10);
        readsMade = 0;
        fakeReadHook = countReads;
        long long start = fakeNow();
        EXPECT_EQ(std::toupper(c.await()), 'K');
        EXPECT_EQ(readsMade, 1);
        EXPECT_EQ(fakeNow() - start, 3600LL * 1000000);
        fakeReadHook = nullptr;
    }
}

TEST(ConsolePrompts, ALoneEscapeAtAPromptIsKnownAfterItsWait) {
    fakeReset();
    fakeType("\x1b");
    fakeWait(1000000);
    fakeType("k");
    long long start = fakeNow();
    EXPECT_EQ(awaitKey(nullptr), 27);
    EXPECT_EQ(fakeNow() - start, ESCAPE_WAIT_MICROS);
    EXPECT_EQ(awaitKey(nullptr), 'k');
}

TEST(ConsolePrompts, AfterAPromptThePollsStandForTimeFromItsAnswer) {
    fakeReset();
    fakeWait(80000);  // shorter than a stop the poll clock gives up on by itself
    fakeType("k");
    fakeIdle(1000);
    awaitKey("k");
    long long answered = fakeNow();
    int32_t empty = 0;
    EXPECT_EQ(pollIdle(100, 0, &empty), 0);
    EXPECT_EQ(empty, 100);
    EXPECT_EQ(fakeNow() - answered, 100 * POLL_SLICE_MICROS) << "the prompt's wait is not counted as polls";
}

TEST(ConsoleKeys, EndOfInputEndsTheProgram) {
    fakeReset();
    fakeType("a");
    fakeEndInput();
    EXPECT_EQ(pollKey(), 'a');
    try {
        pollKey();
        FAIL() << "no exit";
    } catch (const ProgramExited& exited) {
        EXPECT_EQ(exited.status, 1);
    }
}

// ---- Character search ----

TEST(ConsoleFindChar, Cases) {
    struct Case {
        const char* text;
        unsigned char ch;
        int16_t index;
    };
    const Case cases[] = {
        {"SRIEP", 'P', 4},
        {"123456789Ee", 'e', 10},
        {"123456789Ee", 'E', 9},
        {"SRIEP", 'x', -1},
        {"", 'a', -1},
        {"SRIEP", 0, -1},
        {"", 0, -1},
        {"aXa", 'a', 0},
        {"\xb0\xfe", 0xFE, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(findChar(c.text, c.ch), c.index) << c.text << " " << int(c.ch);
}

}  // namespace
