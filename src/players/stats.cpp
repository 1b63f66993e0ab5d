// The stats of one player over the history of games: the last games, the
// trend, the keyboard picture with its legend and the slowest keys.
#include "players/stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/cp437.h"
#include "frame/files.h"
#include "frame/plainoutput.h"
#include "players/palette.h"
#include "players/report.h"
#include "records/history.h"

namespace {

constexpr int KEPT_GAMES = 60;  // the trend's width; the table shows the last few of them
constexpr int TABLE_GAMES = 10;
constexpr int SLOWEST = 5;
// A key found fewer times says little of its speed: it is neither painted
// nor ranked, only marked as too few.
constexpr int FINDS_TO_KNOW = 3;
constexpr int NEVER_FOUND = -1;
constexpr int TOO_FEW_FINDS = -2;
constexpr const char* TOO_FEW_MARK = "?";
constexpr const char* UNDERLINE = "\x1b[4m";
constexpr int KEY_WIDTH = 4;  // columns of one key: blank, character, mark, gap
constexpr const char* INDENT = "  ";
constexpr const char* RESET = "\x1b[0m";
// Sums over the games stop here, far from overflow whatever a history holds.
constexpr int64_t SUM_LIMIT = INT64_C(1000000000000000);
constexpr int32_t COUNT_SUM_LIMIT = 1000000000;

// The games kept for the table and the trend, and the sums over all games.
struct GameSummary {
    char dateTime[DATE_TIME_SIZE];
    unsigned char letter1, letter2;
    int32_t points, ghosts, keys, hits;
    int64_t millisPlayed;
};

struct PlayerStats {
    GameSummary recent[KEPT_GAMES];  // a ring: game n at n % KEPT_GAMES
    int games;
    int64_t keys, hits, millisPlayed;
    int32_t finds[HISTORY_CODES];
    int64_t findMillis[HISTORY_CODES];
};

// One step of the shades from quick to slow, shown where there is no colour:
// the mean times below its bound (in milliseconds) and its mark.
struct Band {
    int64_t belowMillis;
    const char* start;  // the shade after the character
    const char* label;
};

constexpr Band SHADES_UTF8[] = {
    {500, "\u00b7", "under 0.5 s"},
    {750, "\u2591", "0.5-0.75 s"},
    {1000, "\u2592", "0.75-1 s"},
    {1500, "\u2593", "1-1.5 s"},
    {SLOWEST_BOUND, "\u2588", "1.5 s and more"},
};
constexpr Band SHADES_ASCII[] = {
    {500, ".", "under 0.5 s"},
    {750, ":", "0.5-0.75 s"},
    {1000, "+", "0.75-1 s"},
    {1500, "*", "1-1.5 s"},
    {SLOWEST_BOUND, "#", "1.5 s and more"},
};
constexpr int SHADE_COUNT = sizeof SHADES_UTF8 / sizeof SHADES_UTF8[0];

// The trend's levels, lowest first.
constexpr const char* LEVELS_UTF8[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr const char* LEVELS_ASCII[] = {".", ":", "-", "=", "+", "*", "#", "@"};
constexpr int LEVEL_COUNT = 8;

// A row of keys as it stands on a US keyboard: each key's character without
// and with Shift, and how far the row is set in.
struct KeyRow {
    const char* plain;
    const char* shifted;
    int indent;
};
constexpr KeyRow KEY_ROWS[] = {
    {"`1234567890-=", "~!@#$%^&*()_+", 0},
    {"qwertyuiop[]\\", "QWERTYUIOP{}|", 6},
    {"asdfghjkl;'", "ASDFGHJKL:\"", 7},
    {"zxcvbnm,./", "ZXCVBNM<>?", 9},
};
constexpr int SPACE_INDENT = 17;  // under c to m
constexpr int SPACE_WIDTH = 19;

// ---- Text ----

void put(StatsText& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void put(StatsText& out, const char* format, ...) {
    int room = STATS_TEXT_SIZE - out.length;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out.text + out.length, static_cast<size_t>(room), format, args);
    va_end(args);
    if (n > 0) out.length += n < room ? n : room - 1;
}

// Bytes of data (a name, a character) as their glyphs, never as raw bytes.
void putGlyphs(StatsText& out, StatsStyle style, const unsigned char* bytes, int count) {
    for (int i = 0; i < count; i++) {
        char glyph[GLYPH_BYTES_MAX + 1];
        glyph[glyphBytes(bytes[i], style.utf8, glyph)] = 0;
        put(out, "%s", glyph);
    }
}

void putGlyphText(StatsText& out, StatsStyle style, const char* text) {
    putGlyphs(out, style, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

void putPadding(StatsText& out, int count) {
    for (int i = 0; i < count; i++) put(out, " ");
}

// Ends the line, without the blanks at its end.
void endLine(StatsText& out) {
    while (out.length > 0 && out.text[out.length - 1] == ' ') out.length--;
    put(out, "\n");
}

// ---- The games ----

void addUpTo(int64_t& sum, int64_t value, int64_t limit) { sum = sum > limit - value ? limit : sum + value; }

void addGame(PlayerStats& stats, const HistoryEntry& entry) {
    GameSummary& summary = stats.recent[stats.games % KEPT_GAMES];
    std::memcpy(summary.dateTime, entry.dateTime, DATE_TIME_SIZE);
    summary.letter1 = entry.letter1;
    summary.letter2 = entry.letter2;
    summary.points = entry.points;
    summary.ghosts = entry.ghosts;
    summary.keys = entry.keys;
    summary.hits = entry.hits;
    summary.millisPlayed = entry.millisPlayed;
    stats.games++;
    addUpTo(stats.keys, entry.keys, SUM_LIMIT);
    addUpTo(stats.hits, entry.hits, SUM_LIMIT);
    addUpTo(stats.millisPlayed, entry.millisPlayed, SUM_LIMIT);
    for (int code = 0; code < HISTORY_CODES; code++) {
        int64_t finds = stats.finds[code];
        addUpTo(finds, entry.finds[code], COUNT_SUM_LIMIT);
        stats.finds[code] = static_cast<int32_t>(finds);
        addUpTo(stats.findMillis[code], entry.findMillis[code], SUM_LIMIT);
    }
}

int keptGames(const PlayerStats& stats) { return stats.games < KEPT_GAMES ? stats.games : KEPT_GAMES; }

// The i-th of the kept games, oldest first.
const GameSummary& keptGame(const PlayerStats& stats, int i) {
    return stats.recent[(stats.games - keptGames(stats) + i) % KEPT_GAMES];
}

// Hits a minute in tenths.
int64_t tenthsAMinute(int64_t hits, int64_t millis) { return millis > 0 ? (hits * 600000 + millis / 2) / millis : 0; }

// ---- Sections ----

void putHeader(StatsText& out, StatsStyle style, const char* name, const PlayerStats& stats) {
    char played[SECONDS_TEXT_SIZE];
    formatPlayed(stats.millisPlayed * 1000, played);
    put(out, "Typing progress of ");
    putGlyphText(out, style, name);
    put(out, ": %d %s, %lld keys, %s of play.\n\n", stats.games, stats.games == 1 ? "game" : "games",
        static_cast<long long>(stats.keys), played);
}

void putTable(StatsText& out, const PlayerStats& stats) {
    put(out, "%sDate              Board  Points  Ghosts  Hits/min  Right\n", INDENT);
    int kept = keptGames(stats);
    for (int i = kept > TABLE_GAMES ? kept - TABLE_GAMES : 0; i < kept; i++) {
        const GameSummary& summary = keptGame(stats, i);
        char board[3] = {static_cast<char>(summary.letter1), static_cast<char>(summary.letter2), 0};
        int64_t rate = tenthsAMinute(summary.hits, summary.millisPlayed);
        int right = summary.keys > 0 ? static_cast<int>(static_cast<int64_t>(summary.hits) * 100 / summary.keys) : 0;
        put(out, "%s%.10s %.5s  %-5s%8ld%8ld%8lld.%lld%6d%%\n", INDENT, summary.dateTime, summary.dateTime + 11, board,
            static_cast<long>(summary.points), static_cast<long>(summary.ghosts), static_cast<long long>(rate / 10),
            static_cast<long long>(rate % 10), right);
    }
    put(out, "\n");
}

void putTrend(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int kept = keptGames(stats);
    int64_t lowest = INT64_MAX, highest = 0;
    for (int i = 0; i < kept; i++) {
        const GameSummary& summary = keptGame(stats, i);
        int64_t rate = tenthsAMinute(summary.hits, summary.millisPlayed);
        if (rate < lowest) lowest = rate;
        if (rate > highest) highest = rate;
    }
    put(out, "%sHits a minute, the last %d %s, oldest first: %lld.%lld to %lld.%lld\n%s", INDENT, kept,
        kept == 1 ? "game" : "games", static_cast<long long>(lowest / 10), static_cast<long long>(lowest % 10),
        static_cast<long long>(highest / 10), static_cast<long long>(highest % 10), INDENT);
    for (int i = 0; i < kept; i++) {
        const GameSummary& summary = keptGame(stats, i);
        int64_t rate = tenthsAMinute(summary.hits, summary.millisPlayed);
        int level = highest > lowest ? static_cast<int>((rate - lowest) * (LEVEL_COUNT - 1) / (highest - lowest))
                                     : LEVEL_COUNT / 2;
        put(out, "%s", style.utf8 ? LEVELS_UTF8[level] : LEVELS_ASCII[level]);
    }
    put(out, "\n\n");
}

// The colour scale of the style, or nullptr when it shows shades.
const ColourScale* colourScaleOf(StatsStyle style) {
    if (style.colours <= 0) return nullptr;
    int wanted = style.colours >= 256 ? 256 : 8;
    for (const ColourScale& scale : COLOUR_SCALES) {
        if (scale.colours == wanted) return &scale;
    }
    return nullptr;
}

const Band* shadesOf(StatsStyle style) { return style.utf8 ? SHADES_UTF8 : SHADES_ASCII; }

int bandCount(StatsStyle style) {
    const ColourScale* scale = colourScaleOf(style);
    return scale ? scale->count : SHADE_COUNT;
}

int64_t bandBound(StatsStyle style, int band) {
    const ColourScale* scale = colourScaleOf(style);
    return scale ? scale->bands[band].belowMillis : shadesOf(style)[band].belowMillis;
}

const char* bandLabel(StatsStyle style, int band) {
    const ColourScale* scale = colourScaleOf(style);
    return scale ? scale->bands[band].label : shadesOf(style)[band].label;
}

// The colours of the band's cell and of its character.
void putColours(StatsText& out, StatsStyle style, int band) {
    const ColourBand& colour = colourScaleOf(style)->bands[band];
    if (style.colours >= 256) {
        put(out, "\x1b[38;5;%d;48;5;%dm", colour.text, colour.background);
    } else {
        put(out, "\x1b[%d;%dm", 30 + colour.text, 40 + colour.background);
    }
}

// The band of the character's mean time, NEVER_FOUND or TOO_FEW_FINDS.
int bandOf(StatsStyle style, const PlayerStats& stats, unsigned char code) {
    if (stats.finds[code] == 0) return NEVER_FOUND;
    if (stats.finds[code] < FINDS_TO_KNOW) return TOO_FEW_FINDS;
    int64_t mean = stats.findMillis[code] / stats.finds[code];
    int count = bandCount(style);
    int at = 0;
    while (at < count - 1 && mean >= bandBound(style, at)) at++;
    return at;
}

// What starts a key of the band in colour: its colours, the underline of too
// few finds, or nothing.
bool putColourStart(StatsText& out, StatsStyle style, int band) {
    if (style.colours <= 0 || band == NEVER_FOUND) return false;
    if (band == TOO_FEW_FINDS) {
        put(out, "%s", UNDERLINE);
    } else {
        putColours(out, style, band);
    }
    return true;
}

// The shade after a key without colour, or a blank.
const char* markOf(StatsStyle style, int band) {
    if (style.colours > 0 || band == NEVER_FOUND) return " ";
    return band == TOO_FEW_FINDS ? TOO_FEW_MARK : shadesOf(style)[band].start;
}

// One key's half: blank, the character, the mark (a shade, or blank where a
// colour shows the band), then the gap to the next key, never coloured. Too
// few finds underline the character alone, so that no line stands for a band.
void putKeyHalf(StatsText& out, StatsStyle style, const PlayerStats& stats, unsigned char code) {
    int band = bandOf(style, stats, code);
    bool coloured = band >= 0 && putColourStart(out, style, band);
    put(out, " ");
    bool underlined = band == TOO_FEW_FINDS && putColourStart(out, style, band);
    putGlyphs(out, style, &code, 1);
    if (underlined) put(out, "%s", RESET);
    put(out, "%s", markOf(style, band));
    if (coloured) put(out, "%s", RESET);
    put(out, " ");
}

void putSpaceBar(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int band = bandOf(style, stats, ' ');
    put(out, "%s", INDENT);
    putPadding(out, SPACE_INDENT);
    int before = (SPACE_WIDTH - 5) / 2;
    bool coloured = band >= 0 && putColourStart(out, style, band);
    putPadding(out, before);
    bool underlined = band == TOO_FEW_FINDS && putColourStart(out, style, band);
    put(out, "space");
    if (underlined) put(out, "%s", RESET);
    put(out, "%s", markOf(style, band));
    if (coloured) {
        putPadding(out, SPACE_WIDTH - before - 6);
        put(out, "%s", RESET);
    }
    endLine(out);
}

void putLegend(StatsText& out, StatsStyle style) {
    int count = bandCount(style);
    put(out, "%s", INDENT);
    for (int i = 0; i < count; i++) {
        if (style.colours > 0) {
            putColours(out, style, i);
            put(out, "  %s %s", RESET, bandLabel(style, i));
        } else {
            put(out, "%s %s", shadesOf(style)[i].start, bandLabel(style, i));
        }
        put(out, "%s", i + 1 < count ? "  " : "\n");
    }
    put(out, "%s", INDENT);
    if (style.colours > 0) {
        put(out, "%s  %s", UNDERLINE, RESET);
    } else {
        put(out, "%s", TOO_FEW_MARK);
    }
    put(out, " too few finds (once or twice)\n");
}

void putKeyboard(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    put(out, "%sMean time to find each key over all games (upper row with Shift;\n", INDENT);
    put(out, "%sa key never found is left plain, one found once or twice is marked):\n\n", INDENT);
    for (const KeyRow& row : KEY_ROWS) {
        const char* const halves[] = {row.shifted, row.plain};
        for (const char* half : halves) {
            put(out, "%s", INDENT);
            putPadding(out, row.indent);
            for (const char* key = half; *key != 0; key++) {
                putKeyHalf(out, style, stats, static_cast<unsigned char>(*key));
            }
            endLine(out);
        }
    }
    putSpaceBar(out, style, stats);
    put(out, "\n");
    putLegend(out, style);
    put(out, "\n");
}

void putSlowest(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int ranked[SLOWEST];
    int count = rankByMean(stats.finds, stats.findMillis, FINDS_TO_KNOW, SLOWEST, ranked);
    if (count == 0) {
        put(out, "%sNo key has been found three times yet: the slowest keys show after more games.\n", INDENT);
        return;
    }
    put(out, "%sThe slowest keys, by mean time to find:\n%s", INDENT, INDENT);
    for (int i = 0; i < count; i++) {
        char name[CHAR_NAME_SIZE], time[SECONDS_TEXT_SIZE];
        nameOfChar(static_cast<unsigned char>(ranked[i]), name);
        formatSeconds(stats.findMillis[ranked[i]] * 1000 / stats.finds[ranked[i]], time);
        put(out, "%s", i == 0 ? "" : "  ");
        putGlyphText(out, style, name);
        put(out, " %s", time);
    }
    put(out, "\n");
}

}  // namespace

StatsOutcome formatStats(const char* name, StatsStyle style, StatsText& out) {
    PlayerStats stats;
    HistoryEntry entry;
    HistoryReader reader;
    out.length = 0;
    out.text[0] = 0;
    std::memset(&stats, 0, sizeof stats);
    if (!openHistory(reader)) return STATS_NO_HISTORY;
    while (readHistoryEntry(reader, entry)) {
        if (std::strcmp(reinterpret_cast<const char*>(entry.name), name) == 0) addGame(stats, entry);
    }
    closeHistory(reader);
    if (stats.games == 0) return STATS_NO_GAMES;
    putHeader(out, style, name, stats);
    putTable(out, stats);
    putTrend(out, style, stats);
    putKeyboard(out, style, stats);
    putSlowest(out, style, stats);
    return STATS_SHOWN;
}

int showStats(const char* name) {
    static StatsText out;
    StatsStyle style = {localeUtf8(), outputColours()};
    StatsOutcome outcome = formatStats(name, style, out);
    if (outcome == STATS_SHOWN) {
        if (writeStandardOutput(out.text, out.length)) return 0;
        out.length = 0;
        put(out, "keyhaunt: cannot write the output: %s\n", outputFailure());
        writeStandardError(out.text);
        return 1;
    }
    out.length = 0;
    if (outcome == STATS_NO_HISTORY) {
        put(out, "keyhaunt: cannot read the history %s: %s\n", HISTORY_FILE_NAME, fileFailure());
    } else {
        put(out, "keyhaunt: no game of ");
        putGlyphText(out, style, name);
        put(out, " in the history %s\n", HISTORY_FILE_NAME);
    }
    writeStandardError(out.text);
    return 1;
}
