// The practice board: the weak keys found in the player's last games, a
// set that lists them more often, a board drawn from it by the game's own
// generator, and its store in the player's record, with the question
// before a stored board is replaced.
#include "players/practice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boards/boardchoice.h"
#include "boards/boardgen.h"
#include "frame/cp437.h"
#include "frame/files.h"
#include "frame/plaininput.h"
#include "frame/plainoutput.h"
#include "frame/random.h"
#include "game/gamestate.h"
#include "players/filefaults.h"
#include "players/lockwait.h"
#include "players/report.h"
#include "records/history.h"
#include "records/playerfile.h"

namespace {

constexpr unsigned char FIRST_BOARD_CHAR = ' ';
constexpr unsigned char LAST_BOARD_CHAR = '~';
constexpr int KEY_GROUP_COUNT = 11;
constexpr unsigned char PRACTICE_SECOND_LETTER = '+';
constexpr int TEXT_SIZE = 1024;
constexpr int ANSWER_SIZE = 16;

// The lines --practice writes, one text each; the first %s of each is the
// player's name, shown as its glyphs.
constexpr const char* CHOSEN_HEAD = "Practice board for %s:";
constexpr const char* SLOWEST_TAIL = " (slowest)";
constexpr const char* MISSED_TAIL = " (most missed)";
constexpr const char* PADDING_HEAD = "padded with";
constexpr const char* STORED_TAIL = "; stored. Sign in as %s and answer Y to use it.\n";
constexpr const char* NO_HISTORY = "keyhaunt: cannot read the history %s: %s\n";
constexpr const char* NO_GAMES = "keyhaunt: no game of %s in the history %s\n";
constexpr const char* TOO_FEW_GAMES = "keyhaunt: %s has played %d %s; a practice board needs %d\n";
constexpr const char* NO_WEAK_KEYS =
    "keyhaunt: in the last %d games of %s no key was found %d times and slower than the rest, nor typed in vain "
    "%d times\n";
constexpr const char* NO_PLAYER = "keyhaunt: no player %s in %s\n";
constexpr const char* NO_PLAYER_FILE = "keyhaunt: no player %s: there is no %s here\n";
constexpr const char* QUESTION = "%s has a stored board, %s. Replace it with the practice board? [y/N] ";
constexpr const char* CHANGED = "%s's stored board has changed meanwhile.\n";
constexpr const char* NO_TERMINAL =
    "keyhaunt: %s has a stored board; answer at a terminal whether to replace it, or give --yes\n";
constexpr const char* KEPT = "keyhaunt: nothing stored; %s keeps the stored board\n";
constexpr const char* NO_OUTPUT = "keyhaunt: cannot write the output: %s\n";

// The player's last games, in a ring: game n at n % PRACTICE_GAMES.
struct RecentGames {
    HistoryEntry games[PRACTICE_GAMES];
    int count;
};

// A text in a fixed buffer.
struct Text {
    char text[TEXT_SIZE];
    int length;
};

void put(Text& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void put(Text& out, const char* format, ...) {
    int room = TEXT_SIZE - out.length;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out.text + out.length, static_cast<size_t>(room), format, args);
    va_end(args);
    if (n > 0) out.length += n < room ? n : room - 1;
}

// The name as the output shows it: its glyphs, never its raw bytes.
struct ShownName {
    char text[NAME_SIZE * GLYPH_BYTES_MAX + 1];
};

ShownName shownName(const char* name, bool utf8) {
    ShownName shown = {};
    int length = 0;
    for (const char* at = name; *at != 0 && length + GLYPH_BYTES_MAX < static_cast<int>(sizeof shown.text); at++) {
        length += glyphBytes(static_cast<unsigned char>(*at), utf8, shown.text + length);
    }
    shown.text[length] = 0;
    return shown;
}

void writeError(const Text& out) { writeStandardError(out.text); }

bool chosen(const PracticeKeys& keys, unsigned char ch) {
    for (int i = 0; i < keys.slowestCount; i++) {
        if (keys.slowest[i] == ch) return true;
    }
    for (int i = 0; i < keys.missedCount; i++) {
        if (keys.missed[i] == ch) return true;
    }
    for (int i = 0; i < keys.paddingCount; i++) {
        if (keys.padding[i] == ch) return true;
    }
    return false;
}

// The standard set of a game's board: its letter, alone or with +.
unsigned char standardLetter(const HistoryEntry& game) {
    if (game.letter1 >= 'A' && game.letter1 <= 'K') return game.letter1;
    if (game.letter1 == '+' && game.letter2 >= 'A' && game.letter2 <= 'K') return game.letter2;
    return 0;
}

// Reads the player's games into the ring; false when there is no history,
// or a read of it failed: a choice from part of it would be no choice from
// the last games.
bool readRecentGames(const char* name, RecentGames& recent) {
    static HistoryReader reader;
    static HistoryEntry entry;
    recent.count = 0;
    holdPlayerFileForReport();
    bool opened = openHistory(reader);
    unlockPlayerFile();
    if (!opened) return false;
    while (readHistoryEntry(reader, entry)) {
        if (std::strcmp(reinterpret_cast<const char*>(entry.name), name) != 0) continue;
        std::memcpy(&recent.games[recent.count % PRACTICE_GAMES], &entry, sizeof entry);
        recent.count++;
    }
    closeHistory(reader);
    return !reader.failed;
}

// The keys over the last games, by code: finds with their time, and typed
// in vain, with the number (1 on) of the last game of each.
struct KeyCounts {
    int32_t finds[HISTORY_CODES];
    int64_t findMillis[HISTORY_CODES];
    int32_t lastFound[HISTORY_CODES];
    int32_t vain[HISTORY_CODES];
    int32_t lastVain[HISTORY_CODES];
    int32_t standardGames[KEY_GROUP_COUNT];
    int32_t lastStandard[KEY_GROUP_COUNT];
    int64_t allFinds, allMillis;
};

void countKeys(const RecentGames& recent, KeyCounts& counts) {
    std::memset(&counts, 0, sizeof counts);
    int kept = recent.count < PRACTICE_GAMES ? recent.count : PRACTICE_GAMES;
    for (int i = 0; i < kept; i++) {
        const HistoryEntry& game = recent.games[(recent.count - kept + i) % PRACTICE_GAMES];
        int number = i + 1;
        for (int code = FIRST_BOARD_CHAR; code <= LAST_BOARD_CHAR; code++) {
            if (game.finds[code] > 0) {
                counts.finds[code] += game.finds[code];
                counts.findMillis[code] += game.findMillis[code];
                counts.allFinds += game.finds[code];
                counts.allMillis += game.findMillis[code];
                counts.lastFound[code] = number;
            }
            if (game.vain[code] > 0) {
                counts.vain[code] += game.vain[code];
                counts.lastVain[code] = number;
            }
        }
        unsigned char letter = standardLetter(game);
        if (letter != 0) {
            counts.standardGames[letter - 'A']++;
            counts.lastStandard[letter - 'A'] = number;
        }
    }
}

// Slower than the mean of all finds: mean > allMillis / allFinds.
bool slowerThanMean(const KeyCounts& counts, int code) {
    return static_cast<long double>(counts.findMillis[code]) * counts.allFinds >
           static_cast<long double>(counts.allMillis) * counts.finds[code];
}

void chooseSlowest(const KeyCounts& counts, PracticeKeys& keys) {
    int ranked[HISTORY_CODES];
    KeyRanking by = {counts.finds, counts.findMillis, counts.lastFound};
    int total = rankKeys(by, PRACTICE_COUNTS_NEEDED, HISTORY_CODES, ranked);
    for (int i = 0; i < total && keys.slowestCount < SLOWEST_CHOSEN; i++) {
        if (slowerThanMean(counts, ranked[i]))
            keys.slowest[keys.slowestCount++] = static_cast<unsigned char>(ranked[i]);
    }
}

void chooseMissed(const KeyCounts& counts, PracticeKeys& keys) {
    int ranked[HISTORY_CODES];
    KeyRanking by = {counts.vain, nullptr, counts.lastVain};
    int total = rankKeys(by, PRACTICE_COUNTS_NEEDED, HISTORY_CODES, ranked);
    for (int i = 0; i < total && keys.missedCount < MISSED_CHOSEN; i++) {
        unsigned char ch = static_cast<unsigned char>(ranked[i]);
        if (!chosen(keys, ch)) keys.missed[keys.missedCount++] = ch;
    }
}

// The home keys first, then the other keys of the standard sets in their
// order, which is every set's own order: set A is the home keys, and each
// letter adds its group to those before it.
void pad(PracticeKeys& keys) {
    int size = keys.slowestCount + keys.missedCount;
    for (int group = 0; group < KEY_GROUP_COUNT && size < PRACTICE_SET_SIZE; group++) {
        for (const char* at = KEY_GROUPS[group]; *at != 0 && size < PRACTICE_SET_SIZE; at++) {
            unsigned char ch = static_cast<unsigned char>(*at);
            if (chosen(keys, ch)) continue;
            keys.padding[keys.paddingCount++] = ch;
            size++;
        }
    }
}

unsigned char letterPlayedMost(const KeyCounts& counts) {
    int most = 0;
    for (int i = 1; i < KEY_GROUP_COUNT; i++) {
        bool more = counts.standardGames[i] > counts.standardGames[most];
        bool asManyLater =
            counts.standardGames[i] == counts.standardGames[most] && counts.lastStandard[i] > counts.lastStandard[most];
        if (more || asManyLater) most = i;
    }
    return static_cast<unsigned char>('A' + most);
}

// ---- Writing ----

// "f j ; space" into out: the keys, space named.
void putKeys(Text& out, const unsigned char* keys, int count) {
    for (int i = 0; i < count; i++) {
        if (keys[i] == ' ') {
            put(out, " space");
        } else {
            put(out, " %c", keys[i]);
        }
    }
}

bool writeChoice(const ShownName& name, const PracticeKeys& keys) {
    static Text out;
    out.length = 0;
    put(out, CHOSEN_HEAD, name.text);
    const char* separator = "";
    if (keys.slowestCount > 0) {
        putKeys(out, keys.slowest, keys.slowestCount);
        put(out, "%s", SLOWEST_TAIL);
        separator = ",";
    }
    if (keys.missedCount > 0) {
        put(out, "%s", separator);
        putKeys(out, keys.missed, keys.missedCount);
        put(out, "%s", MISSED_TAIL);
        separator = ",";
    }
    if (keys.paddingCount > 0) {
        put(out, "%s %s", separator, PADDING_HEAD);
        putKeys(out, keys.padding, keys.paddingCount);
    }
    put(out, STORED_TAIL, name.text);
    if (writeStandardOutput(out.text, out.length)) return true;
    out.length = 0;
    put(out, NO_OUTPUT, outputFailure());
    writeError(out);
    return false;
}

// The game's lines of a failure of the player file, on standard error.
void writeFault(const FileFault& fault) {
    FileFaultLines lines;
    fileFaultLines(fault, lines);
    for (int i = 0; i < lines.count; i++) {
        writeStandardError(lines.lines[i]);
        writeStandardError("\n");
    }
}

// A stored board's letters as the sign-in's question shows them, "C +"; a
// byte that is no board letter as '?'.
void putLetters(char* text, const PlayerRecord& record) {
    int length = 0;
    const unsigned char letters[] = {record.savedLetter1, record.savedLetter2};
    for (unsigned char letter : letters) {
        if (letter == 0) continue;
        bool shown = (letter >= 'A' && letter <= 'K') || letter == '+';
        if (length > 0) text[length++] = ' ';
        text[length++] = shown ? static_cast<char>(letter) : '?';
    }
    text[length] = 0;
}

// True when the player answers y at the terminal to replacing the stored
// board of record; the end of input is no.
bool replaceAgreed(const ShownName& name, const PlayerRecord& record) {
    static Text out;
    char letters[4];
    putLetters(letters, record);
    out.length = 0;
    put(out, QUESTION, name.text, letters);
    writeError(out);
    char answer[ANSWER_SIZE];
    if (!readInputLine(answer, ANSWER_SIZE)) writeStandardError("\n");
    const char* at = answer;
    while (*at == ' ' || *at == '\t') at++;
    return *at == 'y' || *at == 'Y';
}

bool sameStoredBoard(const PlayerRecord& a, const PlayerRecord& b) {
    return a.boardSaved == b.boardSaved && a.savedLetter1 == b.savedLetter1 && a.savedLetter2 == b.savedLetter2 &&
           std::memcmp(a.savedBoard, b.savedBoard, SAVED_BOARD_SIZE) == 0;
}

enum StoreOutcome { STORED, NOT_STORED, ASK_FIRST };

// Under the player file's lock, the player's record looked up and the
// board in the playfield stored in it as the game stores a board made,
// unless a stored board the player has not agreed to replace stands there
// (ASK_FIRST: agreed is then that record, asked true).
StoreOutcome storeUnderLock(const ShownName& name, const unsigned char* typed, bool yes, PlayerRecord& agreed,
                            bool& asked) {
    static Text out;
    holdPlayerFileForReport();
    FileFault fault;
    PlayerRecord record;
    int16_t number = 0;
    bool found = findPlayer(typed, record, number, fault);
    if (failed(fault) || !found) {
        bool missing = failed(fault) && fault.step == STEP_OPEN && fileMissing();
        unlockPlayerFile();
        out.length = 0;
        if (!failed(fault) || missing) {
            put(out, missing ? NO_PLAYER_FILE : NO_PLAYER, name.text, PLAYER_FILE_NAME);
            writeError(out);
        } else {
            writeFault(fault);
        }
        return NOT_STORED;
    }
    if (record.boardSaved != 0 && !yes && !(asked && sameStoredBoard(record, agreed))) {
        unlockPlayerFile();
        if (asked) {
            out.length = 0;
            put(out, CHANGED, name.text);
            writeError(out);
        }
        agreed = record;
        asked = true;
        return ASK_FIRST;
    }
    game.currentRecord = record;
    game.recordNumber = number;
    copyBoardToRecord();
    game.currentRecord.boardSaved = 1;
    storeBoard(game.currentRecord, game.recordNumber, fault);
    unlockPlayerFile();
    if (!failed(fault)) return STORED;
    writeFault(fault);
    return NOT_STORED;
}

// Says why no board could be chosen; false.
bool toldNoChoice(PracticeChoice choice, const ShownName& name, const PracticeKeys& keys) {
    static Text out;
    out.length = 0;
    int games = keys.games < PRACTICE_GAMES ? keys.games : PRACTICE_GAMES;
    switch (choice) {
    case PRACTICE_CHOSEN:
        return true;
    case PRACTICE_NO_HISTORY:
        put(out, NO_HISTORY, HISTORY_FILE_NAME, fileFailure());
        break;
    case PRACTICE_NO_GAMES:
        put(out, NO_GAMES, name.text, HISTORY_FILE_NAME);
        break;
    case PRACTICE_TOO_FEW_GAMES:
        put(out, TOO_FEW_GAMES, name.text, keys.games, keys.games == 1 ? "game" : "games", PRACTICE_GAMES_NEEDED);
        break;
    case PRACTICE_NO_WEAK_KEYS:
        put(out, NO_WEAK_KEYS, games, name.text, PRACTICE_COUNTS_NEEDED, PRACTICE_COUNTS_NEEDED);
        break;
    }
    writeError(out);
    return false;
}

}  // namespace

