// The console's keyboard: the polls of play and the waits of the prompts
// over the key decoder of keys.h, paced by a poll clock on which each empty
// poll stands for a slice of time; the drain of type-ahead; and, whenever
// the terminal reports a stop or a resize during a wait, the wait for a
// window large enough and the repaint after it.
#include <cstring>

#include "frame/console.h"
#include "frame/consoleparts.h"
#include "frame/keys.h"
#include "frame/platform.h"

namespace {

constexpr int READ_SIZE = 32;                // bytes taken from the keyboard at a time
constexpr long long RESYNC_MICROS = 100000;  // a poll clock further behind than this starts afresh
constexpr int DRAIN_POLLS = 10;

// A wait of play that went on past the end of its polls (pollIdle with
// polls ahead): the console's clock stands at that end, behind real time,
// and its reads meet what the wait met as the reads of that time would
// have met it, until one reaches it and the clock is real time again.
struct Behind {
    bool on;
    long long clock;   // consoleMicros as the console stands
    long long metAt;   // consoleMicros when the wait ended; nothing came before
    int count;         // what ended it: bytes read, PLATFORM_INTERRUPTED, or 0 (its time)
    long long readAt;  // platformMicros of those bytes, for the decoder's escape wait
    unsigned char bytes[READ_SIZE];
};

// The keyboard's whole state.
struct KeyboardState {
    long long heldMicros;  // real time the console held everything for the terminal
    int pollBatch;         // platformPollBatch, kept here for the empty poll's sake
    int emptyPolls;        // pollKey's empty polls not yet on pollClock
    int untimedPolls;      // pollKeyUntimed's empty polls since its last look at the keyboard
    long long pollClock;   // platformMicros that the empty polls before those stand for, a slice each
    Behind behind;
};

KeyboardState kbd;

// The poll clock with pollKey's empty polls on it. A clock further behind
// than RESYNC_MICROS (the game stopped, or the machine did) starts afresh
// from now: the time lost is not made up with a rush of polls. A wait sets
// the clock once it is over (setPollClock).
long long pollClockNow() {
    long long now = consoleMicros();
    long long clock = kbd.pollClock < now - RESYNC_MICROS ? now : kbd.pollClock;
    return clock + kbd.emptyPolls * POLL_SLICE_MICROS;
}

void setPollClock(long long clock) {
    kbd.pollClock = clock;
    kbd.emptyPolls = 0;
}

// Whole slices from start to now, at most most.
int64_t slicesSince(long long start, int64_t most) {
    long long now = consoleMicros();
    if (now <= start) return 0;
    int64_t passed = (now - start) / POLL_SLICE_MICROS;
    return passed < most ? passed : most;
}

// Takes decoded keys as polls would, while fewer than most empty polls are
// counted in empty: a cursor key's leading 0 is one. Returns the first other
// key, or 0 when none is left or the count is full.
int takeDecodedKey(int64_t most, int64_t* empty) {
    while (*empty < most) {
        int key = nextDecodedKey();
        if (key < 0) return 0;
        if (key != 0) return key;
        ++*empty;
    }
    return 0;
}

// Waits on the keyboard for the rest of this batch of empty polls, the one
// making the wait included, or until a key comes; bytes that make no key yet
// wait on. A key that cuts the wait short leaves that poll standing for no
// slice: the next one starts from where real time is. The cursor is hidden:
// these are play's polls.
void waitForKeys() {
    showCursor(false);
    flushOutput();
    long long deadline = pollClockNow() + POLL_SLICE_MICROS;
    while (readKeyboard(deadline) > 0 && decodedKeys.count == 0) {}
    setPollClock(decodedKeys.count > 0 && consoleMicros() < deadline ? deadline - POLL_SLICE_MICROS : deadline);
}

// A read of the console's clock standing behind: until deadline (a look
// when it has passed, none when NO_DEADLINE) it meets what ended the wait
// if that came before the read's end, and nothing otherwise, the clock then
// moving on to that end. Meeting it, or reaching the wait's end with nothing
// met, brings the clock back to real time. Returns true with the bytes read
// in count when it has answered the read, false when the read is to be made
// on the keyboard from now on, for the rest of its time: a read that ends
// just where the wait did, with nothing met, needs no look.
bool readBehind(long long deadline, int* count) {
    Behind& behind = kbd.behind;
    bool endless = deadline == NO_DEADLINE;
    long long end = endless || deadline > behind.clock ? deadline : behind.clock;
    bool meets = endless || (behind.count == 0 ? behind.metAt <= end : behind.metAt < end);
    *count = 0;
    if (!meets) {
        behind.clock = end;
        return true;
    }
    behind.on = false;
    if (behind.count == 0 && !endless && end == behind.metAt) return true;
    if (behind.count > 0) {
        decodeInput(behind.bytes, behind.count, behind.readAt, platformEraseChar());
        expireInput(behind.readAt);
        *count = behind.count;
        return true;
    }
    if (behind.count == PLATFORM_INTERRUPTED) answerTerminal();
    return false;
}

// Waits as readKeyboard(due) would; when due has passed with nothing read,
// the wait goes on until far, and the console then stands behind at due
// with what ended the wait kept for its reads (readBehind). Returns what
// readKeyboard(due) would: the bytes read before due, otherwise 0.
int readKeyboardAhead(long long due, long long far) {
    for (;;) {
        long long now = consoleMicros();
        unsigned char bytes[READ_SIZE];
        int count = platformRead(bytes, READ_SIZE, far > now ? far - now : 0);
        now = consoleMicros();
        if (now < due) {
            if (count == PLATFORM_INTERRUPTED) {
                answerTerminal();
                continue;
            }
            long long real = platformMicros();
            decodeInput(bytes, count, real, platformEraseChar());
            expireInput(real);
            return count;
        }
        Behind& behind = kbd.behind;
        behind.on = true;
        behind.clock = due;
        behind.metAt = count == 0 && now > far ? far : now;
        behind.count = count;
        behind.readAt = platformMicros();
        if (count > 0) std::memcpy(behind.bytes, bytes, static_cast<size_t>(count));
        return 0;
    }
}

// ---- Prompts ----

unsigned char upperCase(unsigned char key) {
    return key >= 'a' && key <= 'z' ? static_cast<unsigned char>(key - ('a' - 'A')) : key;
}

// The loop of awaitKey and awaitKeyAnyCase. The cursor is hidden again
// before what the key brings is drawn.
unsigned char awaitMatching(const char* accepted, bool anyCase) {
    unsigned char key;
    for (;;) {
        int64_t passed = 0;
        key = static_cast<unsigned char>(awaitKeyCounting(&passed));
        if (anyCase) key = upperCase(key);
        if (accepted == nullptr || findChar(accepted, key) >= 0) break;
    }
    resyncPacing();
    showCursor(false);
    return key;
}

// ---- The window ----

// A window that does not know its size is played in as it is.
bool windowTooSmall(int* rows, int* cols) {
    return platformWindowSize(rows, cols) && (*rows < SCREEN_ROWS || *cols < SCREEN_COLS);
}

}  // namespace

