// The built program under faults: ending signals at random moments of a
// turn and every ending signal at three moments, the terminal going away in
// the middle of play, and a player file that cannot take a write, that is
// no regular file, that is replaced during a game, or that lies in a
// directory that cannot be read. After each, the terminal is as it was
// found and "Names" holds whole, valid records, no other player's changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "piperun.h"
#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"
#include "testusers.h"

namespace {

constexpr size_t RECORD_SIZE = layout::RECORD;
constexpr unsigned PLAYER_POINT = 0x263B;  // code page 437's 2, the player
constexpr int WAIT_MILLIS = 20000;         // the setup's confirmation alone takes seven seconds
constexpr const char* CONTROL = "\x01";    // the control character every turn here chooses

// ---- The player file ----

// A record as the program writes it: number, name with its NUL and spaces
// after, scores, and optionally a stored board of set A.
std::string makeRecord(int16_t number, const std::string& name, bool boardStored) {
    StoredRecord record;
    record.recordNo = number;
    record.name = nameField(name, ' ');
    record.bestScore[10] = 7;  // a best score on board K, which no turn here plays
    if (boardStored) {
        record.boardSaved = 1;
        record.savedLetter1 = 'A';
        // Columns of three rows each cycling through three different triples
        // of set A: no 3 x 3 square holds a character twice.
        const std::string setA = " ;adfjkls";
        for (int col = 1; col <= layout::BOARD_COLS; col++) {
            for (int row = 1; row <= layout::BOARD_ROWS; row++) {
                record.savedBoard[layout::boardCell(row, col)] = setA[((row - 1) % 3) * 3 + (col - 1) % 3];
            }
        }
    }
    return recordBytes(record);
}

// Ann (record 1) and Cy (record 3) have no stored board; Bob (record 2) has one.
std::string threePlayers() {
    return makeRecord(1, "Ann", false) + makeRecord(2, "Bob", true) + makeRecord(3, "Cy", false);
}

// Whole records, numbered as written, names ended within their 30 bytes;
// the records of the other players as they were, the player's own with its
// name unchanged. own is 0 when the player had no record before.
void expectWholeRecords(const std::string& names, const std::string& before, int own, const std::string& ownName) {
    ASSERT_EQ(names.size() % RECORD_SIZE, 0u) << "a record cut short: " << names.size() << " bytes";
    ASSERT_LE(names.size(), before.size() + RECORD_SIZE);
    for (size_t k = 1; k * RECORD_SIZE <= names.size(); ++k) {
        std::string record = names.substr((k - 1) * RECORD_SIZE, RECORD_SIZE);
        StoredRecord fields = readRecord(record);
        EXPECT_EQ(fields.recordNo, static_cast<int>(k));
        EXPECT_NE(fields.name.find('\0'), std::string::npos) << "record " << k << " has no name";
        bool isOwn = static_cast<int>(k) == own || k * RECORD_SIZE > before.size();
        if (!isOwn) {
            EXPECT_TRUE(record == before.substr((k - 1) * RECORD_SIZE, RECORD_SIZE)) << "record " << k << " changed";
        } else {
            EXPECT_EQ(fields.name.substr(0, ownName.size() + 1), ownName + '\0') << "record " << k;
        }
    }
}

// ---- Driving a turn on the screen ----

// The key of a neighbour of the player that shows a plain character and no
// ghost, or "" when the player is not on the screen.
std::string neighbourKey(PtyRun* run, std::mt19937& random) {
    for (int row = 1; row <= 21; ++row) {
        for (int col = 1; col <= 78; ++col) {
            if (ptyChar(run, row, col) != PLAYER_POINT) continue;
            int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
            std::shuffle(std::begin(offsets), std::end(offsets), random);
            for (auto& offset : offsets) {
                int r = row + offset[0], c = col + offset[1];
                unsigned ch = ptyChar(run, r, c);
                if (ch >= 32 && ch <= 126 && !ptyBlinks(run, r, c)) return std::string(1, static_cast<char>(ch));
            }
            return "";
        }
    }
    return "";
}

long shownScore(PtyRun* run) { return std::atol(ptyRow(run, 23).substr(40, 10).c_str()); }

// One exchange of a turn, and how soon after its keys a signal may come.
struct TurnStep {
    PtyStep exchange;  // a move's keys are a neighbour's, chosen when typed; its then is ""
    int spreadMillis;
    bool move = false;
};
constexpr int MOVE_MILLIS = 150;  // a move's step ends this long after its key

struct Turn {
    std::string name;
    bool hasStoredBoard;  // Bob
    bool usesStoredBoard;
    bool storesBoard;
};

// A turn from the welcome to the replay menu: sign-in, a board of set A made
// (stored or not) or the stored one, the setup, three moves, the pause
// menu's E and so the score update.
std::vector<TurnStep> stepsOf(const Turn& turn) {
    std::vector<TurnStep> steps = {
        {{"", "Would you like instructions ?"}, 30},
        {{"n", "What is your name ?"}, 30},
        {{turn.name + "\r", "Is that correct ?  [ Y or N ] :"}, 30},
    };
    if (turn.hasStoredBoard) {
        steps.push_back({{"y", "Would you like to use the"}, 3});
        steps.push_back(turn.usesStoredBoard ? TurnStep{{"y", "How many points"}, 10}
                                             : TurnStep{{"n", "BOARD CHOICES"}, 10});
    } else {
        steps.push_back({{"y", "BOARD CHOICES"}, 3});  // a new player's record is written
    }
    if (!turn.usesStoredBoard) {
        steps.push_back({{"A\r", "save the new Board ?"}, 1600});  // the board is drawn
        steps.push_back({{turn.storesBoard ? "y" : "n", "How many points"}, 3});
    }
    std::vector<TurnStep> rest = {
        {{"150\r", "Is that correct ? [ Y or N ] :"}, 30},
        {{"y", "Please enter a Control character."}, 30},
        {{CONTROL, "Press any letter to start the Game."}, 7500},
        {{"s", "WARNING"}, 300},
        {{"", ""}, 300, true},
        {{"", ""}, 300, true},
        {{"", ""}, 300, true},
        {{CONTROL, "End this session"}, 30},
        {{"E", "End the program"}, 3},  // the score is written
        {{"", ""}, 100},                // the replay menu
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// ---- Many programs at once ----

// One program taken through its turn until its signal.
struct SignalledRun {
    std::unique_ptr<ScratchDir> dir;
    PtyRun* pty = nullptr;
    Turn turn;
    std::vector<TurnStep> steps;
    size_t at = 0;          // the step under way
    bool typed = false;     // its keys are typed
    long long typedAt = 0;  // when
    size_t killStep = 0;
    long long killDelay = 0;  // microseconds from the kill step's keys to the signal
    long long killAt = 0;
    int sig = SIGTERM;
    bool signalled = false;
    bool ended = false;
    int status = 0;
    long long nextLook = 0;
    std::string stuck;
};

// The dialogue of many programs at once: each is looked at in turn and taken
// one step on when its screen has shown the step's text.
void advance(SignalledRun& run, std::mt19937& random, long long now) {
    if (run.signalled) {
        int status = ptyWaitExit(run.pty, 0);
        if (status != -1) {
            run.ended = true;
            run.status = status;
        } else if (now > run.killAt + 5000000) {
            run.stuck = "did not end after the signal";
            run.ended = true;
        }
        return;
    }
    const TurnStep& step = run.steps[run.at];
    if (!run.typed) {
        ptyType(run.pty, step.move ? neighbourKey(run.pty, random) : step.exchange.keys);
        run.typed = true;
        run.typedAt = now;
        if (run.at == run.killStep) run.killAt = now + run.killDelay;
        return;
    }
    if (run.at == run.killStep && now >= run.killAt) {
        ptySignal(run.pty, run.sig);
        run.signalled = true;
        return;
    }
    if (now < run.nextLook) return;
    run.nextLook = now + 20000;
    if (run.at == run.killStep) {
        ptyPump(run.pty, 1);  // output keeps flowing until the signal
        return;
    }
    const std::string& then = step.exchange.then;
    bool done = then.empty() ? now >= run.typedAt + MOVE_MILLIS * 1000LL : ptyWaitFor(run.pty, then, 0);
    if (done) {
        run.at++;
        run.typed = false;
    } else if (now > run.typedAt + WAIT_MILLIS * 1000LL) {
        run.stuck = "no \"" + then + "\" after step " + std::to_string(run.at) + ":\n" + ptyScreen(run.pty);
        ptySignal(run.pty, run.sig);
        run.signalled = true;
        run.killAt = now;
    }
}

}  // namespace

// Ending signals at random moments: at the prompts, while the board is drawn,
// while a record is created or a board stored, during the setup's pause, in
// play, while the score is written and at the replay menu. Many programs run
// at once, so that the whole stays within about half a minute.
// KEYHAUNT_SOAK_SCALE=n runs n times as many.
TEST(Faults, EndingSignalsAtRandomMomentsLeaveTheTerminalAndTheRecordsWhole) {
    const char* scale = std::getenv("KEYHAUNT_SOAK_SCALE");  // more runs for longer local trials
    const int RUNS = 32 * (scale != nullptr && std::atoi(scale) > 0 ? std::atoi(scale) : 1);
    const Turn turns[] = {
        {"Dee", false, false, true}, {"Bob", true, true, false}, {"Ann", false, false, true},
        {"Cy", false, false, false}, {"Bob", true, false, true}, {"Dee", false, false, false},
    };
    std::mt19937 random(20261222);  // the moments and delays
    std::mt19937 moves(1222);       // the moves, drawn in whatever order the programs get there
    std::vector<SignalledRun> runs(RUNS);
    const std::string before = threePlayers();
    for (int i = 0; i < RUNS; ++i) {
        SignalledRun& run = runs[i];
        run.dir = std::make_unique<ScratchDir>();
        writeFileBytes(run.dir->file("Names"), before);
        run.turn = turns[i % 6];
        run.steps = stepsOf(run.turn);
        // Every moment once or more; the file's accesses and the drawing twice as often.
        std::vector<size_t> moments;
        for (size_t s = 0; s < run.steps.size(); ++s) {
            moments.push_back(s);
            if (run.steps[s].spreadMillis <= 3 || run.steps[s].spreadMillis == 1600) moments.push_back(s);
        }
        run.killStep = moments[std::uniform_int_distribution<size_t>(0, moments.size() - 1)(random)];
        run.killDelay =
            std::uniform_int_distribution<long long>(0, run.steps[run.killStep].spreadMillis * 1000LL)(random);
        run.sig = i % 2 ? SIGHUP : SIGTERM;
        run.pty = ptyStart(run.dir->path);
    }
    for (bool running = true; running;) {
        running = false;
        for (SignalledRun& run : runs) {
            if (run.ended) continue;
            advance(run, moves, ptyMicros());
            running = running || !run.ended;
        }
        usleep(200);
    }
    int changed = 0;
    std::string moments;
    for (int i = 0; i < RUNS; ++i) {
        SignalledRun& run = runs[i];
        std::string names = fileBytes(run.dir->file("Names"));
        changed += names != before;
        moments += " " + std::to_string(run.killStep) + "+" + std::to_string((run.killAt - run.typedAt) / 1000) + "ms";
        SCOPED_TRACE("run " + std::to_string(i) + ": " + run.turn.name + ", " + strsignal(run.sig) + " after step " +
                     std::to_string(run.killStep) + " (\"" + run.steps[run.killStep].exchange.keys + "\") at +" +
                     std::to_string((run.killAt - run.typedAt) / 1000) + " ms");
        EXPECT_TRUE(run.stuck.empty()) << run.stuck;
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == run.sig) << "status " << run.status;
        EXPECT_TRUE(ptyModesRestored(run.pty));
        int own = run.turn.name == "Ann" ? 1 : run.turn.name == "Bob" ? 2 : run.turn.name == "Cy" ? 3 : 0;
        expectWholeRecords(names, before, own, run.turn.name);
        ptyFinish(run.pty);
    }
    std::printf("signals after step+delay:%s; %d of %d files written before the signal\n", moments.c_str(), changed,
                RUNS);
}

namespace {

// Takes the steps; false, with the step that failed and the screen
// reported, when one's text does not come.
bool say(PtyRun* run, const std::vector<PtyStep>& steps) {
    std::string failure = ptyDialogue(run, steps, WAIT_MILLIS);
    if (failure.empty()) return true;
    ADD_FAILURE() << failure;
    return false;
}

// Moves until the status line shows a point, so that the game beats a best
// score of 0.
bool scoreAPoint(PtyRun* run, std::mt19937& random) {
    for (int tries = 0; tries < 20 && shownScore(run) < 1; ++tries) {
        ptyType(run, neighbourKey(run, random));
        ptyPump(run, MOVE_MILLIS);
    }
    if (shownScore(run) >= 1) return true;
    ADD_FAILURE() << "no point scored:\n" << ptyScreen(run);
    return false;
}

std::string trimmed(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The failure's rows: the first ends a row (which may begin with the echoed
// answer), each other is the row after the one before, blank rows included.
bool showsRows(PtyRun* run, const std::vector<std::string>& rows) {
    const std::string& first = rows[0];
    for (int row = 0; row + static_cast<int>(rows.size()) <= 25; ++row) {
        std::string text = trimmed(ptyRow(run, row));
        if (text.size() < first.size() || text.compare(text.size() - first.size(), first.size(), first) != 0) continue;
        bool rest = true;
        for (size_t i = 1; i < rows.size() && rest; ++i)
            rest = trimmed(ptyRow(run, row + static_cast<int>(i))) == rows[i];
        if (rest) return true;
    }
    return false;
}

// Bob signs in and takes his stored board, up to the objective prompt, or
// on into play.
std::vector<PtyStep> bobsTurn(bool intoPlay) {
    std::vector<PtyStep> steps = {
        {"", "Would you like instructions ?"},
        {"n", "What is your name ?"},
        {"Bob\r", "Is that correct ?  [ Y or N ] :"},
        {"y", "Would you like to use the"},
        {"y", "How many points"},
    };
    if (intoPlay) {
        steps.insert(steps.end(), {{"150\r", "Is that correct ? [ Y or N ] :"},
                                   {"y", "Please enter a Control character."},
                                   {CONTROL, "Press any letter to start the Game."},
                                   {"s", "WARNING"}});
    }
    return steps;
}

// DEVICE: a device put in the place of "Names". SIZE_LIMIT: a file size
// limit at the player's record, SIGXFSZ ignored. SIZE_SIGNAL: the limit
// inside the player's record, so that part of the write goes in, and
// SIGXFSZ at its default, as a shell's ulimit leaves it.
enum Fault { DEVICE, SIZE_LIMIT, SIZE_SIGNAL };
enum Access { NEW_RECORD, BOARD_STORE, SCORE_UPDATE };

// Puts /dev/full in the place of "Names", keeping the file aside; returns
// what the file held.
std::string swapInFullDevice(const ScratchDir& dir) {
    std::string kept = fileBytes(dir.file("Names"));
    EXPECT_EQ(rename(dir.file("Names").c_str(), dir.file("Names.kept").c_str()), 0);
    EXPECT_EQ(symlink("/dev/full", dir.file("Names").c_str()), 0);
    return kept;
}

// The rows each failure shows: the access's lines, then the reason.
std::vector<std::string> failureRows(Fault fault, Access access) {
    if (fault == DEVICE && access == BOARD_STORE) {
        return {"Can't Open file NAMES to store board.", "  Please check disk space.", "Names: Not a regular file"};
    }
    if (fault == DEVICE) {
        return {"Can't Open file NAMES to update score.", "", "  Please check disk space.", "",
                "Names: Not a regular file"};
    }
    if (access == NEW_RECORD) return {"Can't add name to file NAMES", " check disk space.", "Names: File too large"};
    if (access == BOARD_STORE) {
        return {"Can't add new board to file NAMES", " check disk space.", "Names: File too large"};
    }
    return {"can't write score to Names at score update.", "", "Names: File too large"};
}

// A turn that fails at the new record, the board store or the score update.
// With DEVICE the new player Ann signs in on a real file, which is then put
// aside for /dev/full. Otherwise the file stays and the program may not
// write all of the player's record: Dee's new one behind Ann and Bob, Bob's
// (record 2) for the store, Cy's (record 3) for the score. Either way the
// program ends with status 1 and the failure's rows, the file holds what it
// held, and a game played is in the history.
void failingTurn(Fault fault, Access access) {
    ScratchDir dir;
    std::mt19937 random(7);
    std::string before;
    std::string name = "Ann";
    PtyOptions how;
    how.workDir = dir.path;
    if (fault != DEVICE) {
        before = access == NEW_RECORD ? makeRecord(1, "Ann", false) + makeRecord(2, "Bob", true) : threePlayers();
        writeFileBytes(dir.file("Names"), before);
        name = access == NEW_RECORD ? "Dee" : access == BOARD_STORE ? "Bob" : "Cy";
        long long record = static_cast<long long>(access == BOARD_STORE ? RECORD_SIZE : 2 * RECORD_SIZE);
        // Inside the record, past the fields the write changes: the score,
        // and the board's flag and letters.
        how.fileSizeLimit = record + (fault == SIZE_SIGNAL ? 200 : 0);
        how.ignoreSizeSignal = fault == SIZE_LIMIT;
    }
    if (access == NEW_RECORD) how.fileSizeLimit = 4096;  // "ulimit -f 4" in a shell of 1024-byte blocks
    PtyRun* run = ptyLaunch(how);
    std::vector<PtyStep> toTheBoard = {
        {"", "Would you like instructions ?"},
        {"n", "What is your name ?"},
        {name + "\r", "Is that correct ?  [ Y or N ] :"},
    };
    if (name == "Bob") {
        toTheBoard.insert(toTheBoard.end(), {{"y", "Would you like to use the"}, {"n", "BOARD CHOICES"}});
    } else if (access != NEW_RECORD) {
        toTheBoard.push_back({"y", "BOARD CHOICES"});
    }
    if (access != NEW_RECORD) toTheBoard.push_back({"A\r", "save the new Board ?"});
    bool reached = say(run, toTheBoard);
    if (reached && access == NEW_RECORD) {
        ptyType(run, "y");
    } else if (reached && access == BOARD_STORE) {
        if (fault == DEVICE) before = swapInFullDevice(dir);
        ptyType(run, "y");
    } else if (reached) {
        reached = say(run, {{"n", "How many points"},
                            {"150\r", "Is that correct ? [ Y or N ] :"},
                            {"y", "Please enter a Control character."},
                            {CONTROL, "Press any letter to start the Game."},
                            {"s", "WARNING"}});
        if (reached && fault == DEVICE) before = swapInFullDevice(dir);
        reached = reached && scoreAPoint(run, random) && say(run, {{CONTROL, "End this session"}});
        if (reached) ptyType(run, "E");
    }
    if (reached) {
        int status = ptyWaitExit(run, WAIT_MILLIS);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << ptyScreen(run);
        EXPECT_TRUE(ptyModesRestored(run));
        std::vector<std::string> rows = failureRows(fault, access);
        EXPECT_TRUE(showsRows(run, rows)) << ptyScreen(run);
        // The failure's rows, then the shell's prompt under them.
        int first = -1, ignored = -1, row = -1, col = -1;
        ptyFind(run, rows[0], &first, &ignored);
        ptyCursor(run, &row, &col);
        EXPECT_EQ(row, first + static_cast<int>(rows.size())) << "the shell's prompt comes under the failure\n"
                                                              << ptyScreen(run);
        EXPECT_EQ(col, 0);
        EXPECT_TRUE(ptyCursorVisible(run));
        std::string after = fileBytes(dir.file(fault == DEVICE ? "Names.kept" : "Names"));
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before) << "the records in the file changed";
        expectWholeRecords(after, before, 0, "");
        // The game played is in the history all the same; before one, none.
        std::string history = fileBytes(dir.file("Keyhaunt.log"));
        if (access == SCORE_UPDATE) {
            EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1) << history;
            EXPECT_NE(history.find("\t" + name + "\tA-\t"), std::string::npos) << history;
        } else {
            EXPECT_EQ(history, "");
        }
    }
    ptyFinish(run);
}

}  // namespace

