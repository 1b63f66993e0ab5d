// The built program's options, run with pipes and no terminal at all: what
// each command line writes on which stream, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "piperun.h"
#include "testfiles.h"

namespace {

const std::string USAGE =
    "Usage: keyhaunt [OPTION]\n"
    "Keyhaunt is a typing-practice game for the terminal: you move over a board\n"
    "of keyboard characters by typing the character of a neighbouring cell, and\n"
    "catch the wandering ghosts while you are SAFE.\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "      --scores         list the players in Names with their scores and exit\n"
    "      --stats=NAME     show NAME's typing progress from the history and exit\n"
    "      --layout=NAME    with --stats, draw the keyboard in layout NAME\n"
    "      --practice=NAME  store a practice board of NAME's weakest keys and exit\n"
    "      --yes            with --practice, replace a stored board without asking\n"
    "\n"
    "With no option the game starts; it needs a terminal of at least 80 x 25.\n"
    "It keeps the player file \"Names\" in the current directory, and reads its\n"
    "manual KEYHAUNT.MAN from the current directory, else from the installed\n"
    "data directory, " KEYHAUNT_DATADIR
    ".\n"
    "Each game played goes into the history of games, Keyhaunt.log, in the\n"
    "current directory, which --stats and --practice read; --practice stores\n"
    "its board in Names as the game stores one, and asks before it replaces a\n"
    "stored board. The keyboard layouts: us, dvorak, colemak, colemak-dh,\n"
    "workman, azerty, qwertz; without --layout the one KEYHAUNT_LAYOUT names,\n"
    "else the system's keyboard setting, else us.\n";
const std::string VERSION = "keyhaunt " KEYHAUNT_VERSION
                            "\n"
                            "Copyright (C) " KEYHAUNT_COPYRIGHT
                            "\n"
                            "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";
const std::string TRY = "Try 'keyhaunt --help' for more information.\n";
// After "keyhaunt: option '--s...", the names it may begin.
const std::string BOTH_NAMES = "' is ambiguous; possibilities: '--scores' '--stats'\n" + TRY;
// With no option the game starts, and refuses a pipe for its screen.
const std::string NO_GAME_INTO_A_PIPE =
    "keyhaunt: this terminal cannot place the cursor (standard output is not a terminal); it needs an ANSI "
    "terminal of at least 80 x 25\n";
const std::string LAYOUT_NAMES = "us, dvorak, colemak, colemak-dh, workman, azerty, qwertz";
const std::string NO_HISTORY = "keyhaunt: cannot read the history Keyhaunt.log: No such file or directory\n";

std::string described(const std::vector<std::string>& args) {
    std::string text = "keyhaunt";
    for (const std::string& arg : args) text += " '" + arg + "'";
    return text;
}

}  // namespace

