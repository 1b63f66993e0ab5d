// The scripted terminal: platform.h over a script of typed bytes and empty
// reads, a virtual clock, and a libvterm screen model fed with every byte the
// console sends.
#include <vterm.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "frame/cp437.h"
#include "frame/platform.h"

namespace {

constexpr long long MICROS_PER_DAY = 86400LL * 1000000;
constexpr long long CLOCK_BASE = 1000000;  // monotonic clock at reset, never 0

// One script entry: idle empty reads, bytes typed at once, a stretch of
// time before what follows is typed, or the end of input.
struct ScriptEntry {
    // The queueing functions give an entry one role only: empty polls, bytes, the end, a wait or a
    // report. platformRead tests for them in turn and takes bytes to be what is left, so an entry
    // with two roles would lose one of them.
    long idle;
    std::string bytes;
    bool end;
    long long wait = 0;  // micros, counted from when everything before has been read
    long long due = -1;  // virtual micros since reset when the wait is over; set once it is the first entry
    int events = 0;      // a report of the terminal (PLATFORM_...), made when the reads reach it
    std::function<void()> action = nullptr;  // what comes with the report: a stop's or a resize's effect
};

// The one state behind both halves of this file: the test functions write the script and read the
// records, the platform functions consume the script and add to the records. fakeReset puts the
// fields back one by one, with openScreen for the model's, so a new field needs its line there too
// or it leaks from one test into the next.
struct FakeTerminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::deque<ScriptEntry> script;
    long long dayStart = 0;  // micros since midnight at reset
    // Moves only forward, which platformMicros relies on to be monotonic. The due times of waits
    // are on this same scale.
    long long elapsed = 0;   // virtual micros since reset
    int utf8 = 1;
    bool colour = true;
    bool cursorVisible = true;  // as the model shows it
    int breaksGuarded = 0;
    bool breakKeysAsKeys = false;
    std::string leave;                           // the way-out bytes the console last gave
    int events = 0;                              // reported and not yet taken
    int rows = SCREEN_ROWS, cols = SCREEN_COLS;  // the window
    int bells = 0;
    std::string written;
    long writeCalls = 0;
    std::string writeTimes;
    long sleeps = 0;
    long long slept = 0;
    long waitingReads = 0;
    int pollBatch = 1;
};

FakeTerminal fake;

int onBell(void*) {
    fake.bells++;
    return 1;
}

// Returning 1 tells libvterm that the property is accepted, those that are not looked at here
// included.
int onTermProp(VTermProp prop, VTermValue* value, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) fake.cursorVisible = value->boolean != 0;
    return 1;
}

// Zeroed first, so that the callbacks not set are null and libvterm skips them. It lives as long
// as the program because libvterm keeps the pointer, not a copy.
VTermScreenCallbacks screenCallbacks = [] {
    VTermScreenCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.bell = onBell;
    callbacks.settermprop = onTermProp;
    return callbacks;
}();

// The one way into the model. It records nothing, so what counts as the console's traffic is
// decided by the caller: platformWrite records, fakeScribble does not.
void feedScreen(const char* bytes, size_t count) { vterm_input_write(fake.vt, bytes, count); }

// The screen belongs to the VTerm and goes with it, so any screen pointer or state taken from the
// old one is dead after this.
void openScreen() {
    if (fake.vt != nullptr) vterm_free(fake.vt);
    fake.cursorVisible = true;
    fake.vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
    // Set before the reset below, which picks the decoder by it. It stays on for ASCII output too,
    // since ASCII bytes read the same in UTF-8.
    vterm_set_utf8(fake.vt, 1);
    fake.screen = vterm_obtain_screen(fake.vt);
    // Hooked up before the reset, so that the properties the reset sets are reported to onTermProp
    // as well.
    vterm_screen_set_callbacks(fake.screen, &screenCallbacks, nullptr);
    vterm_screen_reset(fake.screen, 1);
}