PracticeChoice choosePracticeKeys(const char* name, PracticeKeys& keys) {
    static RecentGames recent;
    static KeyCounts counts;
    std::memset(&keys, 0, sizeof keys);
    if (!readRecentGames(name, recent)) return PRACTICE_NO_HISTORY;
    keys.games = recent.count;
    if (recent.count == 0) return PRACTICE_NO_GAMES;
    if (recent.count < PRACTICE_GAMES_NEEDED) return PRACTICE_TOO_FEW_GAMES;
    countKeys(recent, counts);
    chooseSlowest(counts, keys);
    chooseMissed(counts, keys);
    keys.letter = letterPlayedMost(counts);
    if (keys.slowestCount + keys.missedCount == 0) return PRACTICE_NO_WEAK_KEYS;
    pad(keys);
    return PRACTICE_CHOSEN;
}

void usePracticeSet(const PracticeKeys& keys) {
    std::memset(game.charset, 0, CHARSET_SIZE);
    int size = 0;
    for (int copy = 0; copy < PRACTICE_WEIGHT; copy++) {
        for (int i = 0; i < keys.slowestCount; i++) game.charset[size++] = keys.slowest[i];
        for (int i = 0; i < keys.missedCount; i++) game.charset[size++] = keys.missed[i];
    }
    for (int i = 0; i < keys.paddingCount; i++) game.charset[size++] = keys.padding[i];
    game.charsetSize = static_cast<int16_t>(size);
}

