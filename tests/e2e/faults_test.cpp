// The built program under faults: ending signals at random moments of a
// turn, the terminal going away in the middle of play, and a player file
// that cannot take a write when a board is stored or a score is written.
// After each, the terminal is as it was found and "Names" holds whole,
// valid records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pty.h"
#include "recordlayout.h"
#include "testfiles.h"

namespace {

constexpr size_t RECORD_SIZE = layout::RECORD;
constexpr unsigned PLAYER_POINT = 0x263B;  // code page 437's 2, the player
constexpr int WAIT_MILLIS = 20000;         // the setup's confirmation alone takes seven seconds
constexpr const char* CONTROL = "\x01";    // the control character every turn here chooses


long long nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}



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
std::string threePlayers() { return makeRecord(1, "Ann", false) + makeRecord(2, "Bob", true) + makeRecord(3, "Cy", false); }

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

struct Step {
    std::string keys;  // typed when the step begins
    std::string then;  // the text that ends the step; "" for a move, which ends after MOVE_MILLIS
    int spreadMillis;  // a signal after this step comes within this time of its keys
    bool move;         // keys are a neighbour's, chosen when typed
    bool retype;       // the prompt drains type-ahead just after it shows: keys may need typing again
};
constexpr int MOVE_MILLIS = 150;
// The instructions offer and the pause menu show themselves and then discard
// what was typed: a key typed at once can fall into that. Typed again when
// the next screen has not come by then.
constexpr int RETYPE_MILLIS = 1500;

struct Turn {
    std::string name;
    bool hasStoredBoard;   // Bob
    bool usesStoredBoard;
    bool storesBoard;
};

