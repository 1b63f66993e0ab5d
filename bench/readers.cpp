// The readers' figures: what --stats, the sign-in's search of "Names" and
// --scores cost beside the plainest reading of the same file, on files
// made for the purpose in a temporary directory: a history of a million
// games of one player (every line read and added up, the worst case) and a
// "Names" of 32,000 players with the newcomer behind them. The whole
// commands are timed as processes, side by side in turn; the search and
// the score table run in this process, so that the kernel's count of its
// read calls can be read before and after them.
#include "readers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "players/scoretable.h"
#include "records/history.h"
#include "records/playerfile.h"
#include "scratch.h"

namespace {

constexpr int HISTORY_GAMES = 1000000;
constexpr int SMALL_HISTORY_GAMES = 1000;  // for the memory beside the large one's
constexpr int PLAYERS = 32000;
constexpr int RUNS = 5;              // counted runs of each, after one more not counted
constexpr double READ_UNIT = 65536;  // the reads are counted a 64 KB
constexpr int FLOOR_BLOCK = 1 << 20;
const char PLAYER[] = "Bench";
const char NEWCOMER[] = "Newcomer";

void figure(const char* what, const char* value, const char* target) {
    std::printf("%-46s %-22s (target %s)\n", what, value, target);
    std::fflush(stdout);
}

double secondsNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Game n of the player: a board of set A to K, with or without +, some
// 120 to 360 characters found among 12 to 24 of the keys, a few keys typed
// in vain; its line about 280 bytes, as a real one is.
void makeGame(std::mt19937& random, unsigned n, HistoryEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    std::snprintf(entry.dateTime, DATE_TIME_SIZE, "%04u-%02u-%02uT%02u:%02u:%02u", 2026 + n / 400000 % 10,
                  1 + n / 33000 % 12, 1 + n / 1100 % 28, n / 45 % 24, n % 60, n * 7 % 60);
    std::memcpy(entry.name, PLAYER, sizeof PLAYER);
    entry.letter1 = static_cast<unsigned char>('A' + random() % 11);
    entry.letter2 = random() % 3 == 0 ? '+' : 0;
    entry.hits = static_cast<int32_t>(120 + random() % 241);
    entry.misses = static_cast<int32_t>(random() % 21);
    entry.keys = entry.hits + entry.misses + static_cast<int32_t>(random() % 6);
    entry.points = entry.hits * 3 + static_cast<int32_t>(random() % 500);
    entry.ghosts = static_cast<int32_t>(random() % 7);
    entry.millisPlayed = static_cast<int64_t>(entry.hits) * (400 + random() % 1100);
    int kinds = static_cast<int>(12 + random() % 13);
    int codes[24];
    for (int k = 0; k < kinds; k++) {
        int code = 0;
        do code = static_cast<int>(32 + random() % 95);
        while (std::find(codes, codes + k, code) != codes + k);
        codes[k] = code;
        entry.finds[code] = 1;
    }
    for (int i = kinds; i < entry.hits; i++) entry.finds[codes[random() % kinds]]++;
    for (int k = 0; k < kinds; k++) {
        entry.findMillis[codes[k]] = static_cast<int64_t>(entry.finds[codes[k]]) * (250 + random() % 2500);
    }
    entry.vainKept = true;
    const int vainCodes[] = {8, 'q', 'z', ';', 'x'};
    for (int i = 0; i < entry.misses; i++) entry.vain[vainCodes[random() % 5]]++;
}

// The history of games games in dir; its size, or -1.
long long makeHistory(const std::string& dir, int games) {
    std::string path = dir + "/" + HISTORY_FILE_NAME;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    std::mt19937 random(22);
    static HistoryEntry entry;
    std::string bytes;
    long long size = 0;
    char line[HISTORY_LINE_SIZE];
    bool written = true;
    for (int n = 0; n < games && written; n++) {
        makeGame(random, static_cast<unsigned>(n), entry);
        int length = formatHistoryLine(entry, line, HISTORY_LINE_SIZE);
        if (length > 0) bytes.append(line, static_cast<size_t>(length));
        if (bytes.size() >= static_cast<size_t>(FLOOR_BLOCK) || n + 1 == games) {
            written = writeAll(fd, bytes);
            size += static_cast<long long>(bytes.size());
            bytes.clear();
        }
    }
    return close(fd) == 0 && written ? size : -1;
}

// "Names" in dir with the players, each with a score or two; its size, or -1.
long long makeNames(const std::string& dir) {
    std::string path = dir + "/" + PLAYER_FILE_NAME;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    std::string bytes;
    PlayerRecord record;
    unsigned char name[NAME_SIZE];
    unsigned char packed[RECORD_SIZE];
    for (int n = 1; n <= PLAYERS; n++) {
        std::memset(name, 0, sizeof name);
        std::snprintf(reinterpret_cast<char*>(name), sizeof name, "Player %05d", n);
        newRecord(name, static_cast<int16_t>(n), record);
        record.bestScore[n % BOARD_LETTERS] = n * 3;
        record.mostGhosts[n % BOARD_LETTERS] = static_cast<int16_t>(n % 7);
        encodeRecord(record, packed);
        bytes.append(reinterpret_cast<const char*>(packed), RECORD_SIZE);
    }
    bool written = writeAll(fd, bytes);
    return close(fd) == 0 && written ? static_cast<long long>(bytes.size()) : -1;
}

// A whole process, its output thrown away.
struct Run {
    double seconds;
    long peakKiB;
    bool ok;
};

Run runIn(const std::string& dir, const std::vector<std::string>& args) {
    Run run = {-1, -1, false};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    double from = secondsNow();
    pid_t child = fork();
    if (child == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || chdir(dir.c_str()) != 0 || dup2(quiet, STDOUT_FILENO) < 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return run;
    int status = -1;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = secondsNow() - from;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The read calls this process has made, from the kernel's accounting; the
// reading of it is one of them, which the callers' difference leaves out.
long long readCalls() {
    int fd = open("/proc/self/io", O_RDONLY);
    if (fd < 0) return -1;
    char text[512];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char* at = std::strstr(text, "syscr:");
    return at != nullptr ? std::atoll(at + 6) : -1;
}

// What a process that only reads the file, in large blocks, takes: the
// floor under any reader of it.
double plainReading(const char* path) {
    static char block[FLOOR_BLOCK];
    double from = secondsNow();
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    while (read(fd, block, sizeof block) > 0) {}
    close(fd);
    return secondsNow() - from;
}

bool statsFigures(const std::string& dir, const char* program) {
    long long size = makeHistory(dir, HISTORY_GAMES);
    if (size < 0) return false;
    std::string path = dir + "/" + HISTORY_FILE_NAME;
    std::vector<std::string> stats = {program, "--stats", PLAYER, "--layout", "us"};
    std::vector<std::string> count = {"wc", "-l", path};
    std::vector<double> statsTimes, countTimes, ratios;
    long peak = 0;
    for (int i = 0; i <= RUNS; i++) {
        Run counted = runIn(dir, count), shown = runIn(dir, stats);
        if (!counted.ok || !shown.ok) return false;
        if (i == 0) continue;  // the file into the cache, the programs into memory
        countTimes.push_back(counted.seconds);
        statsTimes.push_back(shown.seconds);
        ratios.push_back(shown.seconds / counted.seconds);
        peak = std::max(peak, shown.peakKiB);
    }
    char what[96], value[64];
    std::snprintf(what, sizeof what, "wc -l on %d games (%.0f MB), median", HISTORY_GAMES,
                  static_cast<double>(size) / 1e6);
    std::snprintf(value, sizeof value, "%.3f s", median(countTimes));
    figure(what, value, "none; the floor of this run");
    std::snprintf(value, sizeof value, "%.3f s (%.1f x wc -l)", median(statsTimes), median(ratios));
    figure("--stats on the same file, median", value, "<= 3 x wc -l");

    if (makeHistory(dir, SMALL_HISTORY_GAMES) < 0) return false;
    long smallPeak = 0;
    for (int i = 0; i <= RUNS; i++) {
        Run shown = runIn(dir, stats);
        if (!shown.ok) return false;
        smallPeak = std::max(smallPeak, shown.peakKiB);
    }
    std::snprintf(what, sizeof what, "--stats peak memory, %d / %d games", SMALL_HISTORY_GAMES, HISTORY_GAMES);
    std::snprintf(value, sizeof value, "%ld / %ld KiB", smallPeak, peak);
    figure(what, value, "flat: no growth with the file");
    return true;
}

// The newcomer's sign-in behind the players, again and again on the same
// file cut back to them: its time and read calls, beside a plain reading.
bool signInFigures(long long size) {
    std::vector<double> times, floors;
    long long reads = 0;
    unsigned char name[NAME_SIZE] = {};
    std::memcpy(name, NEWCOMER, sizeof NEWCOMER);
    for (int i = 0; i <= RUNS; i++) {
        if (truncate(PLAYER_FILE_NAME, size) != 0) return false;
        PlayerRecord record;
        int16_t number = 0;
        FileFault fault;
        long long before = readCalls();
        double from = secondsNow();
        bool returning = signInPlayer(name, record, number, fault);
        double took = secondsNow() - from;
        long long after = readCalls();
        if (returning || failed(fault) || number != PLAYERS + 1) return false;
        double floor = plainReading(PLAYER_FILE_NAME);
        if (i == 0) continue;
        times.push_back(took);
        floors.push_back(floor);
        reads = after - before - 1;
    }
    if (truncate(PLAYER_FILE_NAME, size) != 0) return false;
    char what[96], value[64];
    std::snprintf(what, sizeof what, "plain reading of Names, %d players, median", PLAYERS);
    std::snprintf(value, sizeof value, "%.2f ms", median(floors) * 1e3);
    figure(what, value, "none; the floor of this run");
    std::snprintf(value, sizeof value, "%.2f ms (%.1f x)", median(times) * 1e3, median(times) / median(floors));
    figure("sign-in behind them, median", value, "<= 5 ms");
    std::snprintf(value, sizeof value, "%lld (%.2f a 64 KB)", reads,
                  static_cast<double>(reads) / (static_cast<double>(size) / READ_UNIT));
    figure("  its read calls", value, "<= 1 a 64 KB");
    return true;
}

// --scores over the same players, its table thrown away.
bool scoresFigures(long long size) {
    std::vector<double> times;
    long long reads = 0;
    int quiet = open("/dev/null", O_WRONLY);
    int output = dup(STDOUT_FILENO);
    if (quiet < 0 || output < 0) return false;
    bool listed = true;
    for (int i = 0; i <= RUNS && listed; i++) {
        std::fflush(stdout);
        dup2(quiet, STDOUT_FILENO);
        long long before = readCalls();
        double from = secondsNow();
        listed = listScores(false) == 0;
        double took = secondsNow() - from;
        long long after = readCalls();
        dup2(output, STDOUT_FILENO);
        if (i == 0) continue;
        times.push_back(took);
        reads = after - before - 1;
    }
    close(quiet);
    close(output);
    if (!listed) return false;
    char value[64];
    std::snprintf(value, sizeof value, "%.2f ms", median(times) * 1e3);
    figure("--scores over them, median", value, "none set; beside the reading");
    std::snprintf(value, sizeof value, "%lld (%.2f a 64 KB)", reads,
                  static_cast<double>(reads) / (static_cast<double>(size) / READ_UNIT));
    figure("  its read calls", value, "<= 1 a 64 KB");
    return true;
}

}  // namespace

int readerFigures(const char* program) {
    std::string dir = scratch::makeDir("keyhaunt-bench-readers");
    if (dir.empty()) {
        std::perror("keyhaunt_bench: cannot make the readers' directory");
        return 1;
    }
    bool done = statsFigures(dir, program);
    char home[4096];
    long long size = -1;
    if (done && getcwd(home, sizeof home) != nullptr && chdir(dir.c_str()) == 0) {
        unlink(HISTORY_FILE_NAME);
        size = makeNames(".");
        done = size > 0 && signInFigures(size) && scoresFigures(size);
        done = chdir(home) == 0 && done;
    } else {
        done = false;
    }
    scratch::removeTree(dir);
    if (!done) std::fprintf(stderr, "keyhaunt_bench: the readers' figures could not be taken\n");
    return done ? 0 : 1;
}