// Anything but a regular file fails as the open, with that step's lines.
TEST(Faults, ADeviceInPlaceOfNamesAtTheBoardStoreFailsItsOpen) { failingTurn(DEVICE, BOARD_STORE); }
TEST(Faults, ADeviceInPlaceOfNamesAtTheScoreUpdateFailsItsOpen) { failingTurn(DEVICE, SCORE_UPDATE); }
TEST(Faults, AFileSizeLimitAtTheBoardStoreEndsWithItsMessage) { failingTurn(SIZE_LIMIT, BOARD_STORE); }
TEST(Faults, AFileSizeLimitAtTheScoreUpdateEndsWithItsMessage) { failingTurn(SIZE_LIMIT, SCORE_UPDATE); }
// The kernel's SIGXFSZ for the program's own write ends nothing: the write
// fails as a write, and what of the record went in is taken out again.
TEST(Faults, ASizeLimitInsideTheNewRecordEndsWithItsMessageNotItsSignal) { failingTurn(SIZE_SIGNAL, NEW_RECORD); }
TEST(Faults, ASizeLimitInsideTheStoredRecordEndsWithItsMessageNotItsSignal) { failingTurn(SIZE_SIGNAL, BOARD_STORE); }
TEST(Faults, ASizeLimitInsideTheUpdatedRecordEndsWithItsMessageNotItsSignal) { failingTurn(SIZE_SIGNAL, SCORE_UPDATE); }