TEST(Options, EachCommandLineWritesItsTextAndStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {{"--help"}, USAGE, "", 0},
        {{"-h"}, USAGE, "", 0},
        {{"--version"}, VERSION, "", 0},
        {{"-V"}, VERSION, "", 0},
        // Long names shortened while they stay their own.
        {{"--h"}, USAGE, "", 0},
        {{"--vers"}, VERSION, "", 0},
        {{"--v"}, VERSION, "", 0},
        {{"--sta", "Ann"}, "", NO_HISTORY, 1},
        {{"--s"}, "", "keyhaunt: option '--s" + BOTH_NAMES, 2},
        // The value joined or next; "--" ends the options.
        {{"--stats=Ann"}, "", NO_HISTORY, 1},
        {{"--stats", "Ann"}, "", NO_HISTORY, 1},
        {{"--stats", "--help"}, "", NO_HISTORY, 1},
        {{"--help", "--"}, USAGE, "", 0},
        {{"--"}, "", NO_GAME_INTO_A_PIPE, 1},
        {{"--", "--help"}, "", "keyhaunt: unexpected argument '--help'\n" + TRY, 2},
        // Every fault in one line, and where to read more.
        {{"--foo"}, "", "keyhaunt: unrecognized option '--foo'\n" + TRY, 2},
        {{"--Help"}, "", "keyhaunt: unrecognized option '--Help'\n" + TRY, 2},
        {{"--helpme=1"}, "", "keyhaunt: unrecognized option '--helpme=1'\n" + TRY, 2},
        {{"-v"}, "", "keyhaunt: invalid option -- 'v'\n" + TRY, 2},
        {{"-Vx"}, "", "keyhaunt: invalid option -- 'x'\n" + TRY, 2},
        {{"--help=all"}, "", "keyhaunt: option '--help' doesn't allow an argument\n" + TRY, 2},
        {{"--stats"}, "", "keyhaunt: option '--stats' requires an argument\n" + TRY, 2},
        {{"--st"}, "", "keyhaunt: option '--stats' requires an argument\n" + TRY, 2},
        {{"-"}, "", "keyhaunt: unexpected argument '-'\n" + TRY, 2},
        {{"Names"}, "", "keyhaunt: unexpected argument 'Names'\n" + TRY, 2},
        {{""}, "", "keyhaunt: unexpected argument ''\n" + TRY, 2},
        // One option at a time: nothing is done when more follows.
        {{"--version", "--help"}, "", "keyhaunt: unexpected argument '--help'\n" + TRY, 2},
        {{"-hV"}, "", "keyhaunt: unexpected argument '-hV'\n" + TRY, 2},
        {{"--help", "extra"}, "", "keyhaunt: unexpected argument 'extra'\n" + TRY, 2},
        {{"--scores", "Names"}, "", "keyhaunt: unexpected argument 'Names'\n" + TRY, 2},
        {{"--stats", "Ann", "Bob"}, "", "keyhaunt: unexpected argument 'Bob'\n" + TRY, 2},
        {{"extra", "--bad"}, "", "keyhaunt: unrecognized option '--bad'\n" + TRY, 2},
        // No control character, C1 code or stray UTF-8 byte of an argument
        // reaches the terminal.
        {{"--\x1b]0;title\x07\x1b[2J"}, "", "keyhaunt: unrecognized option '--?]0;title??[2J'\n" + TRY, 2},
        {{"a\tb\x7f"}, "", "keyhaunt: unexpected argument 'a?b?'\n" + TRY, 2},
        {{"--s=\x1b[2J"}, "", "keyhaunt: option '--s=?[2J" + BOTH_NAMES, 2},
        {{"--\2332J\xff\xc3\xa9"}, "", "keyhaunt: unrecognized option '--?2J\?\?\?'\n" + TRY, 2},
        {{"-\x9b"}, "", "keyhaunt: invalid option -- '?'\n" + TRY, 2},
        {{"--s\x9b"}, "", "keyhaunt: unrecognized option '--s?'\n" + TRY, 2},
        // A layout goes with --stats alone, once, and by a known name.
        {{"--layout", "dvorak"}, "", "keyhaunt: option '--layout' goes only with --stats\n" + TRY, 2},
        {{"--help", "--layout", "us"}, "", "keyhaunt: option '--layout' goes only with --stats\n" + TRY, 2},
        {{"--stats", "Ann", "--layout"}, "", "keyhaunt: option '--layout' requires an argument\n" + TRY, 2},
        {{"--layout", "us", "--stats", "Ann", "--layout", "us"},
         "",
         "keyhaunt: unexpected argument '--layout'\n" + TRY,
         2},
        {{"--stats", "Ann", "--layout", "dvorak", "x"}, "", "keyhaunt: unexpected argument 'x'\n" + TRY, 2},
        {{"--stats", "Ann", "--layout", "klingon\x1b[2J"},
         "",
         "keyhaunt: unknown layout 'klingon?[2J'; the known layouts: " + LAYOUT_NAMES + "\n",
         2},
        // Run where there is no history, the layout in either place and case.
        {{"--stats", "Ann", "--layout", "Colemak-DH"}, "", NO_HISTORY, 1},
        {{"--layout", "qwertz", "--stats", "Ann"}, "", NO_HISTORY, 1},
        {{"--lay=azerty", "--stats=Ann"}, "", NO_HISTORY, 1},
        // --yes goes with --practice alone; either run where there is no
        // history.
        {{"--practice", "Ann"}, "", NO_HISTORY, 1},
        {{"--p=Ann", "--y"}, "", NO_HISTORY, 1},
        {{"--yes", "--practice", "Ann"}, "", NO_HISTORY, 1},
        {{"--practice"}, "", "keyhaunt: option '--practice' requires an argument\n" + TRY, 2},
        {{"--yes"}, "", "keyhaunt: option '--yes' goes only with --practice\n" + TRY, 2},
        {{"--stats", "Ann", "--yes"}, "", "keyhaunt: option '--yes' goes only with --practice\n" + TRY, 2},
        {{"--practice", "Ann", "--layout", "us"}, "", "keyhaunt: option '--layout' goes only with --stats\n" + TRY, 2},
        {{"--practice", "Ann", "--yes", "--yes"}, "", "keyhaunt: unexpected argument '--yes'\n" + TRY, 2},
        {{"--yes=y", "--practice", "Ann"}, "", "keyhaunt: option '--yes' doesn't allow an argument\n" + TRY, 2},
    };
    for (const Case& c : cases) {
        // Whatever TERM the tests run under: with "dumb" the game that "--"
        // starts would give another line.
        PipeOutcome outcome = runWithPipes({.args = c.args, .env = {"TERM=xterm-256color"}});
        EXPECT_EQ(outcome.out, c.out) << described(c.args);
        EXPECT_EQ(outcome.err, c.err) << described(c.args);
        EXPECT_EQ(outcome.status, c.status) << described(c.args);
    }
}

