// The stats of one player over the history of games: the last games, the
// trend, the keyboard picture with its legend and the slowest keys.
#include "players/stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/cp437.h"
#include "frame/files.h"
#include "frame/plainoutput.h"
#include "players/layouts.h"
#include "players/palette.h"
#include "players/report.h"
#include "records/history.h"

namespace {

constexpr int TABLE_GAMES = 10;
// Hits a minute depend on the board, so the trend is drawn board by board.
constexpr int TREND_GAMES = 20;
constexpr int BOARDS_MAX = 12 * 13;  // board letters A..K or +, then none, + or A..K
constexpr int SLOWEST = 5;
// A key found fewer times says little of its speed: it is neither painted
// nor ranked, only marked as too few.
constexpr int FINDS_TO_KNOW = 3;
constexpr int NEVER_FOUND = -1;
constexpr int TOO_FEW_FINDS = -2;
constexpr int NO_KEY = -3;  // a blank, or a character the game never asks for ("\u00e9")
// Too few finds without colour: a mark no key has in UTF-8, and in ASCII,
// where every mark is some key's character, one that is set apart like the
// shades by its own line.
constexpr const char* TOO_FEW_UTF8 = "\u25cb";
constexpr const char* TOO_FEW_ASCII = "?";
constexpr const char* UNDERLINE = "\x1b[4m";
constexpr int CHARS_LISTED = 96;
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

// The last games of one board: their hits a minute, in tenths.
struct BoardTrend {
    unsigned char letter1, letter2;
    int games;
    int64_t rates[TREND_GAMES];  // a ring: the board's game n at n % TREND_GAMES
};

struct PlayerStats {
    GameSummary recent[TABLE_GAMES];  // a ring: game n at n % TABLE_GAMES
    int games;
    BoardTrend boards[BOARDS_MAX];
    int boardCount;
    int64_t keys, hits, millisPlayed;
    int32_t finds[HISTORY_CODES];
    int64_t findMillis[HISTORY_CODES];
    int32_t lastGame[HISTORY_CODES];  // the number of the last game (1 on) that found the character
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

// Hits a minute in tenths.
int64_t tenthsAMinute(int64_t hits, int64_t millis) { return millis > 0 ? (hits * 600000 + millis / 2) / millis : 0; }

// Boards in the order of their letters: A..K, each alone then with +, and
// the boards of + last.
int boardOrder(unsigned char letter1, unsigned char letter2) {
    return (letter1 == '+' ? 1 << 16 : 0) | letter1 << 8 | letter2;
}

void addToTrend(PlayerStats& stats, const HistoryEntry& entry) {
    int order = boardOrder(entry.letter1, entry.letter2);
    int at = 0;
    while (at < stats.boardCount && boardOrder(stats.boards[at].letter1, stats.boards[at].letter2) < order) at++;
    if (at == stats.boardCount || boardOrder(stats.boards[at].letter1, stats.boards[at].letter2) != order) {
        if (stats.boardCount == BOARDS_MAX) return;
        std::memmove(&stats.boards[at + 1], &stats.boards[at], (stats.boardCount - at) * sizeof stats.boards[0]);
        stats.boardCount++;
        stats.boards[at] = {entry.letter1, entry.letter2, 0, {}};
    }
    BoardTrend& board = stats.boards[at];
    board.rates[board.games % TREND_GAMES] = tenthsAMinute(entry.hits, entry.millisPlayed);
    board.games++;
}

void addGame(PlayerStats& stats, const HistoryEntry& entry) {
    addToTrend(stats, entry);
    GameSummary& summary = stats.recent[stats.games % TABLE_GAMES];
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
        if (entry.finds[code] > 0) stats.lastGame[code] = stats.games;
    }
}

int keptGames(const PlayerStats& stats) { return stats.games < TABLE_GAMES ? stats.games : TABLE_GAMES; }

// The i-th of the kept games, oldest first.
const GameSummary& keptGame(const PlayerStats& stats, int i) {
    return stats.recent[(stats.games - keptGames(stats) + i) % TABLE_GAMES];
}

int trendGames(const BoardTrend& board) { return board.games < TREND_GAMES ? board.games : TREND_GAMES; }

// The board's i-th game of those shown, oldest first.
int64_t trendRate(const BoardTrend& board, int i) {
    return board.rates[(board.games - trendGames(board) + i) % TREND_GAMES];
}

// ---- Sections ----

void putHeader(StatsText& out, StatsStyle style, const char* name, const PlayerStats& stats) {
    char played[SECONDS_TEXT_SIZE];
    formatPlayed(stats.millisPlayed * 1000, played);
    put(out, "Typing progress of ");
    putGlyphText(out, style, name);
    put(out, ": %d %s, %lld keys, %s of play.\n\n", stats.games, stats.games == 1 ? "game" : "games",
        static_cast<long long>(stats.keys), played);
}

// The table's number columns: their heads, and their widths when no number
// is too long for them; a longer one widens its column for every row, so
// that two columns never run together.
enum TableColumn { POINTS_COLUMN, GHOSTS_COLUMN, RATE_COLUMN, RIGHT_COLUMN, TABLE_COLUMNS };
constexpr const char* COLUMN_HEADS[TABLE_COLUMNS] = {"Points", "Ghosts", "Hits/min", "Right"};
constexpr int COLUMN_WIDTHS[TABLE_COLUMNS] = {8, 8, 10, 7};
constexpr int COLUMN_GAP = 2;
constexpr int CELL_SIZE = 32;

void putTable(StatsText& out, const PlayerStats& stats) {
    char cells[TABLE_GAMES][TABLE_COLUMNS][CELL_SIZE];
    int widths[TABLE_COLUMNS];
    std::memcpy(widths, COLUMN_WIDTHS, sizeof widths);
    int kept = keptGames(stats);
    for (int i = 0; i < kept; i++) {
        const GameSummary& summary = keptGame(stats, i);
        int64_t rate = tenthsAMinute(summary.hits, summary.millisPlayed);
        int64_t right = summary.keys > 0 ? static_cast<int64_t>(summary.hits) * 100 / summary.keys : 0;
        std::snprintf(cells[i][POINTS_COLUMN], CELL_SIZE, "%ld", static_cast<long>(summary.points));
        std::snprintf(cells[i][GHOSTS_COLUMN], CELL_SIZE, "%ld", static_cast<long>(summary.ghosts));
        std::snprintf(cells[i][RATE_COLUMN], CELL_SIZE, "%lld.%lld", static_cast<long long>(rate / 10),
                      static_cast<long long>(rate % 10));
        std::snprintf(cells[i][RIGHT_COLUMN], CELL_SIZE, "%lld%%", static_cast<long long>(right));
        for (int c = 0; c < TABLE_COLUMNS; c++) {
            int width = static_cast<int>(std::strlen(cells[i][c])) + COLUMN_GAP;
            if (width > widths[c]) widths[c] = width;
        }
    }
    put(out, "%sDate              Board", INDENT);
    for (int c = 0; c < TABLE_COLUMNS; c++) put(out, "%*s", widths[c], COLUMN_HEADS[c]);
    put(out, "\n");
    for (int i = 0; i < kept; i++) {
        const GameSummary& summary = keptGame(stats, i);
        char board[3] = {static_cast<char>(summary.letter1), static_cast<char>(summary.letter2), 0};
        put(out, "%s%.10s %.5s  %-5s", INDENT, summary.dateTime, summary.dateTime + 11, board);
        for (int c = 0; c < TABLE_COLUMNS; c++) put(out, "%*s", widths[c], cells[i][c]);
        put(out, "\n");
    }
    put(out, "\n");
}

void putRate(StatsText& out, int64_t rate) {
    put(out, "%lld.%lld", static_cast<long long>(rate / 10), static_cast<long long>(rate % 10));
}

// Each board's last games as bars from nothing to the board's best, then
// "board C: first 48.0, last 55.2, best 61.3".
void putTrend(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    put(out, "%sHits a minute on each board, the last %d games of each, oldest first:\n", INDENT, TREND_GAMES);
    for (int b = 0; b < stats.boardCount; b++) {
        const BoardTrend& board = stats.boards[b];
        int shown = trendGames(board);
        int64_t best = 0;
        for (int i = 0; i < shown; i++) best = trendRate(board, i) > best ? trendRate(board, i) : best;
        put(out, "%s", INDENT);
        for (int i = 0; i < shown; i++) {
            int level = best > 0 ? static_cast<int>(trendRate(board, i) * (LEVEL_COUNT - 1) / best) : 0;
            put(out, "%s", style.utf8 ? LEVELS_UTF8[level] : LEVELS_ASCII[level]);
        }
        putPadding(out, TREND_GAMES - shown);
        char letters[3] = {static_cast<char>(board.letter1), static_cast<char>(board.letter2), 0};
        put(out, "  board %s: first ", letters);
        putRate(out, trendRate(board, 0));
        put(out, ", last ");
        putRate(out, trendRate(board, shown - 1));
        put(out, ", best ");
        putRate(out, best);
        put(out, "\n");
    }
    put(out, "\n");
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
    if (style.colours <= 0 || band == NEVER_FOUND || band == NO_KEY) return false;
    if (band == TOO_FEW_FINDS) {
        put(out, "%s", UNDERLINE);
    } else {
        putColours(out, style, band);
    }
    return true;
}

// The mark of the band on the line under the keys, where there is no colour.
const char* markOf(StatsStyle style, int band) {
    if (band == TOO_FEW_FINDS) return style.utf8 ? TOO_FEW_UTF8 : TOO_FEW_ASCII;
    return band >= 0 ? shadesOf(style)[band].start : " ";
}

// The key's glyph: the character, or the layout's own where the game never
// asks for it (its UTF-8 where the output takes it, else a blank).
void putKeyTop(StatsText& out, StatsStyle style, const char* key, int length, unsigned char code) {
    if (code > ' ') {
        putGlyphs(out, style, &code, 1);
    } else if (code == 0 && style.utf8) {
        put(out, "%.*s", length, key);
    } else {
        put(out, " ");
    }
}

// One line of keys, each in four columns: blank, the character, blank, then
// the gap to the next key, never coloured. In colour the first three show the
// band, and too few finds underline the character alone, so that no line
// stands for a band. Without colour the line is drawn twice, its marks the
// second time, each under its key, so that no mark is ever read as a key.
void putKeyLine(StatsText& out, StatsStyle style, const PlayerStats& stats, const char* keys, int indent, bool marks) {
    put(out, "%s", INDENT);
    putPadding(out, indent);
    for (const char* key = keys; *key != 0;) {
        unsigned char code = 0;
        int length = keyAt(key, &code);
        int band = code > ' ' ? bandOf(style, stats, code) : NO_KEY;
        if (marks) {
            put(out, " %s  ", markOf(style, band));
        } else {
            bool coloured = band >= 0 && putColourStart(out, style, band);
            put(out, " ");
            bool underlined = band == TOO_FEW_FINDS && putColourStart(out, style, band);
            putKeyTop(out, style, key, length, code);
            if (underlined) put(out, "%s", RESET);
            put(out, " ");
            if (coloured) put(out, "%s", RESET);
            put(out, " ");
        }
        key += length;
    }
    endLine(out);
}

void putKeyRow(StatsText& out, StatsStyle style, const PlayerStats& stats, const char* keys, int indent) {
    putKeyLine(out, style, stats, keys, indent, false);
    if (style.colours <= 0) putKeyLine(out, style, stats, keys, indent, true);
}

void putSpaceBar(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int band = bandOf(style, stats, ' ');
    int before = (SPACE_WIDTH - 5) / 2;
    put(out, "%s", INDENT);
    putPadding(out, SPACE_INDENT);
    bool coloured = band >= 0 && putColourStart(out, style, band);
    putPadding(out, before);
    bool underlined = band == TOO_FEW_FINDS && putColourStart(out, style, band);
    put(out, "space");
    if (underlined) put(out, "%s", RESET);
    if (coloured) {
        putPadding(out, SPACE_WIDTH - before - 5);
        put(out, "%s", RESET);
    }
    endLine(out);
    if (style.colours > 0) return;
    put(out, "%s", INDENT);
    putPadding(out, SPACE_INDENT + before + 2);
    put(out, "%s", markOf(style, band));
    endLine(out);
}

// The printable characters that no key of the layout has, by code.
int missingChars(const Layout& layout, char* missing) {
    bool onKey[HISTORY_CODES] = {};
    for (const KeyRow& row : layout.rows) {
        const char* const halves[] = {row.plain, row.shifted};
        for (const char* half : halves) {
            for (const char* key = half; *key != 0;) {
                unsigned char code = 0;
                key += keyAt(key, &code);
                onKey[code] = true;
            }
        }
    }
    int count = 0;
    for (int code = '!'; code <= '~'; code++) {
        if (!onKey[code]) missing[count++] = static_cast<char>(code);
    }
    missing[count] = 0;
    return count;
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
        put(out, "%s", markOf(style, TOO_FEW_FINDS));
    }
    put(out, " too few finds (once or twice)\n");
}