namespace {

// ---- The file replaced during a game ----

// When another "Names" is renamed over the player's during a turn.
enum Replaced { BEFORE_THE_STORE, DURING_PLAY };

// The board as the screen shows it at the start of a game, in the stored
// board's order; the player's cell, which hides its character, is left 0.
std::string boardOnScreen(PtyRun* run) {
    std::string board(layout::BOARD_BYTES, '\0');
    for (int row = 1; row <= layout::BOARD_ROWS; ++row) {
        for (int col = 1; col <= layout::BOARD_COLS; ++col) {
            unsigned ch = ptyChar(run, row, col);
            if (ch == PLAYER_POINT) continue;
            board[layout::boardCell(row, col)] = static_cast<char>(ch == PTY_WALL_GLYPH ? 176 : ch);
        }
    }
    return board;
}

// Bob signs in as record 2 of Ann's and his file, makes a board of set A and
// stores it, plays and ends from the pause menu. At the moment given, the
// file is replaced by replacement. Returns the file at the end, with what
// the screen showed: the board, the score and the ghosts.
struct ReplacedTurn {
    std::string names;
    std::string board;
    long score = -1;
    long ghosts = -1;
};

ReplacedTurn turnWithTheFileReplaced(Replaced when, const std::string& replacement) {
    ReplacedTurn seen;
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), makeRecord(1, "Ann", false) + makeRecord(2, "Bob", false));
    writeFileBytes(dir.file("Names.new"), replacement);
    auto replace = [&] { EXPECT_EQ(rename(dir.file("Names.new").c_str(), dir.file("Names").c_str()), 0); };
    std::mt19937 random(12);
    PtyRun* run = ptyStart(dir.path);
    bool reached = say(run, {{"", "Would you like instructions ?"},
                             {"n", "What is your name ?"},
                             {"Bob\r", "Is that correct ?  [ Y or N ] :"},
                             {"y", "BOARD CHOICES"},
                             {"A\r", "save the new Board ?"}});
    const std::vector<PtyStep> intoPlay = {{"y", "How many points"},
                                           {"150\r", "Is that correct ? [ Y or N ] :"},
                                           {"y", "Please enter a Control character."},
                                           {CONTROL, "Press any letter to start the Game."},
                                           {"s", "WARNING"}};
    const std::vector<PtyStep> toTheEnd = {{CONTROL, "End this session"}, {"E", "End the program"}};
    if (reached && when == BEFORE_THE_STORE) replace();
    reached = reached && say(run, intoPlay);
    if (reached) {
        seen.board = boardOnScreen(run);
        if (when == DURING_PLAY) replace();
    }
    reached = reached && scoreAPoint(run, random) && say(run, toTheEnd);
    if (reached) {
        seen.score = ptyNumberAfter(run, "You earned ");
        seen.ghosts = ptyNumberAfter(run, "And killed ");
        ptyType(run, "E");
        int status = ptyWaitExit(run, WAIT_MILLIS);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << ptyScreen(run);
    }
    ptyFinish(run);
    seen.names = fileBytes(dir.file("Names"));
    return seen;
}

