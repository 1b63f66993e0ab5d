// The whole program on the scripted terminal: runProgram from a fresh start
// in a fresh directory, driven by random keys chosen for the screen it shows
// (names, boards, answers, objectives, control characters, moves, misses,
// pause-menu choices, Timer words, the replay menu), many games in a row,
// with the game's invariants checked at every keyboard read, and there too,
// whenever something more has been sent, the console's copy of the screen
// against the screen itself. The programs take turns in UTF-8 and in the
// ASCII stand-ins, with colour and without.
//
// KEYHAUNT_SOAK_SCALE=n runs n times as many programs, for longer local runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/breakguard.h"
#include "frame/console.h"
#include "game/gamestate.h"
#include "records/playerfile.h"
#include "testfiles.h"
#include "testprogram.h"

namespace {

constexpr int PROGRAMS = 8;                         // runs of the program, each from a fresh state
constexpr int GAMES_PER_PROGRAM = 10;               // results screens before the driver ends the program with E
constexpr long READS_PER_PROGRAM = 3000000;         // a bound, should a run never reach its last game
constexpr int UNKNOWN_BEFORE_ANY_KEY = 20;          // unrecognised waits before a key is typed anyway
constexpr long SETTLE_POLLS = 12;                   // more than a drain of type-ahead takes
constexpr const char* WALL_TYPED = "\xe2\x96\x91";  // the wall glyph as a UTF-8 terminal sends it

// A manual of eight sections: the first pages, with CR LF line ends; an
// end-of-text mark, then bytes that must never show.
std::string manualFixture() {
    std::string text = "The Philosophy of Keyhaunt\r\n";
    for (int line = 1; line <= 50; ++line) text += "philosophy line " + std::to_string(line) + "\r\n";
    const char* titles[] = {"Typing Posture", "Step by Step",    "Which Finger",  "Board Selection",
                            "Scoring",        "Player Movement", "Ghost Movement"};
    for (const char* title : titles) text += std::string(1, '\0') + title + "\nshort section\n";
    return text + "\x1a" + "never shown";
}

struct Tally {
    long reads = 0;
    long decisions = 0;
    int games = 0;
    int signIns = 0;
    int boardsMade = 0;
    int boardsStored = 0;
    int storedBoardsOffered = 0;
    int pauseMenus = 0;
    int timerAnswers = 0;
    int objectiveAnswers = 0;
    int instructionChoices = 0;
    int setsCleared = 0;
    int moves = 0;
    long screensCompared = 0;
};

// Chooses the keys for whatever the program waits for, and checks the
// state at every read.
class Driver {
public:
    Driver(unsigned seed, Tally& tally) : random_(seed), tally_(tally) {}

    void onRead(int needsInput) {
        ++tally_.reads;
        checkInvariants();
        slowTerminalNow();
        if (!needsInput) return;
        if (tally_.reads > READS_PER_PROGRAM) return;  // the script runs out: ScriptEnded
        // A poll may belong to a drain of type-ahead before the screen it
        // serves is drawn: a moment passes first, so that the answer is
        // chosen for the screen that waits.
        if (needsInput == 1 && !settled_) {
            settled_ = true;
            fakeIdle(SETTLE_POLLS);
            return;
        }
        settled_ = false;
        ++tally_.decisions;
        if (inPlay()) {
            unknownInRow_ = 0;
            lastScreen_ = "play";
            playChunk();
            return;
        }
        answerScreen(screenText());
    }

    std::string failure;

private:
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }
    template <size_t N>
    const char* oneOf(const char* const (&options)[N]) {
        return options[pick(static_cast<int>(N))];
    }

    [[noreturn]] void broken(const std::string& what) {
        failure = what + " (read " + std::to_string(tally_.reads) + ")\n" + screenText();
        throw ScriptEnded{};
    }

    static bool withinGhostBounds(Position cell) {
        return cell.row >= 3 && cell.row <= 19 && cell.col >= 3 && cell.col <= 76;
    }