// The flush makes a look at the screen count as a write if the console held anything, which shows
// in fakeWriteCalls and fakeWriteTimes.
VTermScreenCell cellAt(int row, int col) {
    consoleFlush();
    VTermScreenCell cell;
    // libvterm leaves the cell untouched for a position outside the screen, as after the window
    // was made smaller. Zeroed, such a cell reads as a plain blank instead of garbage.
    std::memset(&cell, 0, sizeof cell);
    VTermPos pos{row, col};
    vterm_screen_get_cell(fake.screen, pos, &cell);
    return cell;
}

// The lead byte carries the top bits and each following byte six more. U+2500, for example, takes
// the three-byte branch and gives E2 94 80.
void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isWait(const ScriptEntry& entry) { return entry.wait > 0; }

// A wait starts once it is the first entry.
void startWait() {
    // The test for due below 0 keeps a wait that is already running from starting again. With the
    // clock at 2000000, a wait of 500000 becomes due at 2500000 and stays so however often this is
    // called.
    if (!fake.script.empty() && isWait(fake.script.front()) && fake.script.front().due < 0) {
        fake.script.front().due = fake.elapsed + fake.script.front().wait;
    }
}

// Entries must leave the script through here, or a wait behind them would keep its due at -1 and
// count as long over. It also destroys the entry, so a reference to the front is dead afterwards.
void popFront() {
    fake.script.pop_front();
    startWait();
}

// Time passes through the waits that end before until (virtual micros
// since reset); returns false, with the clock at until, at one that lasts
// as long or longer: what is typed the moment a read's wait ends is the
// next read's, as it is after empty polls.
bool passWaits(long long until) {
    while (!fake.script.empty() && isWait(fake.script.front())) {
        // With the clock at 0 and a wait of 300000 in front, a read of 100000 stops here with the
        // clock at 100000, and the wait stays in the script for later reads.
        if (fake.script.front().due >= until) {
            if (until > fake.elapsed) fake.elapsed = until;
            return false;
        }
        // The clock is set before popFront, which starts a following wait from it: two waits of
        // 100000 in a row end at 200000. A wait that ended while the clock was moved on by other
        // means does not turn it back.
        if (fake.script.front().due > fake.elapsed) fake.elapsed = fake.script.front().due;
        popFront();
    }
    return true;
}

}  // namespace

void (*fakeReadHook)(int needsInput) = nullptr;

void fakeReset(long long microsSinceMidnight) {
    // The model comes first and consoleOpen last: the console must find a screen to write to and
    // the settings for UTF-8, colour and the poll batch already at their defaults. Whatever it
    // writes on opening counts as traffic, since the records are emptied before.
    openScreen();
    fake.script.clear();
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes the
    // last microsecond of the day, and a full day becomes 0.
    fake.dayStart = ((microsSinceMidnight % MICROS_PER_DAY) + MICROS_PER_DAY) % MICROS_PER_DAY;
    fake.elapsed = 0;
    fake.utf8 = 1;
    fake.colour = true;
    fake.breaksGuarded = 0;
    fake.breakKeysAsKeys = false;
    fake.leave.clear();
    fake.events = 0;
    fake.rows = SCREEN_ROWS;
    fake.cols = SCREEN_COLS;
    fake.bells = 0;
    fake.written.clear();
    fake.writeCalls = 0;
    fake.writeTimes.clear();
    fake.sleeps = 0;
    fake.slept = 0;
    fake.waitingReads = 0;
    fake.pollBatch = 1;
    // Everything the program keeps between calls, as it stands at load time.
    resetProgram();
    fakeReadHook = nullptr;
    consoleOpen();
}

void fakeType(const std::string& bytes) {
    // An entry without bytes would make a read return 0 as if nothing had been typed.
    if (bytes.empty()) return;
    // Bytes queued in a row become one entry, so that one read can take them together. Those after
    // a wait, a report or the end need an entry of their own: platformRead looks at these roles
    // first and would not deliver bytes stored with them.
    if (!fake.script.empty() && fake.script.back().idle == 0 && !fake.script.back().end &&
        !isWait(fake.script.back()) && fake.script.back().events == 0) {
        fake.script.back().bytes += bytes;
    } else {
        fake.script.push_back(ScriptEntry{0, bytes, false});
    }
}