// Xena, and Yves with a stored board: two other players.
std::string twoOthers() { return makeRecord(1, "Xena", false) + makeRecord(2, "Yves", true); }

// What the record Bob's turn leaves must hold: his record as it was, the
// score and ghosts of board A raised, at number, with the board stored or
// none.
std::string bobsRecord(const ReplacedTurn& seen, int16_t number, bool boardStored) {
    StoredRecord bob = readRecord(makeRecord(2, "Bob", false));
    bob.recordNo = number;
    bob.bestScore[0] = static_cast<int32_t>(seen.score);
    bob.mostGhosts[0] = static_cast<int16_t>(seen.ghosts);
    if (boardStored) {
        bob.boardSaved = 1;
        bob.savedLetter1 = 'A';
        bob.savedBoard = seen.board;
    }
    return recordBytes(bob);
}

// Every byte of a record, but the board's cell under the player.
::testing::AssertionResult sameRecord(const std::string& actual, const std::string& expected) {
    std::string a = actual, e = expected;
    size_t hidden = layout::BOARD + layout::boardCell(10, 38);
    if (a.size() == layout::RECORD && e.size() == layout::RECORD) a[hidden] = e[hidden] = 0;
    if (a == e) return ::testing::AssertionSuccess();
    for (size_t i = 0; i < std::min(a.size(), e.size()); ++i) {
        if (a[i] != e[i]) return ::testing::AssertionFailure() << "first difference at byte " << i;
    }
    return ::testing::AssertionFailure() << a.size() << " bytes, not " << e.size();
}

}  // namespace

// Renamed over before the board store: Bob's name is gone, so the store adds
// his record behind the two others, and the score update finds it there.
TEST(Faults, AFileReplacedBeforeTheStoreKeepsEveryOtherRecord) {
    ReplacedTurn seen = turnWithTheFileReplaced(BEFORE_THE_STORE, twoOthers());
    ASSERT_EQ(seen.names.size(), 3 * RECORD_SIZE);
    EXPECT_TRUE(seen.names.substr(0, 2 * RECORD_SIZE) == twoOthers()) << "another player's record was written over";
    EXPECT_TRUE(sameRecord(seen.names.substr(2 * RECORD_SIZE), bobsRecord(seen, 3, true)));
}

// Renamed over in play: the score update finds Bob gone and adds him, with
// his scores and no stored board (the one stored went with the old file).
TEST(Faults, AFileReplacedInPlayKeepsEveryOtherRecord) {
    ReplacedTurn seen = turnWithTheFileReplaced(DURING_PLAY, twoOthers());
    ASSERT_EQ(seen.names.size(), 3 * RECORD_SIZE);
    EXPECT_TRUE(seen.names.substr(0, 2 * RECORD_SIZE) == twoOthers()) << "another player's record was written over";
    EXPECT_TRUE(sameRecord(seen.names.substr(2 * RECORD_SIZE), bobsRecord(seen, 3, false)));
}

// Renamed over by a file that holds Bob as record 1, with a best score of
// his on board B: both writes find him there, and his scores stay.
TEST(Faults, AFileReplacedWithThePlayerElsewhereIsWrittenWhereHeIs) {
    StoredRecord moved = readRecord(makeRecord(1, "Bob", false));
    moved.bestScore[1] = 900;
    const std::string replacement = recordBytes(moved) + makeRecord(2, "Yves", true);
    ReplacedTurn seen = turnWithTheFileReplaced(BEFORE_THE_STORE, replacement);
    ASSERT_EQ(seen.names.size(), 2 * RECORD_SIZE);
    EXPECT_TRUE(seen.names.substr(RECORD_SIZE) == replacement.substr(RECORD_SIZE)) << "Yves's record changed";
    StoredRecord expected = readRecord(bobsRecord(seen, 1, true));
    expected.bestScore[1] = 900;
    EXPECT_TRUE(sameRecord(seen.names.substr(0, RECORD_SIZE), recordBytes(expected)));
}

// Renamed over in play by a file shorter than Bob's number: his read finds
// no record there, and the update adds his behind the one it holds, where
// it once ended the program on the short read and lost the game.
TEST(Faults, AFileReplacedInPlayByAShorterOneGetsThePlayerAdded) {
    const std::string shorter = makeRecord(1, "Xena", false);
    ReplacedTurn seen = turnWithTheFileReplaced(DURING_PLAY, shorter);
    ASSERT_EQ(seen.names.size(), 2 * RECORD_SIZE);
    EXPECT_TRUE(seen.names.substr(0, RECORD_SIZE) == shorter) << "Xena's record changed";
    EXPECT_TRUE(sameRecord(seen.names.substr(RECORD_SIZE), bobsRecord(seen, 2, false)));
}