    // What the copy of the screen is worth: everything the console has sent
    // shows there, and play shows no cursor.
    void checkScreenCopy() {
        consoleFlush();
        if (fakeBytesWritten() == lastBytesWritten_) return;
        lastBytesWritten_ = fakeBytesWritten();
        ++tally_.screensCompared;
        std::string faults = screenCopyFaults();
        if (!faults.empty()) broken("the copy of the screen differs:\n" + faults);
        if (inPlay() && screenCursorVisible()) broken("the cursor shows in play");
    }

    void checkInvariants() {
        checkScreenCopy();
        if (game.score < 0) broken("negative score " + std::to_string(game.score));
        if (game.pauseDepth < 0 || game.pauseDepth > 1) broken("pause depth " + std::to_string(game.pauseDepth));
        if (game.awaitingKey != 0 && game.awaitingKey != 1) broken("awaitingKey " + std::to_string(game.awaitingKey));
        if (game.sessionActive == 1) playStarted_ = true;
        if (!playStarted_) return;
        if (game.ghostCount < 1 || game.ghostCount > GHOST_SLOTS)
            broken("ghostCount " + std::to_string(game.ghostCount));
        for (int g = 0; g < game.ghostCount; ++g) {
            if (!withinGhostBounds(game.ghosts[g])) broken("ghost " + std::to_string(g) + " out of bounds");
            if (!withinGhostBounds(game.ghostsNext[g])) broken("planned ghost " + std::to_string(g) + " out of bounds");
        }
        if (game.playerRow < 0 || game.playerRow > BOARD_LAST_ROW || game.playerCol < 0 ||
            game.playerCol > BOARD_LAST_COL) {
            broken("player off the board");
        }
        if (game.movesNeeded > lastMovesNeeded_) tally_.setsCleared += game.movesNeeded - lastMovesNeeded_;
        lastMovesNeeded_ = game.movesNeeded;
    }

    // Now and then the terminal is slow: a board drawing caught by this
    // takes ticks, and the ghosts' threshold drops from 32000 polls to the
    // Timer alone.
    void slowTerminalNow() {
        if (pick(40) != 0) return;
        static const long long STEPS[] = {55000, 200000, 600000, 3600000, 8000000};
        fakeAdvance(STEPS[pick(5)]);
    }

    static bool inPlay() {
        std::string status = screenRow(23);
        return status.find("WARNING") != std::string::npos || status.find("SAFE") != std::string::npos;
    }

    static std::string cellKey(int row, int col) {
        if (row < 0 || row > BOARD_LAST_ROW || col < 0 || col > BOARD_LAST_COL) return "Z";
        unsigned char ch = playfield[col][row];
        return ch == WALL_GLYPH ? WALL_TYPED : std::string(1, static_cast<char>(ch));
    }

    // A neighbour's key: SAFE, mostly the step towards the nearest ghost.
    std::string moveKey() {
        int dr = pick(3) - 1, dc = pick(3) - 1;
        if (dr == 0 && dc == 0) dc = 1;
        if (game.streak >= game.movesNeeded && chance(95)) {
            int nearest = 0, best = 1000;
            for (int g = 0; g < game.ghostCount; ++g) {
                int distance =
                    std::abs(game.ghosts[g].row - game.playerRow) + std::abs(game.ghosts[g].col - game.playerCol);
                if (distance < best) best = distance, nearest = g;
            }
            int towardsRow = game.ghosts[nearest].row - game.playerRow;
            int towardsCol = game.ghosts[nearest].col - game.playerCol;
            dr = (towardsRow > 0) - (towardsRow < 0);
            dc = (towardsCol > 0) - (towardsCol < 0);
        }
        return cellKey(game.playerRow + dr, game.playerCol + dc);
    }

    std::string junkKey() {
        static const char* const JUNK[] = {"\x1b[A", "\x1b[B", "\x1bOP",   "\x1b", "\x03", "\x1a", "\x13", "\x7f",
                                           "\t",     "\r",     "\xc3\xa9", "\xff", "~",    " ",    "0",    "Q"};
        return oneOf(JUNK);
    }

    std::string printableKey() { return std::string(1, static_cast<char>(32 + pick(95))); }