void putKeyboard(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    const Layout& layout = style.layout != nullptr ? *style.layout : LAYOUTS[0];
    put(out, "%sMean time to find each key over all games, on the %s layout\n", INDENT, layout.title);
    put(out, "%s(upper row with Shift; %s):\n\n", INDENT,
        style.colours > 0 ? "a key never found is left plain" : "under each key its mark, none if never found");
    for (const KeyRow& row : layout.rows) {
        putKeyRow(out, style, stats, row.shifted, row.indent);
        putKeyRow(out, style, stats, row.plain, row.indent);
    }
    putSpaceBar(out, style, stats);
    char missing[CHARS_LISTED];
    if (missingChars(layout, missing) > 0) {
        put(out, "\n%sNot on a key of this layout (typed with AltGr, if at all):\n", INDENT);
        putKeyRow(out, style, stats, missing, 0);
    }
    put(out, "\n");
    putLegend(out, style);
    put(out, "\n");
}

void putSlowest(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int ranked[SLOWEST];
    KeyRanking by = {stats.finds, stats.findMillis, stats.lastGame};
    int total = rankKeys(by, FINDS_TO_KNOW, SLOWEST, ranked);
    if (total == 0) {
        put(out, "%sNo key has been found three times yet: the slowest keys show after more games.\n", INDENT);
        return;
    }
    int count = total < SLOWEST ? total : SLOWEST;
    char items[SLOWEST][RANKED_ITEM_SIZE];
    for (int i = 0; i < count; i++) {
        char name[CHAR_NAME_SIZE], time[SECONDS_TEXT_SIZE];
        nameOfChar(static_cast<unsigned char>(ranked[i]), name);
        formatSeconds(stats.findMillis[ranked[i]] * 1000 / stats.finds[ranked[i]], time);
        std::snprintf(items[i], RANKED_ITEM_SIZE, "%s %s", name, time);
    }
    char line[SLOWEST * RANKED_ITEM_SIZE];
    joinRanked(line, sizeof line, REPORT_WIDTH, INDENT, "  ", "", items, count, count);
    put(out, "%sThe slowest keys, by mean time to find:\n", INDENT);
    putGlyphText(out, style, line);
    put(out, "\n");
}

}  // namespace