// A damaged record whose stored board has control bytes for its letters:
// the game played on it is one whole line of the history, the letters
// escaped so that no byte of them splits the line or reaches a terminal
// that shows the file, and the stats read it back.
TEST(Faults, AStoredBoardWithControlLettersGivesOneWholeHistoryLine) {
    struct {
        const char* what;
        char letter1, letter2;
        const char* field;
    } const cases[] = {
        {"a tab and a line feed", '\t', '\n', "\tBob\t%09%0A\t"},
        {"an escape and a bracket", '\x1b', '[', "\tBob\t%1B%5B\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        StoredRecord bob = readRecord(makeRecord(2, "Bob", true));
        bob.savedLetter1 = static_cast<unsigned char>(c.letter1);
        bob.savedLetter2 = static_cast<unsigned char>(c.letter2);
        writeFileBytes(dir.file("Names"), makeRecord(1, "Ann", false) + recordBytes(bob));
        std::mt19937 random(3);
        PtyRun* run = ptyStart(dir.path);
        bool reached = say(run, {{"", "Would you like instructions ?"},
                                 {"n", "What is your name ?"},
                                 {"Bob\r", "Is that correct ?  [ Y or N ] :"},
                                 {"y", "Would you like to use the"},
                                 {"y", "How many points"},
                                 {"150\r", "Is that correct ? [ Y or N ] :"},
                                 {"y", "Please enter a Control character."},
                                 {CONTROL, "Press any letter to start the Game."},
                                 {"s", "WARNING"}});
        reached =
            reached && scoreAPoint(run, random) && say(run, {{CONTROL, "End this session"}, {"E", "End the program"}});
        if (reached) {
            ptyType(run, "E");
            int status = ptyWaitExit(run, WAIT_MILLIS);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << ptyScreen(run);
        }
        ptyFinish(run);
        std::string history = fileBytes(dir.file("Keyhaunt.log"));
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1) << history;
        EXPECT_EQ(history.find("keyhaunt-2\t"), 0u) << history;
        EXPECT_NE(history.find(c.field), std::string::npos) << history;
        EXPECT_EQ(history.find_first_of("\x1b\r"), std::string::npos) << history;
        PipeOutcome stats = runWithPipes({.args = {"--stats", "Bob"}, .workDir = dir.path});
        EXPECT_EQ(stats.status, 0) << stats.err;
        EXPECT_NE(stats.out.find("Typing progress of Bob: 1 game, "), std::string::npos) << stats.out;
        EXPECT_NE(stats.out.find("  ??  "), std::string::npos) << stats.out;
        EXPECT_EQ(stats.out.find_first_of("\x1b\t"), std::string::npos) << stats.out;
    }
}

// A FIFO or a link to the terminal as "Names", and two programs signing in
// in that directory at once: neither waits on it, on the other or on the
// lock, and each ends with the existence check's lines and the reason.
TEST(Faults, ANamesThatIsNoRegularFileFailsItsOpenAndHangsNoProgram) {
    for (const char* kind : {"a FIFO", "a link to the terminal"}) {
        SCOPED_TRACE(kind);
        ScratchDir dir;
        if (std::strcmp(kind, "a FIFO") == 0) {
            ASSERT_EQ(mkfifo(dir.file("Names").c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink("/dev/tty", dir.file("Names").c_str()), 0);  // each program's own
        }
        PtyRun* runs[2] = {ptyStart(dir.path), ptyStart(dir.path)};
        bool reached = true;
        for (PtyRun* run : runs) {
            reached = reached && say(run, {{"", "Would you like instructions ?"},
                                           {"n", "What is your name ?"},
                                           {"Dee\r", "Is that correct ?  [ Y or N ] :"}});
        }
        if (reached) {
            for (PtyRun* run : runs) ptyType(run, "y");
            for (PtyRun* run : runs) {
                int status = ptyWaitExit(run, 5000);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n"
                                                                           << ptyScreen(run);
                EXPECT_TRUE(ptyModesRestored(run));
                EXPECT_TRUE(showsRows(run, {"Can't Open or Create file NAMES", "  Please check disk space.",
                                            "Names: Not a regular file"}))
                    << ptyScreen(run);
            }
        }
        for (PtyRun* run : runs) ptyFinish(run);
    }
}

// In a directory that cannot be opened for reading (mode 0311; the
// programs run as nobody under a root test, as root reads any directory),
// two programs sign in new players at the same moment while a third holds
// the file's lock: both wait for it, and then each gets a whole record of
// its own.
TEST(Faults, TwoProgramsInADirectoryThatCannotBeReadEachGetARecord) {
    constexpr unsigned NOBODY = 65534;
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), makeRecord(1, "Ann", false));
    bool root = geteuid() == 0;
    ASSERT_TRUE(!root || chown(dir.path.c_str(), NOBODY, NOBODY) == 0);
    ASSERT_TRUE(!root || chown(dir.file("Names").c_str(), NOBODY, NOBODY) == 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0311), 0);
    PtyOptions how;
    how.workDir = dir.path;
    how.user = root ? NOBODY : 0;
    PtyRun* runs[2] = {ptyLaunch(how), ptyLaunch(how)};
    const char* players[2] = {"Dee", "Eve"};
    bool reached = true;
    for (int i = 0; i < 2; ++i) {
        reached = reached && say(runs[i], {{"", "Would you like instructions ?"},
                                           {"n", "What is your name ?"},
                                           {std::string(players[i]) + "\r", "Is that correct ?  [ Y or N ] :"}});
    }
    if (reached) {
        for (PtyRun* run : runs) {
            std::string status = fileBytes("/proc/" + std::to_string(ptyPid(run)) + "/status");
            if (root) {
                EXPECT_NE(status.find("\nUid:\t65534\t"), std::string::npos) << "not run as nobody";
            }
        }
        int held = open(dir.file("Names").c_str(), O_RDONLY);
        EXPECT_EQ(flock(held, LOCK_EX), 0);
        for (PtyRun* run : runs) ptyType(run, "y");
        for (PtyRun* run : runs) {
            EXPECT_FALSE(ptyWaitFor(run, "BOARD CHOICES", 300)) << "signed in while another held the lock";
        }
        close(held);
        for (PtyRun* run : runs) {
            EXPECT_TRUE(ptyWaitFor(run, "BOARD CHOICES", WAIT_MILLIS)) << ptyScreen(run);
            ptySignal(run, SIGTERM);
            EXPECT_NE(ptyWaitExit(run, WAIT_MILLIS), -1);
            EXPECT_TRUE(ptyModesRestored(run));
        }
        std::string names = fileBytes(dir.file("Names"));
        ASSERT_EQ(names.size(), 3 * RECORD_SIZE);
        EXPECT_TRUE(names.substr(0, RECORD_SIZE) == makeRecord(1, "Ann", false));
        std::set<std::string> added;
        for (size_t k = 2; k <= 3; ++k) {
            StoredRecord record = readRecord(names, (k - 1) * RECORD_SIZE);
            EXPECT_EQ(record.recordNo, static_cast<int>(k));
            added.insert(record.name.substr(0, 4));
        }
        EXPECT_EQ(added, (std::set<std::string>{std::string("Dee\0", 4), std::string("Eve\0", 4)}));
    }
    for (PtyRun* run : runs) ptyFinish(run);
}