// ---- What the other parts use ----

void openKeyboard() {
    std::memset(&kbd, 0, sizeof kbd);
    resetKeys();
    kbd.pollBatch = platformPollBatch();
    kbd.pollClock = platformMicros();
}

// Microseconds on the console's clock, which paces the polls: real time
// less the time the console held everything for the terminal (a window too
// small, a repaint), which stands for no time in play; while it stands
// behind, the time it stands at.
long long consoleMicros() { return kbd.behind.on ? kbd.behind.clock : platformMicros() - kbd.heldMicros; }

// After a prompt or a pause the polls stand for time from now on.
void resyncPacing() { setPollClock(consoleMicros()); }

// Waits on the keyboard until deadline (consoleMicros, or NO_DEADLINE), or
// until bytes come or a sequence cut short has waited its time, and decodes
// what came. A deadline passed already makes it a look without a wait.
// Returns the bytes read. What the terminal reports meanwhile is answered,
// and the wait goes on.
int readKeyboard(long long deadline) {
    int behindCount = 0;
    if (kbd.behind.on && readBehind(deadline, &behindCount)) return behindCount;
    for (;;) {
        long long now = consoleMicros();
        long long wait = deadline == NO_DEADLINE ? -1 : deadline > now ? deadline - now : 0;
        long long expiry = pendingExpiry();
        if (expiry >= 0) {
            long long left = expiry - platformMicros();  // the escape wait is in real time
            if (left < 0) left = 0;
            if (wait < 0 || left < wait) wait = left;
        }
        unsigned char bytes[READ_SIZE];
        int count = platformRead(bytes, READ_SIZE, wait);
        if (count == PLATFORM_INTERRUPTED) {
            answerTerminal();
            continue;
        }
        now = platformMicros();
        decodeInput(bytes, count, now, platformEraseChar());
        expireInput(now);
        return count;
    }
}

// While the window is smaller than the screen, the request shows and
// nothing else runs: the wait ends only when the window is large enough,
// and keys typed meanwhile are dropped. Returns true when it waited; the
// screen is then to be painted again.
bool waitForWindow() {
    int rows = 0, cols = 0;
    if (!windowTooSmall(&rows, &cols)) return false;
    dropOutput();  // the copy holds it, and the repaint sends it
    showWindowRequest(rows, cols);
    for (;;) {
        unsigned char dropped[READ_SIZE];
        if (platformRead(dropped, READ_SIZE, NO_DEADLINE) != PLATFORM_INTERRUPTED) continue;
        platformTakeEvents();
        if (!windowTooSmall(&rows, &cols)) return true;
        showWindowRequest(rows, cols);
    }
}