StatsOutcome formatStats(const char* name, StatsStyle style, StatsText& out) {
    static PlayerStats stats;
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

namespace {

// The layout the player asked for, by name or by the system's setting; false,
// with the message written, when the name is unknown.
bool chooseLayout(const char* layoutName, StatsStyle& style, StatsText& out) {
    const char* name = layoutName != nullptr ? layoutName : layoutVariable();
    if (name == nullptr) {
        style.layout = systemLayout(SYSTEM_KEYBOARD_FILE);
        return true;
    }
    style.layout = layoutNamed(name);
    if (style.layout != nullptr) return true;
    char names[LAYOUT_NAMES_SIZE];
    layoutNames(names, LAYOUT_NAMES_SIZE);
    out.length = 0;
    put(out, "keyhaunt: unknown layout '");
    for (const char* at = name; *at != 0; at++) {
        unsigned char byte = static_cast<unsigned char>(*at);
        put(out, "%c", byte < 32 || byte > 126 ? '?' : byte);
    }
    put(out, "'%s; the known layouts: %s\n", layoutName != nullptr ? "" : " in KEYHAUNT_LAYOUT", names);
    writeStandardError(out.text);
    return false;
}

}  // namespace

int showStats(const char* name, const char* layoutName) {
    static StatsText out;
    StatsStyle style = {localeUtf8(), outputColours()};
    if (!chooseLayout(layoutName, style, out)) return 2;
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