    void playChunk() {
        int kind = pick(100);
        if (game.score >= game.pointObjective) {
            // The objective is tested after the next ghost step.
            fakeIdle(game.ghostDelay - game.idlePolls + 2 > 1 ? game.ghostDelay - game.idlePolls + 2 : 1);
        } else if (kind < 60) {
            ++tally_.moves;
            fakeType(moveKey());
            fakeIdle(pick(25));
        } else if (kind < 68) {
            fakeType(printableKey());  // mostly a miss
            fakeIdle(pick(25));
        } else if (kind < 70) {
            fakeType(cellKey(game.playerRow, game.playerCol));  // the own cell: nothing happens
        } else if (kind < 72 && chance(60)) {
            fakeType(std::string(1, static_cast<char>(game.controlChar)));
        } else if (kind < 78) {
            fakeType(junkKey());
            fakeIdle(1 + pick(40));
        } else if (kind < 80) {
            fakeType(moveKey() + moveKey() + printableKey());  // typed ahead of the game
        } else {
            long due = static_cast<long>(game.ghostDelay) - game.idlePolls + 1;
            long most = due > 0 && due < 6000 ? due + 50 : 3000;
            fakeIdle(1 + pick(static_cast<int>(most)));
        }
    }

    // Counts a screen once however many answers it takes.
    void count(int& tally, const char* screen) {
        if (lastScreen_ != screen) ++tally;
        lastScreen_ = screen;
    }

    void answerScreen(const std::string& screen) {
        auto shows = [&](const char* text) { return screen.find(text) != std::string::npos; };
        if (shows("Do you wish to")) {
            replayChoice();
        } else if (shows("Press any letter to continue")) {
            fakeType(chance(15) ? std::string(1, static_cast<char>(game.controlChar)) : printableKey());
        } else if (shows("S adjust the Speed of the ghosts")) {
            pauseChoice();
        } else if (shows("enter a number 0 to 10000")) {
            timerAnswer();
        } else if (shows("How many points would you like to try to get ?")) {
            objectiveAnswer(shows("Is that correct ? [ Y or N ]"));
        } else if (shows("Please enter a Control character.")) {
            controlAnswer();
        } else if (shows("Press any letter to start the Game.")) {
            fakeType(chance(80) ? printableKey() : junkKey());
        } else if (shows("Would you like me to save the new Board ?")) {
            saveAnswer();
        } else if (shows("What Characters do you Wish to Add ?") || shows("At least 9 characters must be Entered.")) {
            addedCharacters();
        } else if (shows("BOARD CHOICES")) {
            boardChoice();
        } else if (shows("Would you like to use the")) {
            count(tally_.storedBoardsOffered, "stored board");
            yesOrNo(60);
        } else if (shows("Is that correct ?  [ Y or N ] :")) {
            yesOrNo(85);
        } else if (shows("What is your name ?")) {
            nameAnswer();
        } else if (shows("[ Space for next page. or E to Exit ]")) {
            fakeType(chance(60) ? " " : chance(50) ? "e" : junkKey());
        } else if (shows("[ Any key to return to Menu ]") || shows("[ Any Key to continue]")) {
            fakeType(chance(70) ? printableKey() : junkKey());
        } else if (shows("[ select 1 to 9   or  E  to Exit ]")) {
            count(tally_.instructionChoices, "instructions");
            static const char* const CHOICES[] = {"1", "2", "5", "8", "9", "E", "e", "E", "x", "\r"};
            fakeType(oneOf(CHOICES));
        } else if (shows("Would you like instructions ?")) {
            count(tally_.signIns, "offer");
            fakeIdle(pick(300));  // the hesitation that seeds the generator
            if (chance(20)) fakeType(junkKey());
            fakeType(chance(15) ? "y" : chance(50) ? "N" : "n");
        } else {
            unknownScreen();
        }
    }

    // Something that waits for no text here (a screen still being drawn):
    // time passes, and after a while a key is typed anyway.
    void unknownScreen() {
        if (++unknownInRow_ < UNKNOWN_BEFORE_ANY_KEY) {
            fakeIdle(15);
            return;
        }
        unknownInRow_ = 0;
        fakeType(chance(50) ? printableKey() : junkKey());
    }