namespace {

// ---- Every signal that ends a program ----

// Each signal whose default action ends a program, core dump or not, but
// SIGKILL and the break keys' (ignored while guarded, as at the moments
// here); the real-time ones too.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1,
                                SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}

// One program taken to a moment of its turn and then sent a signal.
struct MomentRun {
    int sig = 0;
    std::string moment;
    std::vector<PtyStep> steps;
    std::unique_ptr<ScratchDir> dir;
    PtyRun* pty = nullptr;
    size_t at = 0;
    bool typed = false;
    long long since = 0;  // when the step under way, or the signal, began
    bool signalled = false;
    bool ended = false;
    int status = -1;
    std::string stuck;
};

// Takes a run one step on: the next keys, the next text seen, the signal
// once the last text has stood for a moment, or the end.
void advanceToSignal(MomentRun& run, long long now) {
    if (run.signalled) {
        run.status = ptyWaitExit(run.pty, 0);
        if (run.status != -1) run.ended = true;
        if (!run.ended && now > run.since + 5000000) {
            run.stuck = "did not end after the signal";
            run.ended = true;
        }
        return;
    }
    if (run.at < run.steps.size() && !run.typed) {
        ptyType(run.pty, run.steps[run.at].keys);
        run.typed = true;
        run.since = now;
    } else if (run.at < run.steps.size()) {
        if (ptyWaitFor(run.pty, run.steps[run.at].then, 0)) {
            run.at++;
            run.typed = false;
            run.since = now;
        } else if (now > run.since + WAIT_MILLIS * 1000LL) {
            run.stuck = "no \"" + run.steps[run.at].then + "\":\n" + ptyScreen(run.pty);
            run.at = run.steps.size();
        }
    } else if (now > run.since + 100000) {
        ptySignal(run.pty, run.sig);
        run.signalled = true;
        run.since = now;
    } else {
        ptyPump(run.pty, 1);
    }
}

}  // namespace

// Each ending signal sent from outside at the welcome, at the name prompt
// and in play: the program dies by that very signal with the terminal's
// modes as they were found. SIGXFSZ and SIGPIPE included: only the ones the
// kernel sends for the program's own writes are passed over.
TEST(Faults, EverySignalThatEndsAProgramLeavesTheTerminalAsFound) {
    const std::vector<PtyStep> toWelcome = {{"", "Would you like instructions ?"}};
    const std::vector<PtyStep> toName = {{"", "Would you like instructions ?"}, {"n", "What is your name ?"}};
    const std::vector<PtyStep> toPlay = bobsTurn(true);
    std::vector<MomentRun> runs;
    for (const auto& [moment, steps] :
         {std::pair{"in play", toPlay}, {"at the welcome", toWelcome}, {"at the name prompt", toName}}) {
        for (int sig : endingSignals()) {
            MomentRun run;
            run.sig = sig;
            run.moment = moment;
            run.steps = steps;
            runs.push_back(std::move(run));
        }
    }
    const size_t AT_ONCE = 64;  // programs running together
    size_t started = 0, running = 0;
    for (bool busy = true; busy;) {
        busy = false;
        while (running < AT_ONCE && started < runs.size()) {
            MomentRun& run = runs[started++];
            run.dir = std::make_unique<ScratchDir>();
            writeFileBytes(run.dir->file("Names"), threePlayers());
            run.pty = ptyStart(run.dir->path);
            run.since = ptyMicros();
            running++;
        }
        for (size_t i = 0; i < started; ++i) {
            if (runs[i].ended) continue;
            advanceToSignal(runs[i], ptyMicros());
            if (runs[i].ended) running--;
            busy = busy || !runs[i].ended;
        }
        busy = busy || started < runs.size();
        usleep(200);
    }
    int restored = 0;
    for (MomentRun& run : runs) {
        SCOPED_TRACE(std::string(strsignal(run.sig)) + " (" + std::to_string(run.sig) + ") " + run.moment);
        EXPECT_TRUE(run.stuck.empty()) << run.stuck;
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == run.sig) << "status " << run.status;
        EXPECT_TRUE(ptyModesRestored(run.pty));
        restored += ptyModesRestored(run.pty);
        EXPECT_TRUE(fileBytes(run.dir->file("Names")) == threePlayers());
        ptyFinish(run.pty);
    }
    std::printf("%zu signals at three moments: %d of %zu runs ended by their signal with the terminal as found\n",
                endingSignals().size(), restored, runs.size());
}

namespace {

// ---- The terminal going away ----

double seconds(const struct timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Processor seconds an ended program used.
double cpuSeconds(PtyRun* run) { return seconds(ptyUsage(run).ru_utime) + seconds(ptyUsage(run).ru_stime); }

// Processor seconds a live process has used, from /proc.
double cpuSecondsOf(pid_t pid) {
    std::string stat = fileBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    char state;
    long skip, user = 0, system = 0;
    std::sscanf(stat.c_str() + end + 2, "%c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &state, &skip, &skip,
                &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// The terminal window closed in the middle of play: the kernel's SIGHUP ends
// the program at once.
TEST(Faults, ClosingTheTerminalInPlayEndsTheProgramAtOnce) {
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), threePlayers());
    std::mt19937 random(11);
    long long started = ptyMicros();
    PtyRun* run = ptyStart(dir.path);
    if (say(run, bobsTurn(true))) {
        ptyType(run, neighbourKey(run, random));
        ptyPump(run, 300);
        ptyHangUp(run);
        long long hungUp = ptyMicros();
        int status = ptyWaitExit(run, 1000);
        EXPECT_NE(status, -1) << "still running a second after the terminal went away";
        if (status != -1) {
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 1))
                << "status " << status;
            double cpu = cpuSeconds(run);
            double life = static_cast<double>(ptyMicros() - started) / 1e6;
            std::printf("closed terminal: ended %.0f ms after the hang-up, %.3f s of processor in %.1f s\n",
                        static_cast<double>(ptyMicros() - hungUp) / 1e3, cpu, life);
            EXPECT_LT(cpu, life / 4) << "the program spun";
        }
    }
    ptyFinish(run);
}

namespace {

// Where a terminal under nohup goes away: the program must notice it by its
// reads and writes, and end instead of spinning on them.
enum Moment { AT_LINE_INPUT, AT_PAUSE_MENU, IN_PLAY };

void closeTerminalUnderNohup(Moment moment) {
    ScratchDir dir;
    writeFileBytes(dir.file("Names"), threePlayers());
    PtyOptions how;
    how.workDir = dir.path;
    how.ignoreHangUp = true;  // only its reads and writes can tell that the terminal has gone
    long long started = ptyMicros();
    PtyRun* run = ptyLaunch(how);
    std::vector<PtyStep> steps = bobsTurn(moment != AT_LINE_INPUT);
    if (moment == AT_PAUSE_MENU) steps.push_back({CONTROL, "End this session"});
    bool reached = say(run, steps);
    if (reached) ptyPump(run, 300);
    ptyHangUp(run);
    long long hungUp = ptyMicros();
    int status = ptyWaitExit(run, 1000);
    if (status == -1) {
        double cpu = cpuSecondsOf(ptyPid(run));
        ptyFinish(run);
        FAIL() << "still running a second after the terminal went away, " << cpu << " s of processor used";
    }
    EXPECT_TRUE(reached);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    double cpu = cpuSeconds(run);
    double life = static_cast<double>(ptyMicros() - started) / 1e6;
    std::printf("closed terminal under nohup: ended %.0f ms after the hang-up, %.3f s of processor in %.1f s\n",
                static_cast<double>(ptyMicros() - hungUp) / 1e3, cpu, life);
    EXPECT_LT(cpu, life / 4) << "the program spun";
    ptyFinish(run);
}

}  // namespace