int practiceBoard(const char* name, bool yes, uint16_t seed) {
    static PracticeKeys keys;
    static Text out;
    ShownName shown = shownName(name, localeUtf8());
    if (!toldNoChoice(choosePracticeKeys(name, keys), shown, keys)) return 1;
    // The name as sign-in types it into its buffer; a longer one is no
    // player's.
    unsigned char typed[NAME_SIZE] = {};
    size_t length = std::strlen(name);
    if (length > static_cast<size_t>(NAME_LONGEST)) {
        out.length = 0;
        put(out, NO_PLAYER, shown.text, PLAYER_FILE_NAME);
        writeError(out);
        return 1;
    }
    std::memcpy(typed, name, length);
    // The first board after start-up, from the seed, as makeBoard makes it.
    usePracticeSet(keys);
    seedRandom(seed);
    generateBoard();
    game.boardLetter1 = keys.letter;
    game.boardLetter2 = PRACTICE_SECOND_LETTER;
    PlayerRecord agreed = {};
    bool asked = false;
    for (;;) {
        StoreOutcome outcome = storeUnderLock(shown, typed, yes, agreed, asked);
        if (outcome == STORED) break;
        if (outcome == NOT_STORED) return 1;
        if (!inputIsTerminal()) {
            out.length = 0;
            put(out, NO_TERMINAL, shown.text);
            writeError(out);
            return 1;
        }
        if (!replaceAgreed(shown, agreed)) {
            out.length = 0;
            put(out, KEPT, shown.text);
            writeError(out);
            return 1;
        }
    }
    return writeChoice(shown, keys) ? 0 : 1;
}