// The keyboard of --stats: --layout first, then KEYHAUNT_LAYOUT, checked as
// the option is, then the system's setting (which a test cannot set, so
// KEYHAUNT_LAYOUT stands in for it here), on a history of one game.
TEST(Options, TheLayoutOfTheStatsKeyboard) {
    ScratchDir dir;
    writeFileBytes(dir.file("Keyhaunt.log"),
                   "keyhaunt-1\t2026-12-20T09:00:00\tAnn\tA-\t40\t0\t3\t3\t0\t3.000\t97:3:3000\n");
    struct Case {
        std::vector<std::string> args, env;
        std::string heading;  // the map's first line, or the message
        int status;
    } const cases[] = {
        {{"--stats", "Ann"}, {"KEYHAUNT_LAYOUT=us"}, "on the US QWERTY layout", 0},
        {{"--stats", "Ann", "--layout", "dvorak"}, {}, "on the Dvorak layout", 0},
        {{"--layout", "WORKMAN", "--stats", "Ann"}, {"KEYHAUNT_LAYOUT=azerty"}, "on the Workman layout", 0},
        {{"--stats", "Ann"}, {"KEYHAUNT_LAYOUT=azerty"}, "on the AZERTY (French) layout", 0},
        {{"--stats", "Ann", "--layout", "us"}, {"KEYHAUNT_LAYOUT=nope"}, "on the US QWERTY layout", 0},
        {{"--stats", "Ann"},
         {"KEYHAUNT_LAYOUT=nope"},
         "keyhaunt: unknown layout 'nope' in KEYHAUNT_LAYOUT; the known layouts: " + LAYOUT_NAMES + "\n",
         2},
    };
    for (const Case& c : cases) {
        PipeOutcome outcome = runWithPipes({.args = c.args, .workDir = dir.path, .env = c.env});
        EXPECT_EQ(outcome.status, c.status) << described(c.args);
        if (c.status == 0) {
            EXPECT_NE(outcome.out.find("Mean time to find each key over all games, " + c.heading + "\n"),
                      std::string::npos)
                << described(c.args) << "\n"
                << outcome.out;
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, c.heading) << described(c.args);
        }
    }
}

TEST(Options, TheUsageAndTheVersionFitAnEightyColumnTerminal) {
    for (const std::string& text : {USAGE, VERSION}) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
    }
}

// A full device must not pass for a shown text.
TEST(Options, AnOutputThatCannotBeWrittenFails) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
        PipeOutcome outcome = runWithPipes({.args = {option}, .output = full});
        EXPECT_EQ(outcome.status, 1) << option;
        EXPECT_EQ(outcome.err, "keyhaunt: cannot write the output: No space left on device\n") << option;
    }
    close(full);
}