void fakeIdle(long n) {
    if (n <= 0) return;
    if (!fake.script.empty() && fake.script.back().idle > 0) {
        fake.script.back().idle += n;
    } else {
        fake.script.push_back(ScriptEntry{n, "", false});
    }
}

void fakeWait(long long micros) {
    if (micros <= 0) return;
    fake.script.push_back(ScriptEntry{0, "", false, micros});
    // With nothing else queued the wait is the first entry at once, and no popFront comes to start
    // it.
    startWait();
}

void fakeEndInput() { fake.script.push_back(ScriptEntry{0, "", true}); }

void fakeReport(int events, std::function<void()> action) {
    ScriptEntry entry{0, "", false};
    entry.events = events;
    entry.action = std::move(action);
    fake.script.push_back(std::move(entry));
}

std::string fakeUnread() {
    std::string unread;
    // Entries other than typed bytes hold an empty string and add nothing.
    for (const ScriptEntry& entry : fake.script) unread += entry.bytes;
    return unread;
}

long long fakeNow() { return (fake.dayStart + fake.elapsed) % MICROS_PER_DAY; }
void fakeAdvance(long long micros) {
    // Waits that end meanwhile stay in the script; the next read finds them over and drops them in
    // passWaits.
    if (micros > 0) fake.elapsed += micros;
}
void fakeSetUtf8(int on) { fake.utf8 = on; }
void fakeSetColour(bool on) { fake.colour = on; }
bool fakeBreakKeysAsKeys() { return fake.breakKeysAsKeys; }
std::string fakeLeaveBytes() {
    consoleFlush();
    return fake.leave;
}
void fakeSetPollBatch(int polls) { fake.pollBatch = polls; }

std::string screenRow(int row) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; col++) appendUtf8(text, screenChar(row, col));
    return text;
}

std::string screenText() {
    std::string text;
    for (int row = 0; row < SCREEN_ROWS; row++) text += screenRow(row) + '\n';
    return text;
}

// libvterm gives 0 for an erased cell and 32 for a written space; both look blank, so tests see
// one value. screenCells keeps them apart.
unsigned screenChar(int row, int col) {
    VTermScreenCell cell = cellAt(row, col);
    return cell.chars[0] == 0 ? 32 : cell.chars[0];
}

bool screenBlinks(int row, int col) { return cellAt(row, col).attrs.blink; }
bool screenEmphasised(int row, int col) { return cellAt(row, col).attrs.reverse; }

ScreenLook screenLook(int row, int col) { return lookOfCell(cellAt(row, col)); }

bool screenCursorVisible() {
    consoleFlush();
    return fake.cursorVisible;
}

namespace {

// One cell as the copy says the terminal shows it.
ScreenLook lookOfCopy(unsigned char look) {
    // With colour the player is bold, 15 on 5; without it, bold and reversed in the default
    // colours. Since the console takes the colour setting only when it opens, changing it without
    // a new consoleOpen makes this expect a look the console does not send.
    ScreenLook expected;
    bool player = (look & LOOK_PLAYER) != 0;
    expected.bold = player;
    expected.underline = (look & LOOK_WALL) != 0;
    expected.blink = (look & LOOK_BLINK) != 0;
    expected.reverse = expected.blink || (player && !fake.colour);
    expected.foreground = player && fake.colour ? 15 : -1;  // bright white
    expected.background = player && fake.colour ? 5 : -1;   // on magenta
    return expected;
}

// An attribute added to CellLook must be compared here and named in describeLook, or
// screenCopyFaults and screenDump pass over it.
bool sameLook(const ScreenLook& a, const ScreenLook& b) {
    return a.bold == b.bold && a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse &&
           a.foreground == b.foreground && a.background == b.background;
}

std::string describeLook(const ScreenLook& look) {
    std::string text;
    if (look.bold) text += " bold";
    if (look.underline) text += " underline";
    if (look.blink) text += " blink";
    if (look.reverse) text += " reverse";
    if (look.foreground >= 0) text += " colour " + std::to_string(look.foreground);
    if (look.background >= 0) text += " on " + std::to_string(look.background);
    return text.empty() ? " plain" : text;
}

}  // namespace