TEST(Faults, ClosingTheTerminalUnderNohupAtALinePromptEndsTheProgramAtOnce) { closeTerminalUnderNohup(AT_LINE_INPUT); }
TEST(Faults, ClosingTheTerminalUnderNohupAtThePauseMenuEndsTheProgramAtOnce) { closeTerminalUnderNohup(AT_PAUSE_MENU); }
TEST(Faults, ClosingTheTerminalUnderNohupInPlayEndsTheProgramAtOnce) { closeTerminalUnderNohup(IN_PLAY); }

// ---- A stalled terminal ----

// A terminal that takes no more output (its window frozen, its connection
// stalled): the program's write to it blocks on a full buffer. An ending
// signal then still ends the program at once, by that signal, with the
// terminal's modes as they were found. Run as another user, the program
// cannot open its terminal by name, as after su.
TEST(Faults, AnEndingSignalEndsTheProgramAtOnceWhileItsTerminalIsStalled) {
    constexpr unsigned NOBODY = 65534;
    struct Case {
        int sig;
        bool atPauseMenu;  // where the break keys are released, and Ctrl-C's signal ends the program
        bool asNobody;
    } cases[] = {
        {SIGTERM, false, false},
        {SIGHUP, false, false},
        {SIGINT, true, false},
        {SIGTERM, false, true},
    };
    bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.atPauseMenu ? " at the pause menu" : " in play") +
                     (c.asNobody ? " as nobody" : ""));
        if (c.asNobody && !root) {
            std::printf("the case as nobody needs root to run the program as another user: left out\n");
            continue;
        }
        ScratchDir dir;
        writeFileBytes(dir.file("Names"), threePlayers());
        PtyOptions how;
        how.workDir = dir.path;
        if (c.asNobody) {
            ASSERT_EQ(chown(dir.path.c_str(), NOBODY, NOBODY), 0);
            ASSERT_EQ(chown(dir.file("Names").c_str(), NOBODY, NOBODY), 0);
            how.user = NOBODY;
        }
        PtyRun* run = ptyLaunch(how);
        std::vector<PtyStep> steps = bobsTurn(true);
        if (c.atPauseMenu) steps.push_back({CONTROL, "End this session"});
        if (say(run, steps)) {
            ASSERT_TRUE(ptyStallOutput(run)) << "the program's output never blocked";
            long long sent = ptyMicros();
            ptySignal(run, c.sig);
            int status = ptyWaitExitUnread(run, 1000);
            EXPECT_NE(status, -1) << "still running a second after the signal";
            if (status != -1) {
                std::printf("stalled terminal, %s: ended %.0f ms after the signal\n", strsignal(c.sig),
                            static_cast<double>(ptyMicros() - sent) / 1e3);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
                EXPECT_TRUE(ptyModesRestored(run));
            }
        }
        ptyFinish(run);
        EXPECT_TRUE(fileBytes(dir.file("Names")) == threePlayers());
    }
}

// ---- A directory shared with others ----

namespace {

const std::string VICTIMS_LINE = "export PATH=$HOME/bin:$PATH\n";

// One turn of a player in a directory where someone has put something:
// what is there, then either the sign-in's failure rows or a whole game.
struct SharedCase {
    const char* what;
    std::function<void(const std::string& shared, const std::string& home)> prepare;
    std::vector<std::string> failureRows;  // the rows the sign-in ends with; empty: a whole game is played
    bool historyKept;                      // after a whole game, the history line went in
    // "" when the files are as they must be afterwards, else what is wrong.
    std::function<std::string(const std::string& shared, const std::string& home)> check;
};

// Eve signs in, a new player, up to the failure's reason; or, for a whole
// game, she makes board A, sets up a game, makes two keys in play and ends
// it through the pause menu, up to the results.
std::vector<PtyStep> evesTurn(bool wholeGame) {
    std::vector<PtyStep> steps = {
        {"", "Would you like instructions ?"},
        {"n", "What is your name ?"},
        {"Eve\r", "Is that correct ?  [ Y or N ] :"},
    };
    if (!wholeGame) steps.push_back({"y", "Names: "});  // the reason row under the sign-in's lines
    if (wholeGame) {
        steps.insert(steps.end(), {{"y", "BOARD CHOICES"},
                                   {"A\r", "save the new Board ?"},
                                   {"n", "How many points"},
                                   {"150\r", "Is that correct ? [ Y or N ] :"},
                                   {"y", "Please enter a Control character."},
                                   {CONTROL, "Press any letter to start the Game."},
                                   {"s", "WARNING"},
                                   {"a", ""},
                                   {"j", ""},
                                   {CONTROL, "End this session"},
                                   {"E", "Do you wish to"}});
    }
    return steps;
}

// Runs each case in a directory of its own under top (shared, 1777 or as
// made by prepare) with the player's files in home, all programs at once,
// as user (0: as the tests run) in group.
void playInSharedDirectories(const std::vector<SharedCase>& cases, const ScratchDir& top, unsigned user,
                             unsigned group) {
    struct SharedTurn {
        std::string shared, home;
        PtyRun* run = nullptr;
        std::vector<PtyStep> steps;
        bool going = true;
    };
    std::vector<SharedTurn> turns(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SharedTurn& turn = turns[i];
        turn.shared = top.file(("shared" + std::to_string(i)).c_str());
        turn.home = top.file(("home" + std::to_string(i)).c_str());
        EXPECT_EQ(mkdir(turn.shared.c_str(), 0755), 0);
        EXPECT_EQ(chmod(turn.shared.c_str(), 01777), 0);
        EXPECT_EQ(mkdir(turn.home.c_str(), 0755), 0);
        if (user != 0) {
            EXPECT_EQ(chown(turn.home.c_str(), user, group), 0);
        }
        cases[i].prepare(turn.shared, turn.home);
        PtyOptions how;
        how.workDir = turn.shared;
        how.user = user;
        how.group = group;
        turn.run = ptyLaunch(how);
        turn.steps = evesTurn(cases[i].failureRows.empty());
    }
    // A step of each in turn, so that their waits overlap.
    for (size_t step = 0;; ++step) {
        bool any = false;
        for (size_t i = 0; i < cases.size(); ++i) {
            SharedTurn& turn = turns[i];
            if (!turn.going || step >= turn.steps.size()) continue;
            any = true;
            SCOPED_TRACE(cases[i].what);
            const PtyStep& next = turn.steps[step];
            if (next.then.empty()) {
                ptyType(turn.run, next.keys);
                ptyPump(turn.run, MOVE_MILLIS);
            } else {
                turn.going = say(turn.run, {next});
            }
        }
        if (!any) break;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const SharedCase& c = cases[i];
        SharedTurn& turn = turns[i];
        SCOPED_TRACE(c.what);
        if (turn.going && c.failureRows.empty()) {
            const std::string notKept = "(The history file Keyhaunt.log could not be written.)";
            EXPECT_EQ(ptyWaitFor(turn.run, notKept, c.historyKept ? 300 : WAIT_MILLIS), !c.historyKept)
                << ptyScreen(turn.run);
            ptyType(turn.run, "E");
        }
        int status = ptyWaitExit(turn.run, WAIT_MILLIS);
        if (turn.going) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.failureRows.empty() ? 0 : 1))
                << "status " << status << "\n"
                << ptyScreen(turn.run);
            if (!c.failureRows.empty()) {
                EXPECT_TRUE(showsRows(turn.run, c.failureRows)) << ptyScreen(turn.run);
            }
            EXPECT_TRUE(ptyModesRestored(turn.run));
        }
        EXPECT_EQ(c.check(turn.shared, turn.home), "");
        ptyFinish(turn.run);
    }
}