    void yesOrNo(int yesPercent) {
        if (chance(15)) fakeType(junkKey());
        bool yes = chance(yesPercent);
        fakeType(yes ? (chance(50) ? "Y" : "y") : (chance(50) ? "N" : "n"));
    }

    void replayChoice() {
        count(tally_.games, "replay");
        if (chance(10)) fakeType(chance(50) ? "X" : "7");
        if (tally_.games >= GAMES_PER_PROGRAM) {
            fakeType(chance(50) ? "E" : "e");
            return;
        }
        static const char* const CHOICES[] = {"P", "p", "A", "a", "S", "s", "S", "s"};
        fakeType(oneOf(CHOICES));
    }

    void pauseChoice() {
        count(tally_.pauseMenus, "pause");
        if (chance(15)) fakeType(chance(50) ? "\r" : "\x1b");
        static const char* const CHOICES[] = {"S", "s", "R", "r", "I", "i", "E", "P", "p", "P", "S", "s", "p", "e"};
        fakeType(oneOf(CHOICES));
    }

    void timerAnswer() {
        count(tally_.timerAnswers, "timer");
        static const char* const WORDS[] = {"0",   "10000", "-1", "10001", "70000",        "abc", "250x",
                                            "+42", "7",     "30", "0 500", "123456789012", "3",   "12"};
        fakeType(std::string(chance(70) ? oneOf(WORDS) : std::to_string(pick(2000)).c_str()) + "\r");
    }

    void objectiveAnswer(bool asked) {
        if (!asked) {
            count(tally_.objectiveAnswers, "objective");
            static const char* const WORDS[] = {"100",   "1000000", "abc",     "0",           "1,50", "-120",
                                                "12ab3", "101",     "150 300", "99999999999", "110"};
            int kind = pick(10);
            std::string word = kind < 5   ? std::to_string(101 + pick(60))
                               : kind < 8 ? std::to_string(300 + pick(900))
                                          : std::string(oneOf(WORDS));
            fakeType(word + "\r");
        }
        yesOrNo(85);
    }

    void controlAnswer() {
        if (chance(20)) fakeType(chance(50) ? printableKey() : "\x1b");
        static const int CODES[] = {1, 2, 4, 5, 8, 9, 13, 17, 25, 3, 19, 26, 1, 9};
        int code = CODES[pick(14)];
        fakeType(code == 8 && chance(50) ? "\x7f" : std::string(1, static_cast<char>(code)));
    }

    void saveAnswer() {
        count(tally_.boardsMade, "save");
        if (chance(15)) fakeType(junkKey());
        bool store = chance(50);
        tally_.boardsStored += store;  // an answer typed into a drain may count twice
        fakeType(store ? (chance(50) ? "Y" : "y") : (chance(50) ? "N" : "n"));
    }

    void addedCharacters() {
        std::string keys;
        for (int n = pick(16); n > 0; --n) keys += chance(90) ? printableKey() : junkKey();
        fakeType(keys + "\r");
    }

    void boardChoice() {
        static const char* const FIRST[] = {"A", "A", "B", "C", "E", "G", "I", "K", "K", "+", "D", "H", "J", "F"};
        std::string first = oneOf(FIRST);
        std::string second = "\r";
        int kind = pick(10);
        if (first == "+") {
            second = kind < 4 ? "\r" : std::string(1, static_cast<char>('A' + pick(11)));
        } else if (kind < 2) {
            second = "+";
        }
        std::string junk = chance(20) ? (chance(50) ? "b" : "L") : "";
        fakeType(junk + first + junk + second);
    }

    void nameAnswer() {
        static const char* const NAMES[] = {
            "Ann", "Bob", "ann", "Cy", "Dee Dee", "Ann", "Bob", "~ Eve", "Abcdefghijklmnopqrstuvwxyz0123"};
        std::string name = oneOf(NAMES);
        if (chance(10)) name = "\r \x01" + name;  // ignored as a first character
        fakeType(name + "\r");
    }

    std::mt19937 random_;
    Tally& tally_;
    int unknownInRow_ = 0;
    bool settled_ = false;
    std::string lastScreen_;
    bool playStarted_ = false;
    int16_t lastMovesNeeded_ = 5;
    size_t lastBytesWritten_ = 0;
};

