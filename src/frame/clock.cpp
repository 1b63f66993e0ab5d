// The console's clock: the PC's tick count since midnight made from the
// system's clock, the pause of a number of ticks that ends across midnight
// too, the brief pauses of screens that must be watched, the time of play
// and the local date and time.
#include "frame/console.h"
#include "frame/consoleparts.h"
#include "frame/platform.h"

namespace {

constexpr long long MIN_SLEEP_MICROS = 1000;    // keeps pauseFor from spinning at the end of a tick
constexpr long long EDGE_MARGIN_MICROS = 1000;  // a timed drawing starts at least this long before a tick's end
constexpr long long MICROS_PER_DAY = 86400LL * 1000000;
constexpr long long TICK_NUMERATOR = 1193180;              // ticks per ...
constexpr long long TICK_DENOMINATOR = 65536LL * 1000000;  // ... microseconds

long long ticksAt(long long micros) { return micros * TICK_NUMERATOR / TICK_DENOMINATOR; }

// The first microsecond of the given tick.
long long tickStart(long long tick) { return (tick * TICK_DENOMINATOR + TICK_NUMERATOR - 1) / TICK_NUMERATOR; }

int32_t tickOf(long long micros) {
    long long ticks = ticksAt(micros);
    if (ticks < 0) ticks = 0;
    if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
    return static_cast<int32_t>(ticks);
}

// The microsecond since midnight at which the given tick gives way to the
// next; the day's last tick lasts until midnight.
long long tickEnd(int32_t tick) { return tick + 1 >= TICKS_PER_DAY ? MICROS_PER_DAY : tickStart(tick + 1); }

}  // namespace

int32_t readClock() {
    flushOutput();
    return tickOf(platformMicrosSinceMidnight());
}

int32_t readClockForTiming() {
    flushOutput();
    for (;;) {
        long long now = platformMicrosSinceMidnight();
        int32_t tick = tickOf(now);
        long long left = tickEnd(tick) - now;
        if (left >= EDGE_MARGIN_MICROS) return tick;
        platformSleep(left);
    }
}

void pauseFor(int16_t units) {
    int16_t ticks = static_cast<int16_t>(units / 80);
    if (ticks <= 0) return;
    int32_t start = readClock();
    for (;;) {
        int32_t reading = readClock();
        int32_t elapsed = reading - start;
        if (elapsed < 0) elapsed += TICKS_PER_DAY;  // the count restarted at midnight
        if (elapsed >= ticks) break;
        long long sleep = tickStart(reading + ticks - elapsed) - platformMicrosSinceMidnight();
        if (platformSleep(sleep < MIN_SLEEP_MICROS ? MIN_SLEEP_MICROS : sleep)) answerTerminal();
    }
    resyncPacing();
}

long long readMicros() { return consoleMicros(); }

void readDateTime(char* text, int capacity) { platformLocalDateTime(text, capacity); }

void pauseBriefly(int milliseconds) {
    flushOutput();
    long long end = platformMicros() + milliseconds * 1000LL;
    while (milliseconds > 0 && platformSleep(end - platformMicros())) answerTerminal();
    resyncPacing();
}