std::string screenCopyFaults() {
    // Sent once here, after which the cells are read straight from the model; the copy would
    // otherwise be ahead of the screen.
    consoleFlush();
    const ShownScreen& copy = shownScreen();
    std::string faults;
    int shown = 0;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            const ShownCell& cell = copy.cells[row][col];
            unsigned expectedChar =
                fake.utf8 ? GLYPH_CODE_POINTS[cell.code] : static_cast<unsigned char>(GLYPH_STAND_INS[cell.code]);
            VTermScreenCell shownCell;
            std::memset(&shownCell, 0, sizeof shownCell);
            vterm_screen_get_cell(fake.screen, VTermPos{row, col}, &shownCell);
            unsigned actualChar = shownCell.chars[0] == 0 ? 32 : shownCell.chars[0];
            ScreenLook expected = lookOfCopy(cell.look);
            ScreenLook actual = lookOfCell(shownCell);
            bool blank = actualChar == 32 && expectedChar == 32;
            // A blank takes no foreground colour that could show.
            if (blank) expected.foreground = actual.foreground;
            if (actualChar == expectedChar && sameLook(expected, actual)) continue;
            // Five cells are described and the others only counted, so with eight differing the
            // text ends in "3 more cells differ".
            if (shown++ < 5) {
                faults += "(" + std::to_string(row) + ", " + std::to_string(col) + "): the copy holds code " +
                          std::to_string(cell.code) + describeLook(expected) + ", the screen shows U+" +
                          std::to_string(actualChar) + describeLook(actual) + "\n";
            }
        }
    }
    // After a character in the last column the copy's column may be one past the edge, while the
    // terminal's cursor stays on the last column until the next character wraps. A copy at column
    // 80 is therefore compared as 79.
    int col = copy.col < SCREEN_COLS ? copy.col : SCREEN_COLS - 1;
    if (cursorRow() != copy.row || cursorCol() != col) {
        faults += "cursor: the copy has (" + std::to_string(copy.row) + ", " + std::to_string(copy.col) +
                  "), the screen (" + std::to_string(cursorRow()) + ", " + std::to_string(cursorCol()) + ")\n";
    }
    if (screenCursorVisible() != copy.cursorShown) {
        faults += std::string("the cursor ") + (copy.cursorShown ? "is shown in the copy" : "is hidden in the copy") +
                  " but not on the screen\n";
    }
    if (shown > 5) faults += std::to_string(shown - 5) + " more cells differ\n";
    return faults;
}

std::string screenDump() {
    consoleFlush();
    int rows = 0, cols = 0;
    // The size is the model's own, so a resized window is dumped whole, where screenText keeps to
    // the console's fixed size.
    vterm_get_size(fake.vt, &rows, &cols);
    std::string dump;
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < cols; col++) {
            appendUtf8(dump, screenChar(row, col));
            ScreenLook look = screenLook(row, col);
            // A foreground colour on a blank cannot be seen, so it must not make two dumps differ;
            // the background and the other attributes still count.
            if (screenChar(row, col) == 32) look.foreground = -1;
            if (!sameLook(look, ScreenLook{false, false, false, false, -1, -1})) dump += "{" + describeLook(look) + "}";
        }
        dump += '\n';
    }
    dump += "cursor " + std::to_string(cursorRow()) + ", " + std::to_string(cursorCol()) +
            (screenCursorVisible() ? " shown" : " hidden") + "\n";
    return dump;
}

std::string screenCells() {
    consoleFlush();
    return cellsOf(fake.vt);
}

void fakeScribble(const std::string& bytes) { feedScreen(bytes.data(), bytes.size()); }

void fakeResizeScreen(int rows, int cols) {
    // What the console holds was meant for the old size and has to reach the model before it
    // changes.
    consoleFlush();
    fake.rows = rows;
    fake.cols = cols;
    vterm_set_size(fake.vt, rows, cols);
}