// What is wrong with the victim's file at path: "" when it holds the
// victim's line still.
std::string victimsFileKept(const std::string& path) {
    return fileBytes(path) == VICTIMS_LINE ? ""
                                           : path + " holds " + std::to_string(fileBytes(path).size()) + " bytes; ";
}

std::string nothingAt(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? path + " was made; " : "";
}

// Eve's one whole record is in the file at path.
std::string evesRecordIn(const std::string& path) {
    std::string names = fileBytes(path);
    if (names.size() != RECORD_SIZE) return path + " holds " + std::to_string(names.size()) + " bytes; ";
    return readRecord(names).name.substr(0, 4) == std::string("Eve\0", 4) ? "" : path + " holds another record; ";
}

// "Names" as its own file in the shared directory, owned by user.
void ownNamesFile(const std::string& shared, unsigned user, unsigned group) {
    writeFileBytes(shared + "/Names", "");
    if (user != 0) {
        EXPECT_EQ(chown((shared + "/Names").c_str(), user, group), 0);
    }
}

const std::vector<std::string> REFUSED_LINK_ROWS = {"Can't Open or Create file NAMES", "  Please check disk space.",
                                                    "Names: a symbolic link owned by another user"};

}  // namespace

// Another user plants links to the victim's start-up files in a directory
// shared with the victim, a sticky one or a setgid group directory: the
// victim's game refuses them with the sign-in's lines and the reason, and
// the victim's files stay as they were; a planted history link to a file
// the victim does not have makes no file there, and the game just says
// that its history could not be written.
TEST(Faults, LinksPlantedInASharedDirectoryByAnotherUserAreNeverFollowed) {
    TestUsers users("kh17shared", {"kh17shared-attacker", "kh17shared-victim"});
    if (!users.missing.empty()) GTEST_SKIP() << users.missing;
    const uid_t attacker = users.uid(0), victim = users.uid(1);
    const gid_t group = users.gid;
    ScratchDir top;
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    // The victim's files in home, and the attacker's links to them in shared.
    auto plant = [victim, attacker, group](const std::string& shared, const std::string& home, bool names) {
        for (const char* name : {"/.profile", "/.bashrc"}) {
            writeFileBytes(home + name, VICTIMS_LINE);
            EXPECT_EQ(chown((home + name).c_str(), victim, group), 0);
        }
        std::string planted = asUser(attacker, group, [&] {
            bool made = (!names || symlink((home + "/.profile").c_str(), (shared + "/Names").c_str()) == 0) &&
                        symlink((home + (names ? "/.bashrc" : "/.bash_login")).c_str(),
                                (shared + "/Keyhaunt.log").c_str()) == 0;
            return made ? std::string() : std::string("planting: ") + std::strerror(errno);
        });
        EXPECT_EQ(planted, "");
    };
    auto groupDirectory = [group](const std::string& shared) {
        EXPECT_EQ(chown(shared.c_str(), 0, group), 0);
        EXPECT_EQ(chmod(shared.c_str(), 02775), 0);
    };
    auto kept = [](const std::string&, const std::string& home) {
        return victimsFileKept(home + "/.profile") + victimsFileKept(home + "/.bashrc");
    };
    const std::vector<SharedCase> cases = {
        {"Names and Keyhaunt.log planted in a sticky directory",
         [&](const std::string& shared, const std::string& home) { plant(shared, home, true); }, REFUSED_LINK_ROWS,
         false, kept},
        {"Names and Keyhaunt.log planted in a setgid group directory",
         [&](const std::string& shared, const std::string& home) {
             groupDirectory(shared);
             plant(shared, home, true);
         },
         REFUSED_LINK_ROWS, false, kept},
        {"Keyhaunt.log planted to no file, beside the victim's own Names",
         [&](const std::string& shared, const std::string& home) {
             groupDirectory(shared);
             ownNamesFile(shared, victim, group);
             plant(shared, home, false);
         },
         {},
         false,
         [](const std::string& shared, const std::string& home) {
             return nothingAt(home + "/.bash_login") + evesRecordIn(shared + "/Names");
         }},
    };
    playInSharedDirectories(cases, top, victim, group);
}

// The player's own links are followed, to files that are there, and the
// game plays and keeps its history through them; the player's own link to
// no file makes none; a hard link to a file elsewhere is refused as
// someone else's file would be.
TEST(Faults, ThePlayersOwnLinksInASharedDirectoryAreFollowedAndAHardLinkIsNot) {
    ScratchDir top;
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    const std::vector<SharedCase> cases = {
        {"the player's own links to files elsewhere",
         [](const std::string& shared, const std::string& home) {
             writeFileBytes(home + "/Names", "");
             writeFileBytes(home + "/history", "");
             EXPECT_EQ(symlink((home + "/Names").c_str(), (shared + "/Names").c_str()), 0);
             EXPECT_EQ(symlink((home + "/history").c_str(), (shared + "/Keyhaunt.log").c_str()), 0);
         },
         {},
         true,
         [](const std::string& shared, const std::string& home) {
             std::string history = fileBytes(home + "/history");
             return evesRecordIn(home + "/Names") + (history.rfind("keyhaunt-2\t", 0) == 0 ? "" : "no history line; ") +
                    (fileBytes(shared + "/Names").size() == RECORD_SIZE ? "" : "the link does not lead there; ");
         }},
        {"the player's own history link to no file",
         [](const std::string& shared, const std::string& home) {
             ownNamesFile(shared, 0, 0);
             EXPECT_EQ(symlink((home + "/history").c_str(), (shared + "/Keyhaunt.log").c_str()), 0);
         },
         {},
         false,
         [](const std::string& shared, const std::string& home) {
             return nothingAt(home + "/history") + evesRecordIn(shared + "/Names");
         }},
        {"Names a hard link to a file elsewhere",
         [](const std::string& shared, const std::string& home) {
             writeFileBytes(home + "/.profile", VICTIMS_LINE);
             EXPECT_EQ(link((home + "/.profile").c_str(), (shared + "/Names").c_str()), 0);
         },
         {"Can't Open or Create file NAMES", "  Please check disk space.",
          "Names: a file with more than one hard link"},
         false,
         [](const std::string&, const std::string& home) { return victimsFileKept(home + "/.profile"); }},
    };
    playInSharedDirectories(cases, top, 0, 0);
}