// What the terminal reported: after a stop the screen may hold anything
// (the shell's lines, what was typed there), and a resized window may have
// moved or lost rows; either way the screen is painted again from the copy
// once the window is large enough. The time this takes stands for none on
// the console's clock: no ghost step is made up afterwards.
void answerTerminal() {
    if (platformTakeEvents() == 0) return;
    long long start = platformMicros();
    waitForWindow();
    repaintScreen();
    flushOutput();
    kbd.heldMicros += platformMicros() - start;
}

// ---- The game's ----

void keepUpWithTerminal() {
    flushOutput();
    answerTerminal();
}

// All but the last empty poll of a batch touch nothing but the console's
// own counters.
int pollKey() {
    int key = nextDecodedKey();
    if (key >= 0) return key;
    if (kbd.emptyPolls + 1 < kbd.pollBatch) {
        ++kbd.emptyPolls;
        return 0;
    }
    waitForKeys();
    key = nextDecodedKey();
    return key >= 0 ? key : 0;
}

int pollKeyUntimed() {
    int key = nextDecodedKey();
    if (key >= 0) return key;
    if (++kbd.untimedPolls < kbd.pollBatch) return 0;
    kbd.untimedPolls = 0;
    readKeyboard(consoleMicros());  // a look, with no wait
    key = nextDecodedKey();
    return key >= 0 ? key : 0;
}

int pollIdle(int32_t maxEmpty, int32_t aheadEmpty, int32_t* emptyPolls) {
    int64_t empty = 0;
    int key = takeDecodedKey(maxEmpty, &empty);
    bool typed = true;  // a wait that ends with nothing typed ends the call
    while (key == 0 && empty < maxEmpty && typed) {
        showCursor(false);  // play's wait
        flushOutput();
        long long start = pollClockNow();
        int64_t left = maxEmpty - empty;
        long long due = start + left * POLL_SLICE_MICROS;
        // A sequence cut short would be given up on the real clock, and a
        // wait already late has no time ahead of it: either wait ends with
        // the polls.
        bool ahead = aheadEmpty > 0 && !kbd.behind.on && pendingExpiry() < 0 && due > consoleMicros();
        typed = (ahead ? readKeyboardAhead(due, due + aheadEmpty * POLL_SLICE_MICROS) : readKeyboard(due)) > 0;
        // Only the slices that have passed count: a key that ends the wait
        // early leaves the clock where real time is.
        int64_t passed = slicesSince(start, left);
        setPollClock(start + passed * POLL_SLICE_MICROS);
        empty += passed;
        key = takeDecodedKey(maxEmpty, &empty);
    }
    *emptyPolls = static_cast<int32_t>(empty);
    return key;
}

unsigned char awaitKey(const char* accepted) { return awaitMatching(accepted, false); }

unsigned char awaitKeyAnyCase(const char* accepted) { return awaitMatching(accepted, true); }

int awaitKeyCounting(int64_t* emptyPolls) {
    int64_t empty = 0;
    for (;;) {
        int key = takeDecodedKey(INT64_MAX, &empty);
        if (key != 0) {
            *emptyPolls = empty;
            return key;
        }
        showCursor(true);  // a prompt waits for the player
        flushOutput();
        long long start = pollClockNow();
        readKeyboard(NO_DEADLINE);
        int64_t passed = slicesSince(start, INT64_MAX);
        setPollClock(start + passed * POLL_SLICE_MICROS);
        empty += passed;
    }
}

unsigned char awaitControlKey(const char* accepted) {
    platformBreakKeysAsKeys(true);
    unsigned char key = awaitMatching(accepted, false);
    platformBreakKeysAsKeys(false);
    return key;
}

unsigned char drainKeys() {
    // None of these polls waits: the text written so far, a full drawing
    // perhaps with a move's echo, goes out right after them. They look at
    // the keyboard before it is sent, since a key typed the moment that
    // text shows answers it and must be kept.
    unsigned char last = 0;
    for (int i = 0; i < DRAIN_POLLS; i++) {
        int key = nextDecodedKey();
        if (key < 0) {
            readKeyboard(consoleMicros());
            key = nextDecodedKey();
        }
        last = static_cast<unsigned char>(key > 0 ? key : 0);
    }
    flushOutput();
    return last;
}

int16_t findChar(const char* text, unsigned char ch) {
    if (ch == 0) return -1;
    for (int i = 0; text[i] != 0; i++) {
        if (static_cast<unsigned char>(text[i]) == ch) return static_cast<int16_t>(i);
    }
    return -1;
}