int cursorRow() {
    consoleFlush();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(fake.vt), &pos);
    return pos.row;
}

int cursorCol() {
    consoleFlush();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(fake.vt), &pos);
    return pos.col;
}

int bellCount() {
    consoleFlush();
    return fake.bells;
}

std::string fakeWritten() {
    consoleFlush();
    std::string text;
    for (size_t at = 0; at < fake.written.size(); at++) {
        if (fake.written.compare(at, 6, "\x1b[?25h") == 0 || fake.written.compare(at, 6, "\x1b[?25l") == 0) {
            // Together with the loop's own step this passes the six bytes of the switch. A switch
            // split over two writes is found too, because the writes are joined in one string.
            at += 5;
        } else {
            text += fake.written[at];
        }
    }
    return text;
}

// Neither of these two flushes first, as that could itself add a write or bytes to what is being
// counted.
long fakeWriteCalls() { return fake.writeCalls; }  // counts the console's own flushes only
size_t fakeBytesWritten() { return fake.written.size(); }

std::string fakeWriteTimes() {
    consoleFlush();
    return fake.writeTimes;
}

void fakeClearWritten() {
    // Held output is sent before the records are emptied, so it does not turn up in the traffic of
    // the next stretch.
    consoleFlush();
    fake.written.clear();
    fake.writeCalls = 0;
    fake.writeTimes.clear();
}
int fakeBreaksGuarded() { return fake.breaksGuarded; }
long fakeWaitingReads() { return fake.waitingReads; }
long fakeSleeps() { return fake.sleeps; }
long long fakeSleptMicros() { return fake.slept; }

// ---- The platform ----

void platformOpen() {}
int platformPollBatch() { return fake.pollBatch; }

void platformSetExit(const char* leave, int count) { fake.leave.assign(leave, count); }

void platformWrite(const char* bytes, int count) {
    fake.written.append(bytes, count);
    fake.writeCalls++;
    // The time is the one since the reset, not the time of day: 12 bytes at one and a half seconds
    // give "1500000+12 ".
    fake.writeTimes += std::to_string(fake.elapsed) + "+" + std::to_string(count) + " ";
    feedScreen(bytes, count);
}

// Works through the script until something ends the read: typed bytes give their count, a wait
// that runs out gives 0, a report gives PLATFORM_INTERRUPTED, and the end of input or of the
// script throws. A negative waitMicros means no limit, 0 a mere look.
int platformRead(unsigned char* buffer, int capacity, long long waitMicros) {
    // The hook runs before the limit is worked out and the script examined, so what it queues is
    // read by this very call, and time it lets pass does not shorten the wait.
    if (fakeReadHook != nullptr) fakeReadHook(fake.script.empty() && waitMicros != 0);
    if (waitMicros != 0) fake.waitingReads++;
    bool unlimited = waitMicros < 0;
    long long until = unlimited ? LLONG_MAX : fake.elapsed + waitMicros;
    // Remembers that this read already used up empty polls. If the script ends right after them
    // the read returns 0, as a quiet keyboard does, and ScriptEnded waits for the next read that
    // may wait.
    bool tookIdle = false;
    for (;;) {
        // Keys typed after a wait end the read the moment they come.
        if (!passWaits(until)) return 0;
        if (fake.script.empty()) {
            if (waitMicros != 0 && !tookIdle) throw ScriptEnded{};
            return 0;
        }
        ScriptEntry& front = fake.script.front();
        // platformExit throws, so nothing below runs. The entry is left in the script, and a later
        // read ends the program again.
        if (front.end) platformExit(1);
        if (front.events != 0) {
            // A report cuts any wait short, and a look at the keyboard too.
            std::function<void()> action = std::move(front.action);
            // Added to what is there, so that several reports before platformTakeEvents is called
            // are all kept.
            fake.events |= front.events;
            popFront();
            // Called last, with the entry gone from the script and its events noted, so the action
            // may queue more input. That is also why it was moved out of the entry before popFront
            // destroyed it.
            if (action) action();
            return PLATFORM_INTERRUPTED;
        }
        if (front.idle > 0) {
            // Each empty poll is a slice: a wait takes the slices it spans,
            // a look without a wait one poll.
            long spans = 1;
            if (unlimited) {
                spans = front.idle;
            } else if (until > fake.elapsed) {
                // Rounded up, so a part of a slice uses up a whole empty poll: a wait of two and a
                // half slices spans 3.
                spans = static_cast<long>((until - fake.elapsed + POLL_SLICE_MICROS - 1) / POLL_SLICE_MICROS);
            }
            long taken = spans < front.idle ? spans : front.idle;
            front.idle -= taken;
            tookIdle = true;
            // The quiet outlasts the wait or just fills it. The clock goes to the exact limit, not
            // to whole slices: of 5 empty polls, a wait of two and a half slices takes 3 and moves
            // the clock by two and a half. For a mere look the limit is the present, so the clock
            // stands still.
            if (taken == spans && !unlimited) {
                fake.elapsed = until;
                if (front.idle == 0) popFront();
                return 0;
            }
            // Here the entry is used up, and the clock moves by whole slices. With 2 empty polls
            // against two and a half slices, half a slice of the wait is left for what follows.
            fake.elapsed += taken * POLL_SLICE_MICROS;
            popFront();
            continue;  // what follows the quiet comes within this wait
        }
        int count = static_cast<int>(front.bytes.size()) < capacity ? static_cast<int>(front.bytes.size()) : capacity;
        std::memcpy(buffer, front.bytes.data(), count);
        // Bytes beyond the capacity stay in front for the next read. The entry goes only when its
        // last byte is taken, so a wait queued behind it starts from then.
        front.bytes.erase(0, count);
        if (front.bytes.empty()) popFront();
        return count;
    }
}

