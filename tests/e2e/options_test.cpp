// The built program's options, run with pipes and no terminal at all: what
// each command line writes on which stream, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "piperun.h"

namespace {

const std::string USAGE =
    "Usage: keyhaunt [OPTION]\n"
    "Keyhaunt is a typing-practice game for the terminal: you move over a board\n"
    "of keyboard characters by typing the character of a neighbouring cell, and\n"
    "catch the wandering ghosts while you are SAFE.\n"
    "\n"
    "      --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "      --scores      list the players in Names with their scores and exit\n"
    "      --stats NAME  show NAME's typing progress from the history and exit\n"
    "\n"
    "With no option the game starts; it needs a terminal of at least 80 x 25.\n"
    "It keeps the player file \"Names\" in the current directory, and reads its\n"
    "manual KEYHAUNT.MAN from the current directory, else from the installed\n"
    "data directory, " KEYHAUNT_DATADIR
    ".\n"
    "Each game played goes into the history of games, Keyhaunt.log, in the\n"
    "current directory, which --stats reads.\n";
const std::string VERSION = "keyhaunt " KEYHAUNT_VERSION "\n";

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
        {{"--version"}, VERSION, "", 0},
        {{"-V"}, VERSION, "", 0},
        {{"--foo"}, "", "keyhaunt: unrecognized option '--foo'\n" + USAGE, 2},
        // No abbreviations, no other spellings.
        {{"--vers"}, "", "keyhaunt: unrecognized option '--vers'\n" + USAGE, 2},
        {{"--Help"}, "", "keyhaunt: unrecognized option '--Help'\n" + USAGE, 2},
        {{"-h"}, "", "keyhaunt: unrecognized option '-h'\n" + USAGE, 2},
        {{"-v"}, "", "keyhaunt: unrecognized option '-v'\n" + USAGE, 2},
        {{"--help=all"}, "", "keyhaunt: unrecognized option '--help=all'\n" + USAGE, 2},
        {{"-"}, "", "keyhaunt: unrecognized option '-'\n" + USAGE, 2},
        {{"--"}, "", "keyhaunt: unrecognized option '--'\n" + USAGE, 2},
        {{"Names"}, "", "keyhaunt: unexpected argument 'Names'\n" + USAGE, 2},
        {{""}, "", "keyhaunt: unexpected argument ''\n" + USAGE, 2},
        // One option at a time: nothing is done when more follows.
        {{"--version", "--help"}, "", "keyhaunt: unexpected argument '--help'\n" + USAGE, 2},
        {{"--help", "extra"}, "", "keyhaunt: unexpected argument 'extra'\n" + USAGE, 2},
        {{"--scores", "Names"}, "", "keyhaunt: unexpected argument 'Names'\n" + USAGE, 2},
        {{"--bad", "--help"}, "", "keyhaunt: unrecognized option '--bad'\n" + USAGE, 2},
        // Control characters of an argument cannot reach the terminal.
        {{"--\x1b]0;title\x07\x1b[2J"}, "", "keyhaunt: unrecognized option '--?]0;title??[2J'\n" + USAGE, 2},
        {{"a\tb\x7f"}, "", "keyhaunt: unexpected argument 'a?b?'\n" + USAGE, 2},
        {{"--stats"}, "", "keyhaunt: option needs a value '--stats'\n" + USAGE, 2},
        {{"--stats", "Ann", "Bob"}, "", "keyhaunt: unexpected argument 'Bob'\n" + USAGE, 2},
        // Run where there is no history.
        {{"--stats", "Ann"}, "", "keyhaunt: cannot read the history Keyhaunt.log: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        PipeOutcome outcome = runWithPipes({.args = c.args});
        EXPECT_EQ(outcome.out, c.out) << described(c.args);
        EXPECT_EQ(outcome.err, c.err) << described(c.args);
        EXPECT_EQ(outcome.status, c.status) << described(c.args);
    }
}

TEST(Options, TheUsageFitsAnEightyColumnTerminal) {
    std::istringstream lines(USAGE);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

// A full device must not pass for a shown text.
TEST(Options, AnOutputThatCannotBeWrittenFails) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const char* option : {"--help", "--version", "-V"}) {
        PipeOutcome outcome = runWithPipes({.args = {option}, .output = full});
        EXPECT_EQ(outcome.status, 1) << option;
        EXPECT_EQ(outcome.err, "keyhaunt: cannot write the output: No space left on device\n") << option;
    }
    close(full);
}
