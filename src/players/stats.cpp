// The stats of one player over the history of games: the last games, the
// trend, the keyboard picture with its legend and the slowest keys, and a
// smaller keyboard of the keys typed in vain with the five most often.
#include "players/stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/cp437.h"
#include "frame/files.h"
#include "frame/plainoutput.h"
#include "players/layouts.h"
#include "players/lockwait.h"
#include "players/palette.h"
#include "players/progress.h"
#include "players/report.h"
#include "records/history.h"
#include "records/playerfile.h"

namespace {

constexpr int TABLE_GAMES = 10;
// Hits a minute depend on the board, so the trend is drawn board by board.
constexpr int TREND_GAMES = BOARD_RECENT_GAMES;
constexpr int SLOWEST = 5;
constexpr int MOST_VAIN = 5;
constexpr int OFF_MAP_LISTED = 8;  // keys typed in vain that no key of the map shows, named at most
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

struct PlayerStats {
    GameSummary recent[TABLE_GAMES];  // a ring: game n at n % TABLE_GAMES
    int games;
    BoardsPlayed played;
    int64_t keys, hits, millisPlayed;
    int32_t finds[HISTORY_CODES];
    int64_t findMillis[HISTORY_CODES];
    int32_t lastGame[HISTORY_CODES];  // the number of the last game (1 on) that found the character
    int vainGames;                    // the games that kept their keys typed in vain
    int32_t vain[HISTORY_CODES];      // over those games
    int32_t lastVain[HISTORY_CODES];  // the number of the last game that typed the character in vain
    int32_t mostVain;                 // the most often a key of the map was typed in vain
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

// The marks of keys typed in vain where there is no colour, fewest first:
// bars that grow, in UTF-8; in ASCII, like every mark there, set apart by
// their own line.
constexpr const char* VAIN_MARKS_UTF8[] = {"\u2582", "\u2585", "\u2588"};
constexpr const char* VAIN_MARKS_ASCII[] = {"-", "=", "#"};
constexpr int VAIN_MARK_COUNT = sizeof VAIN_MARKS_UTF8 / sizeof VAIN_MARKS_UTF8[0];

// The trend's levels, lowest first.
constexpr const char* LEVELS_UTF8[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr const char* LEVELS_ASCII[] = {".", ":", "-", "=", "+", "*", "#", "@"};
constexpr int LEVEL_COUNT = 8;

constexpr int SPACE_INDENT = 17;  // under c to m
constexpr int SPACE_WIDTH = 19;
constexpr int VAIN_SPACE_INDENT = 11;  // under c to m of the smaller map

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
    noteBoardGame(stats.played, entry);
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
    // Only the characters the game found, and those it typed in vain.
    for (int i = 0; i < entry.foundCount; i++) {
        int code = entry.foundCodes[i];
        int64_t finds = stats.finds[code];
        addUpTo(finds, entry.finds[code], COUNT_SUM_LIMIT);
        stats.finds[code] = static_cast<int32_t>(finds);
        addUpTo(stats.findMillis[code], entry.findMillis[code], SUM_LIMIT);
        stats.lastGame[code] = stats.games;
    }
    if (!entry.vainKept) return;
    stats.vainGames++;
    for (int i = 0; i < entry.vainCount; i++) {
        int code = entry.vainCodes[i];
        int64_t vain = stats.vain[code];
        addUpTo(vain, entry.vain[code], COUNT_SUM_LIMIT);
        stats.vain[code] = static_cast<int32_t>(vain);
        stats.lastVain[code] = stats.games;
        bool onTheMap = code >= ' ' && code <= '~';
        if (onTheMap && stats.vain[code] > stats.mostVain) stats.mostVain = stats.vain[code];
    }
}

int keptGames(const PlayerStats& stats) { return stats.games < TABLE_GAMES ? stats.games : TABLE_GAMES; }

// The i-th of the kept games, oldest first.
const GameSummary& keptGame(const PlayerStats& stats, int i) {
    return stats.recent[(stats.games - keptGames(stats) + i) % TABLE_GAMES];
}

// The board's i-th game of those shown, oldest first.
int64_t trendRate(const BoardGames& board, int i) {
    int at = recentAt(board, i);
    return tenthsAMinute(board.hits[at], board.millis[at]);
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
        char board[3];
        boardName(summary.letter1, summary.letter2, board);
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
    for (int b = 0; b < stats.played.count; b++) {
        const BoardGames& board = stats.played.boards[b];
        int shown = recentGames(board);
        int64_t best = 0;
        for (int i = 0; i < shown; i++) best = trendRate(board, i) > best ? trendRate(board, i) : best;
        put(out, "%s", INDENT);
        for (int i = 0; i < shown; i++) {
            int level = best > 0 ? static_cast<int>(trendRate(board, i) * (LEVEL_COUNT - 1) / best) : 0;
            put(out, "%s", style.utf8 ? LEVELS_UTF8[level] : LEVELS_ASCII[level]);
        }
        putPadding(out, TREND_GAMES - shown);
        char letters[BOARD_NAME_SIZE];
        boardName(board.letter1, board.letter2, letters);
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

// The board progress's number columns, as the table's: their heads, and
// their widths when no number is too long for them.
enum ProgressColumn { GAMES_COLUMN, MEDIAN_COLUMN, BEST_COLUMN, SHARE_COLUMN, PROGRESS_COLUMNS };
constexpr const char* PROGRESS_HEADS[PROGRESS_COLUMNS] = {"Games", "Median", "Best", "Right"};
constexpr int PROGRESS_WIDTHS[PROGRESS_COLUMNS] = {7, 8, 8, 7};
constexpr int RULE_TEXT_SIZE = 512;

// The text in lines of at most REPORT_WIDTH columns, each after the indent,
// broken between words.
void putWrapped(StatsText& out, const char* text) {
    const int room = REPORT_WIDTH - static_cast<int>(std::strlen(INDENT));
    while (*text != 0) {
        int length = static_cast<int>(std::strlen(text));
        int cut = length;
        if (length > room) {
            cut = room;
            while (cut > 0 && text[cut] != ' ') cut--;
            if (cut == 0) cut = room;
        }
        put(out, "%s%.*s\n", INDENT, cut, text);
        text += cut;
        while (*text == ' ') text++;
    }
}

// Each board's games, and over its last games the median and the best hits
// a minute, the share right and what the readiness rule makes of them; then
// the rule itself, from its table.
void putProgress(StatsText& out, const PlayerStats& stats) {
    static char cells[BOARDS_PLAYED_MAX][PROGRESS_COLUMNS][CELL_SIZE];
    int widths[PROGRESS_COLUMNS];
    std::memcpy(widths, PROGRESS_WIDTHS, sizeof widths);
    for (int b = 0; b < stats.played.count; b++) {
        const BoardGames& board = stats.played.boards[b];
        BoardProgress progress = progressOf(board);
        std::snprintf(cells[b][GAMES_COLUMN], CELL_SIZE, "%d", board.games);
        std::snprintf(cells[b][MEDIAN_COLUMN], CELL_SIZE, "%lld.%lld",
                      static_cast<long long>(progress.medianTenths / 10),
                      static_cast<long long>(progress.medianTenths % 10));
        std::snprintf(cells[b][BEST_COLUMN], CELL_SIZE, "%lld.%lld", static_cast<long long>(progress.bestTenths / 10),
                      static_cast<long long>(progress.bestTenths % 10));
        std::snprintf(cells[b][SHARE_COLUMN], CELL_SIZE, "%d%%", progress.rightPercent);
        for (int c = 0; c < PROGRESS_COLUMNS; c++) {
            int width = static_cast<int>(std::strlen(cells[b][c])) + COLUMN_GAP;
            if (width > widths[c]) widths[c] = width;
        }
    }
    put(out, "%sEach board's last %d games: median and best hits a minute, share right:\n", INDENT, BOARD_RECENT_GAMES);
    put(out, "%sBoard", INDENT);
    for (int c = 0; c < PROGRESS_COLUMNS; c++) put(out, "%*s", widths[c], PROGRESS_HEADS[c]);
    put(out, "  Next\n");
    for (int b = 0; b < stats.played.count; b++) {
        const BoardGames& board = stats.played.boards[b];
        char name[BOARD_NAME_SIZE], note[READINESS_TEXT_SIZE];
        boardName(board.letter1, board.letter2, name);
        formatReadinessNote(readinessOf(board), board, note, sizeof note);
        put(out, "%s%-5s", INDENT, name);
        for (int c = 0; c < PROGRESS_COLUMNS; c++) put(out, "%*s", widths[c], cells[b][c]);
        put(out, "  %s\n", note);
    }
    put(out, "\n");
    char rule[RULE_TEXT_SIZE];
    formatReadinessRule(rule, sizeof rule);
    putWrapped(out, rule);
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

// The colours of a key's cell and of its character.
void putCellColours(StatsText& out, StatsStyle style, int background, int text) {
    if (style.colours >= 256) {
        put(out, "\x1b[38;5;%d;48;5;%dm", text, background);
    } else {
        put(out, "\x1b[%d;%dm", 30 + text, 40 + background);
    }
}

// The colours of the band's cell and of its character.
void putColours(StatsText& out, StatsStyle style, int band) {
    const ColourBand& colour = colourScaleOf(style)->bands[band];
    putCellColours(out, style, colour.background, colour.text);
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
        put(out, "%sNo key has been found three times yet: the slowest show after more games.\n", INDENT);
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

// ---- The keys typed in vain ----

// The scale of keys typed in vain of the style, or nullptr when it shows marks.
const ShareScale* vainScaleOf(StatsStyle style) {
    if (style.colours <= 0) return nullptr;
    int wanted = style.colours >= 256 ? 256 : 8;
    for (const ShareScale& scale : VAIN_SCALES) {
        if (scale.colours == wanted) return &scale;
    }
    return nullptr;
}

int vainBandCount(StatsStyle style) {
    const ShareScale* scale = vainScaleOf(style);
    return scale ? scale->count : VAIN_MARK_COUNT;
}

// The band of the key's count among equal shares of the most, fewest first;
// NEVER_FOUND when it was never typed in vain.
int vainBandOf(StatsStyle style, const PlayerStats& stats, unsigned char code) {
    if (stats.vain[code] == 0 || stats.mostVain == 0) return NEVER_FOUND;
    int64_t band = (static_cast<int64_t>(stats.vain[code]) * vainBandCount(style) - 1) / stats.mostVain;
    return static_cast<int>(band);
}

// The counts that fall in the band: lowest to highest, empty when above it.
void vainBandCounts(StatsStyle style, const PlayerStats& stats, int band, int32_t* lowest, int32_t* highest) {
    int64_t count = vainBandCount(style);
    *lowest = static_cast<int32_t>(stats.mostVain * band / count + 1);
    *highest = static_cast<int32_t>(stats.mostVain * (band + 1) / count);
}

const char* vainMarkOf(StatsStyle style, int band) {
    if (band < 0) return " ";
    return style.utf8 ? VAIN_MARKS_UTF8[band] : VAIN_MARKS_ASCII[band];
}

// One line of the smaller map, each key in two columns: the character, then
// the gap. In colour the character's cell shows its band; without colour
// the line is drawn twice, its marks the second time, each under its key.
void putVainLine(StatsText& out, StatsStyle style, const PlayerStats& stats, const char* keys, int indent, bool marks) {
    const ShareScale* scale = vainScaleOf(style);
    put(out, "%s", INDENT);
    putPadding(out, indent);
    for (const char* key = keys; *key != 0;) {
        unsigned char code = 0;
        int length = keyAt(key, &code);
        int band = code > ' ' ? vainBandOf(style, stats, code) : NO_KEY;
        if (marks) {
            put(out, "%s ", vainMarkOf(style, band));
        } else {
            bool coloured = band >= 0 && scale != nullptr;
            if (coloured) putCellColours(out, style, scale->bands[band].background, scale->bands[band].text);
            putKeyTop(out, style, key, length, code);
            put(out, "%s ", coloured ? RESET : "");
        }
        key += length;
    }
    endLine(out);
}

void putVainRow(StatsText& out, StatsStyle style, const PlayerStats& stats, const char* keys, int indent) {
    putVainLine(out, style, stats, keys, indent, false);
    if (style.colours <= 0) putVainLine(out, style, stats, keys, indent, true);
}

void putVainSpaceBar(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    const ShareScale* scale = vainScaleOf(style);
    int band = vainBandOf(style, stats, ' ');
    put(out, "%s", INDENT);
    putPadding(out, VAIN_SPACE_INDENT);
    bool coloured = band >= 0 && scale != nullptr;
    if (coloured) putCellColours(out, style, scale->bands[band].background, scale->bands[band].text);
    put(out, "space%s", coloured ? RESET : "");
    endLine(out);
    if (scale != nullptr) return;
    put(out, "%s", INDENT);
    putPadding(out, VAIN_SPACE_INDENT + 2);
    put(out, "%s", vainMarkOf(style, band));
    endLine(out);
}

void putVainLegend(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    const ShareScale* scale = vainScaleOf(style);
    const char* separator = "";
    put(out, "%s", INDENT);
    for (int band = 0; band < vainBandCount(style); band++) {
        int32_t lowest = 0, highest = 0;
        vainBandCounts(style, stats, band, &lowest, &highest);
        if (lowest > highest) continue;  // a share smaller than one
        put(out, "%s", separator);
        if (scale != nullptr) {
            putCellColours(out, style, scale->bands[band].background, scale->bands[band].text);
            put(out, "  %s", RESET);
        } else {
            put(out, "%s", vainMarkOf(style, band));
        }
        if (lowest == highest) {
            put(out, " %ld %s", static_cast<long>(lowest), lowest == 1 ? "time" : "times");
        } else {
            put(out, " %ld-%ld times", static_cast<long>(lowest), static_cast<long>(highest));
        }
        separator = "  ";
    }
    put(out, "\n");
}

// "[Backspace] 3 times" into item.
void formatVainItem(const PlayerStats& stats, int code, char* item) {
    char name[CHAR_NAME_SIZE];
    nameOfChar(static_cast<unsigned char>(code), name);
    std::snprintf(item, RANKED_ITEM_SIZE, "%s %ld %s", name, static_cast<long>(stats.vain[code]),
                  stats.vain[code] == 1 ? "time" : "times");
}

// The keys typed in vain that the map has no key for (Backspace, Esc, the
// control keys), most often first, in one line.
void putOffTheMap(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    static int32_t offMap[HISTORY_CODES];
    for (int code = 0; code < HISTORY_CODES; code++) {
        bool onTheMap = code >= ' ' && code <= '~';
        offMap[code] = onTheMap ? 0 : stats.vain[code];
    }
    int ranked[OFF_MAP_LISTED];
    KeyRanking by = {offMap, nullptr, stats.lastVain};
    int total = rankKeys(by, 1, OFF_MAP_LISTED, ranked);
    if (total == 0) return;
    int count = total < OFF_MAP_LISTED ? total : OFF_MAP_LISTED;
    char items[OFF_MAP_LISTED][RANKED_ITEM_SIZE];
    for (int i = 0; i < count; i++) formatVainItem(stats, ranked[i], items[i]);
    char line[OFF_MAP_LISTED * RANKED_ITEM_SIZE];
    joinRanked(line, sizeof line, REPORT_WIDTH, "  Keys not on the map: ", ", ", ".", items, count, total);
    putGlyphText(out, style, line);
    put(out, "\n");
}

void putMostVain(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    int ranked[MOST_VAIN];
    KeyRanking by = {stats.vain, nullptr, stats.lastVain};
    int total = rankKeys(by, 1, MOST_VAIN, ranked);
    int count = total < MOST_VAIN ? total : MOST_VAIN;
    char items[MOST_VAIN][RANKED_ITEM_SIZE];
    for (int i = 0; i < count; i++) formatVainItem(stats, ranked[i], items[i]);
    char line[MOST_VAIN * RANKED_ITEM_SIZE];
    joinRanked(line, sizeof line, REPORT_WIDTH, INDENT, "  ", "", items, count, count);
    put(out, "%sThe keys most often typed in vain:\n", INDENT);
    putGlyphText(out, style, line);
    put(out, "\n");
}

// A smaller keyboard, each key shaded by how often it was typed in vain over
// the games that kept that (not those of the first history format), then
// the keys the map cannot show and the five most often.
void putVain(StatsText& out, StatsStyle style, const PlayerStats& stats) {
    put(out, "\n");
    if (stats.vainGames == 0) {
        put(out, "%sNo game has kept its keys typed in vain yet: they show after the next game.\n", INDENT);
        return;
    }
    int older = stats.games - stats.vainGames;
    int32_t any = 0;
    for (int code = 0; code < HISTORY_CODES; code++) any = stats.vain[code] > any ? stats.vain[code] : any;
    if (any == 0) {
        if (older == 0) {
            put(out, "%sNo key has been typed in vain yet.\n", INDENT);
        } else {
            put(out, "%sNo key has been typed in vain in the %d %s that kept them.\n", INDENT, stats.vainGames,
                stats.vainGames == 1 ? "game" : "games");
        }
        return;
    }
    const Layout& layout = style.layout != nullptr ? *style.layout : LAYOUTS[0];
    if (older == 0) {
        put(out, "%sKeys typed in vain over all games, on the %s layout\n", INDENT, layout.title);
    } else {
        put(out, "%sKeys typed in vain over %d of the %d games, on the %s layout\n", INDENT, stats.vainGames,
            stats.games, layout.title);
    }
    put(out, "%s(upper row with Shift; %s):\n\n", INDENT,
        style.colours > 0 ? "a key never typed in vain is left plain"
                          : "under each key its mark, none if never typed in vain");
    for (const KeyRow& row : layout.rows) {
        // Half the columns a key, half the indent, the stagger kept.
        putVainRow(out, style, stats, row.shifted, (row.indent + 1) / 2);
        putVainRow(out, style, stats, row.plain, (row.indent + 1) / 2);
    }
    putVainSpaceBar(out, style, stats);
    char missing[CHARS_LISTED];
    if (missingChars(layout, missing) > 0) {
        put(out, "\n%sNot on a key of this layout:\n", INDENT);
        putVainRow(out, style, stats, missing, 0);
    }
    put(out, "\n");
    if (stats.mostVain > 0) putVainLegend(out, style, stats);
    if (older > 0) {
        if (older == 1) {
            put(out, "%sThe other game kept only the count of its misses.\n", INDENT);
        } else {
            put(out, "%sThe other %d games kept only the count of their misses.\n", INDENT, older);
        }
    }
    putOffTheMap(out, style, stats);
    put(out, "\n");
    putMostVain(out, style, stats);
}

}  // namespace

StatsOutcome formatStats(const char* name, StatsStyle style, StatsText& out) {
    static PlayerStats stats;
    HistoryEntry entry;
    HistoryReader reader;
    out.length = 0;
    out.text[0] = 0;
    std::memset(&stats, 0, sizeof stats);
    holdPlayerFileForReport();
    bool opened = openHistory(reader);
    unlockPlayerFile();
    if (!opened) return STATS_NO_HISTORY;
    while (readHistoryEntry(reader, entry)) {
        if (std::strcmp(reinterpret_cast<const char*>(entry.name), name) == 0) addGame(stats, entry);
    }
    closeHistory(reader);
    // A read that failed leaves part of the history unread: progress from
    // part of it would pass for the whole.
    if (reader.failed) return STATS_NO_HISTORY;
    if (stats.games == 0) return STATS_NO_GAMES;
    putHeader(out, style, name, stats);
    putTable(out, stats);
    putTrend(out, style, stats);
    putProgress(out, stats);
    putKeyboard(out, style, stats);
    putSlowest(out, style, stats);
    putVain(out, style, stats);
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