// A turn from the welcome to the replay menu: sign-in, a board of set A made
// (stored or not) or the stored one, the setup, three moves, the pause
// menu's E and so the score update.
std::vector<Step> stepsOf(const Turn& turn) {
    std::vector<Step> steps = {
        {"", "Would you like instructions ?", 30, false, false},
        {"n", "What is your name ?", 30, false, true},
        {turn.name + "\r", "Is that correct ?  [ Y or N ] :", 30, false, false},
    };
    if (turn.hasStoredBoard) {
        steps.push_back({"y", "Would you like to use the", 3, false, false});
        steps.push_back(turn.usesStoredBoard ? Step{"y", "How many points", 10, false, false}
                                             : Step{"n", "BOARD CHOICES", 10, false, false});
    } else {
        steps.push_back({"y", "BOARD CHOICES", 3, false, false});  // a new player's record is written
    }
    if (!turn.usesStoredBoard) {
        steps.push_back({"A\r", "save the new Board ?", 1600, false, false});  // the board is drawn
        steps.push_back({turn.storesBoard ? "y" : "n", "How many points", 3, false, false});
    }
    std::vector<Step> rest = {
        {"150\r", "Is that correct ? [ Y or N ] :", 30, false, false},
        {"y", "Please enter a Control character.", 30, false, false},
        {CONTROL, "Press any letter to start the Game.", 7500, false, false},
        {"s", "WARNING", 300, false, false},
        {"", "", 300, true, false},
        {"", "", 300, true, false},
        {"", "", 300, true, false},
        {CONTROL, "End this session", 30, false, false},
        {"E", "End the program", 3, false, true},  // the score is written
        {"", "", 100, false, false},                 // the replay menu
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
    std::vector<Step> steps;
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
    long long retypedAt = 0;
    int retypes = 0;
    std::string stuck;
};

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
    const Step& step = run.steps[run.at];
    if (!run.typed) {
        ptyType(run.pty, step.move ? neighbourKey(run.pty, random) : step.keys);
        run.typed = true;
        run.typedAt = now;
        run.retypedAt = now;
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
    bool done = step.then.empty() ? now >= run.typedAt + MOVE_MILLIS * 1000LL : ptyWaitFor(run.pty, step.then, 0);
    if (!done && step.retype && now > run.retypedAt + RETYPE_MILLIS * 1000LL && run.retypes < 3) {
        ptyType(run.pty, step.keys);
        run.retypedAt = now;
        run.retypes++;
    }
    if (done) {
        run.retypes = 0;
        run.retypedAt = now;
        run.at++;
        run.typed = false;
    } else if (now > run.typedAt + WAIT_MILLIS * 1000LL) {
        run.stuck = "no \"" + step.then + "\" after step " + std::to_string(run.at) + ":\n" + ptyScreen(run.pty);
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
        run.killDelay = std::uniform_int_distribution<long long>(0, run.steps[run.killStep].spreadMillis * 1000LL)(random);
        run.sig = i % 2 ? SIGHUP : SIGTERM;
        run.pty = ptyStart(run.dir->path);
    }
    for (bool running = true; running;) {
        running = false;
        for (SignalledRun& run : runs) {
            if (run.ended) continue;
            advance(run, moves, nowMicros());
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
                     std::to_string(run.killStep) + " (\"" + run.steps[run.killStep].keys + "\") at +" +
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

// Types keys and waits for the text; false, with the screen reported, when it
// does not come.
bool say(PtyRun* run, const std::string& keys, const std::string& then, bool retype = false) {
    for (int retypes = 0; retype && retypes < 3; ++retypes) {
        ptyType(run, keys);
        if (ptyWaitFor(run, then, RETYPE_MILLIS)) return true;
    }
    ptyType(run, keys);
    if (ptyWaitFor(run, then, WAIT_MILLIS)) return true;
    ADD_FAILURE() << "no \"" << then << "\" after \"" << keys << "\":\n" << ptyScreen(run);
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

// The failure's lines: the first ends a row (which may begin with the
// echoed answer), the second is a row of its own.
bool showsLines(PtyRun* run, const std::string& first, const std::string& second) {
    for (int row = 0; row + 1 < 25; ++row) {
        std::string text = trimmed(ptyRow(run, row));
        if (text.size() < first.size() || text.compare(text.size() - first.size(), first.size(), first) != 0) continue;
        if (second.empty() || trimmed(ptyRow(run, row + 1)) == second) return true;
    }
    return false;
}

enum Fault { DEVICE_FULL, SIZE_LIMIT };
enum Access { BOARD_STORE, SCORE_UPDATE };

// Starts the program with the given limit on the size of the files it
// writes (0: none); a write past it fails with EFBIG instead of raising
// SIGXFSZ, as a full disk fails with ENOSPC.
PtyRun* startLimited(const std::string& dir, rlim_t limit) {
    if (limit == 0) return ptyStart(dir);
    struct rlimit found;
    getrlimit(RLIMIT_FSIZE, &found);
    struct rlimit limited = {limit, found.rlim_max};
    void (*foundHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    PtyRun* run = ptyStart(dir);  // the child inherits both
    setrlimit(RLIMIT_FSIZE, &found);
    signal(SIGXFSZ, foundHandler);
    return run;
}

// Puts /dev/full in the place of "Names", keeping the file aside; returns
// what the file held.
std::string swapInFullDevice(const ScratchDir& dir) {
    std::string kept = fileBytes(dir.file("Names"));
    EXPECT_EQ(rename(dir.file("Names").c_str(), dir.file("Names.kept").c_str()), 0);
    EXPECT_EQ(symlink("/dev/full", dir.file("Names").c_str()), 0);
    return kept;
}

// A turn that fails at the board store or the score update. With
// DEVICE_FULL the new player Ann (record 1, where /dev/full can be
// positioned) signs in on a real file, which is then put aside for
// /dev/full: reads from it give zeros, writes fail with ENOSPC. With
// SIZE_LIMIT the file stays and the program may not write at the player's
// record: Bob (record 2) for the store, Cy (record 3) for the score.
void failingTurn(Fault fault, Access access) {
    ScratchDir dir;
    std::mt19937 random(7);
    std::string before;
    std::string name = "Ann";
    rlim_t limit = 0;
    if (fault == SIZE_LIMIT) {
        before = threePlayers();
        writeFileBytes(dir.file("Names"), before);
        name = access == BOARD_STORE ? "Bob" : "Cy";
        limit = access == BOARD_STORE ? RECORD_SIZE : 2 * RECORD_SIZE;
    }
    PtyRun* run = startLimited(dir.path, limit);
    bool reached = say(run, "", "Would you like instructions ?") && say(run, "n", "What is your name ?", true) &&
                   say(run, name + "\r", "Is that correct ?  [ Y or N ] :");
    if (reached && name == "Bob") reached = say(run, "y", "Would you like to use the") && say(run, "n", "BOARD CHOICES");
    if (reached && name != "Bob") reached = say(run, "y", "BOARD CHOICES");
    reached = reached && say(run, "A\r", "save the new Board ?");
    if (reached && access == BOARD_STORE) {
        if (fault == DEVICE_FULL) before = swapInFullDevice(dir);
        ptyType(run, "y");
    } else if (reached) {
        reached = say(run, "n", "How many points") && say(run, "150\r", "Is that correct ? [ Y or N ] :") &&
                  say(run, "y", "Please enter a Control character.") &&
                  say(run, CONTROL, "Press any letter to start the Game.") && say(run, "s", "WARNING");
        if (reached && fault == DEVICE_FULL) before = swapInFullDevice(dir);
        reached = reached && scoreAPoint(run, random) && say(run, CONTROL, "End this session");
        if (reached) ptyType(run, "E");
    }
    if (reached) {
        int status = ptyWaitExit(run, access == SCORE_UPDATE ? RETYPE_MILLIS : WAIT_MILLIS);
        for (int retypes = 0; status == -1 && access == SCORE_UPDATE && retypes < 3; ++retypes) {
            if (ptyScreen(run).find("End this session") != std::string::npos) ptyType(run, "E");
            status = ptyWaitExit(run, retypes < 2 ? RETYPE_MILLIS : WAIT_MILLIS);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << ptyScreen(run);
        EXPECT_TRUE(ptyModesRestored(run));
        if (access == BOARD_STORE) {
            EXPECT_TRUE(showsLines(run, "Can't add new board to file NAMES", " check disk space.")) << ptyScreen(run);
        } else {
            EXPECT_TRUE(showsLines(run, "can't write score to Names at score update.", "")) << ptyScreen(run);
        }
        std::string after = fileBytes(dir.file(fault == DEVICE_FULL ? "Names.kept" : "Names"));
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before) << "the records in the file changed";
        expectWholeRecords(after, before, 0, "");
    }
    ptyFinish(run);
}

}  // namespace

TEST(Faults, AFullDeviceAtTheBoardStoreEndsWithItsMessage) { failingTurn(DEVICE_FULL, BOARD_STORE); }
TEST(Faults, AFullDeviceAtTheScoreUpdateEndsWithItsMessage) { failingTurn(DEVICE_FULL, SCORE_UPDATE); }
TEST(Faults, AFileSizeLimitAtTheBoardStoreEndsWithItsMessage) { failingTurn(SIZE_LIMIT, BOARD_STORE); }
TEST(Faults, AFileSizeLimitAtTheScoreUpdateEndsWithItsMessage) { failingTurn(SIZE_LIMIT, SCORE_UPDATE); }

namespace {

// ---- The terminal going away ----

// The program on a pty of its own, started as under nohup: SIGHUP ignored,
// so that only its reads and writes can tell that the terminal has gone.
// Its output is kept as bytes.
struct NohupRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    size_t seen = 0;  // output before this has matched a wait already
};

void startNohup(NohupRun& run, const std::string& dir) {
    int slave = -1;
    ASSERT_EQ(ptyOpenPair(&run.master, &slave), 0);
    struct winsize size = {25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    run.pid = fork();
    if (run.pid == 0) {
        close(run.master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
        if (slave > 2) close(slave);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
        signal(SIGHUP, SIG_IGN);
        if (chdir(dir.c_str()) < 0) _exit(126);
        const char* env[] = {"TERM=xterm-256color", "LANG=C.UTF-8", nullptr};
        execle(KEYHAUNT_BINARY, KEYHAUNT_BINARY, static_cast<char*>(nullptr), env);
        _exit(127);
    }
    close(slave);
    fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
}

// Reads the output until text has come, or for millis; false when it has not.
bool nohupWaitFor(NohupRun& run, const std::string& text, int millis = WAIT_MILLIS) {
    long long deadline = nowMicros() + millis * 1000LL;
    for (;;) {
        char bytes[4096];
        ssize_t n;
        while ((n = read(run.master, bytes, sizeof bytes)) > 0) run.output.append(bytes, static_cast<size_t>(n));
        size_t at = run.output.find(text, run.seen);
        if (at != std::string::npos) {
            run.seen = at + text.size();
            return true;
        }
        if (nowMicros() > deadline) return false;
        struct pollfd input = {run.master, POLLIN, 0};
        poll(&input, 1, 20);
    }
}

bool nohupSay(NohupRun& run, const std::string& keys, const std::string& then, bool retype = false) {
    for (int typings = retype ? 4 : 1; typings > 0; --typings) {
        if (!keys.empty()) {
            EXPECT_EQ(write(run.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        }
        if (nohupWaitFor(run, then, typings > 1 ? RETYPE_MILLIS : WAIT_MILLIS)) return true;
    }
    ADD_FAILURE() << "no \"" << then << "\" in the output after \"" << keys << "\"";
    return false;
}

double seconds(const struct timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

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
    struct rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    long long started = nowMicros();
    PtyRun* run = ptyStart(dir.path);
    bool playing = say(run, "", "Would you like instructions ?") && say(run, "n", "What is your name ?", true) &&
                   say(run, "Bob\r", "Is that correct ?  [ Y or N ] :") && say(run, "y", "Would you like to use the") &&
                   say(run, "y", "How many points") && say(run, "150\r", "Is that correct ? [ Y or N ] :") &&
                   say(run, "y", "Please enter a Control character.") &&
                   say(run, CONTROL, "Press any letter to start the Game.") && say(run, "s", "WARNING");
    if (playing) {
        ptyType(run, neighbourKey(run, random));
        ptyPump(run, 300);
        ptyHangUp(run);
        long long hungUp = nowMicros();
        int status = ptyWaitExit(run, 1000);
        EXPECT_NE(status, -1) << "still running a second after the terminal went away";
        if (status != -1) {
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
                << "status " << status;
            getrusage(RUSAGE_CHILDREN, &after);
            double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
            double life = (nowMicros() - started) / 1e6;
            std::printf("closed terminal: ended %.0f ms after the hang-up, %.3f s of processor in %.1f s\n",
                        (nowMicros() - hungUp) / 1e3, cpu, life);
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
    NohupRun run;
    long long started = nowMicros();
    startNohup(run, dir.path);
    ASSERT_GT(run.pid, 0);
    bool reached = nohupSay(run, "", "Would you like instructions ?") && nohupSay(run, "n", "What is your name ?", true) &&
                   nohupSay(run, "Bob\r", "Is that correct ?  [ Y or N ] :") &&
                   nohupSay(run, "y", "Would you like to use the") && nohupSay(run, "y", "How many points");
    if (moment != AT_LINE_INPUT) {
        reached = reached && nohupSay(run, "150\r", "Is that correct ? [ Y or N ] :") &&
                  nohupSay(run, "y", "Please enter a Control character.") &&
                  nohupSay(run, CONTROL, "Press any letter to start the Game.") && nohupSay(run, "s", "WARNING");
    }
    if (reached && moment == AT_PAUSE_MENU) reached = nohupSay(run, CONTROL, "End this session");
    if (reached) nohupWaitFor(run, "\x01 no such text: a moment passes", 300);
    close(run.master);
    long long hungUp = nowMicros();
    int status = 0;
    struct rusage usage = {};
    pid_t ended = 0;
    while ((ended = wait4(run.pid, &status, WNOHANG, &usage)) == 0 && nowMicros() < hungUp + 1000000) usleep(5000);
    if (ended != run.pid) {
        double cpu = cpuSecondsOf(run.pid);
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        FAIL() << "still running a second after the terminal went away, " << cpu << " s of processor used";
    }
    EXPECT_TRUE(reached);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    double life = (nowMicros() - started) / 1e6;
    std::printf("closed terminal under nohup: ended %.0f ms after the hang-up, %.3f s of processor in %.1f s\n",
                (nowMicros() - hungUp) / 1e3, cpu, life);
    EXPECT_LT(cpu, life / 4) << "the program spun";
}

}  // namespace

TEST(Faults, ClosingTheTerminalUnderNohupAtALinePromptEndsTheProgramAtOnce) { closeTerminalUnderNohup(AT_LINE_INPUT); }
TEST(Faults, ClosingTheTerminalUnderNohupAtThePauseMenuEndsTheProgramAtOnce) { closeTerminalUnderNohup(AT_PAUSE_MENU); }
TEST(Faults, ClosingTheTerminalUnderNohupInPlayEndsTheProgramAtOnce) { closeTerminalUnderNohup(IN_PLAY); }