int platformTakeEvents() {
    int events = fake.events;
    // Taking the events clears them, so each report is seen once.
    fake.events = 0;
    return events;
}

bool platformWindowSize(int* rows, int* cols) {
    *rows = fake.rows;
    *cols = fake.cols;
    return true;
}

unsigned char platformEraseChar() { return 127; }
bool platformUtf8() { return fake.utf8 != 0; }
bool platformColour() { return fake.colour; }
void platformAskShortSlice() {}
// Goes on past midnight, unlike the time of day, so differences between two readings hold across
// it.
long long platformMicros() { return CLOCK_BASE + fake.elapsed; }
long long platformMicrosSinceMidnight() { return fakeNow(); }

// A fixed day, at the virtual clock's time of day.
void platformLocalDateTime(char* text, int capacity) {
    // 36903 seconds, for example, give 10:15:03. The text is 19 characters, so a capacity below 20
    // cuts it short.
    long long seconds = fakeNow() / 1000000;
    std::snprintf(text, static_cast<size_t>(capacity), "2026-12-22T%02lld:%02lld:%02lld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
}

// Returns true when a report cut the sleep short. Empty polls and waits in the script are not
// consumed, and a report queued behind them does not interrupt; a wait that ends during the sleep
// is dropped by the next read.
bool platformSleep(long long micros) {
    fake.sleeps++;
    if (micros <= 0) return false;
    // A report next in the script comes at once and cuts the sleep short.
    if (!fake.script.empty() && fake.script.front().events != 0) {
        std::function<void()> action = std::move(fake.script.front().action);
        // A sleep cut short leaves the clock and the time slept as they were, though the call
        // itself has been counted.
        fake.events |= fake.script.front().events;
        popFront();
        if (action) action();
        return true;
    }
    fake.slept += micros;
    fake.elapsed += micros;
    return false;
}

void platformGuardBreaks() { fake.breaksGuarded = 1; }
void platformReleaseBreaks() { fake.breaksGuarded = 0; }
void platformBreakKeysAsKeys(bool on) { fake.breakKeysAsKeys = on; }
void platformRestore() {}

void platformExit(int status) {
    platformRestore();
    // Unwinds to the test instead of ending the process, so one test program can go through many
    // exits. Callers may still count on it not returning.
    throw ProgramExited{status};
}