Driver* driver = nullptr;
void onRead(int needsInput) { driver->onRead(needsInput); }

// Whole records, each numbered as written and with its name ended within
// its 30 bytes.
void expectWholeRecords(const std::string& names) {
    ASSERT_EQ(names.size() % RECORD_SIZE, 0u) << names.size();
    for (size_t k = 1; k * RECORD_SIZE <= names.size(); ++k) {
        const unsigned char* record = reinterpret_cast<const unsigned char*>(names.data()) + (k - 1) * RECORD_SIZE;
        EXPECT_EQ(record[0] | (record[1] << 8), static_cast<int>(k));
        EXPECT_NE(std::memchr(record + 2, 0, NAME_SIZE), nullptr) << "record " << k;
    }
}

int scale() {
    const char* text = std::getenv("KEYHAUNT_SOAK_SCALE");
    int value = text != nullptr ? std::atoi(text) : 1;
    return value > 0 ? value : 1;
}

}  // namespace

TEST(ProgramSoak, ManyGamesOfRandomKeysKeepTheProgramSound) {
    TempDir dir;
    writeFileBytes("KEYHAUNT.MAN", manualFixture());
    Tally tally;
    int ended = 0;
    for (int run = 0; run < PROGRAMS * scale(); ++run) {
        SCOPED_TRACE("program " + std::to_string(run));
        fakeReset(12LL * 3600 * 1000000 + run * 7919LL * 1000000);
        fakeSetUtf8(run % 2 == 0);
        fakeSetColour(run % 4 < 2);
        consoleOpen();
        Tally mine;
        Driver programDriver(20261222u + static_cast<unsigned>(run), mine);
        driver = &programDriver;
        bool returned = runScripted(onRead);
        driver = nullptr;
        ASSERT_TRUE(programDriver.failure.empty()) << programDriver.failure;
        if (returned) {
            ++ended;
            EXPECT_EQ(game.programActive, 0);
            EXPECT_EQ(fakeBreaksGuarded(), 0) << "the break guard must be released at the end";
        }
        expectWholeRecords(fileBytes("Names"));
        tally.reads += mine.reads;
        tally.decisions += mine.decisions;
        tally.games += mine.games;
        tally.signIns += mine.signIns;
        tally.boardsMade += mine.boardsMade;
        tally.boardsStored += mine.boardsStored;
        tally.storedBoardsOffered += mine.storedBoardsOffered;
        tally.pauseMenus += mine.pauseMenus;
        tally.timerAnswers += mine.timerAnswers;
        tally.objectiveAnswers += mine.objectiveAnswers;
        tally.instructionChoices += mine.instructionChoices;
        tally.setsCleared += mine.setsCleared;
        tally.moves += mine.moves;
        tally.screensCompared += mine.screensCompared;
    }
    std::printf(
        "soak: %d programs, %d ended by E; %ld reads, %ld answers; %d games, %d sign-ins, %d boards made "
        "(%d stored, %d stored boards offered), %d pause menus, %d Timer and %d objective answers, "
        "%d instruction choices, %d sets cleared, %d moves; %ld screens compared with the copy\n",
        PROGRAMS * scale(), ended, tally.reads, tally.decisions, tally.games, tally.signIns, tally.boardsMade,
        tally.boardsStored, tally.storedBoardsOffered, tally.pauseMenus, tally.timerAnswers, tally.objectiveAnswers,
        tally.instructionChoices, tally.setsCleared, tally.moves, tally.screensCompared);
    // The drive reached what it is meant to shake.
    EXPECT_GE(ended, 1);
    EXPECT_GE(tally.games, PROGRAMS * 3);
    EXPECT_GE(tally.signIns, PROGRAMS * 2);
    EXPECT_GT(tally.boardsStored, 0);
    EXPECT_GT(tally.storedBoardsOffered, 0);
    EXPECT_GT(tally.pauseMenus, 0);
    EXPECT_GT(tally.timerAnswers, 0);
    EXPECT_GT(tally.instructionChoices, 0);
    EXPECT_GT(tally.setsCleared, 0);
}
