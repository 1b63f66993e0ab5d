// The command line: a table of options, the reading of the arguments against
// it, and the options' work, all done before the terminal is touched so that
// they serve in pipes and scripts.
#pragma once

// What an option does; handleOptions dispatches on it.
enum class OptionAction { HELP, VERSION, SCORES, STATS, LAYOUT, PRACTICE, YES };

struct OptionSpec {
    const char* longName;   // "--help"
    const char* shortName;  // "-h", or nullptr
    const char* valueName;  // the value's name in the usage ("NAME"), nullptr when the option takes none
    OptionAction action;
    const char* summary;             // its line in the usage
    const char* goesWith = nullptr;  // the long name of the one option it goes with, nullptr for one of its own
};

// What is wrong with a command line, in the terms of getopt_long's messages.
enum class OptionFault {
    NONE,
    UNRECOGNIZED,     // a long option of no name in the table ("--foo")
    AMBIGUOUS,        // the beginning of more than one long name ("--s")
    INVALID,          // a short option not in the table ("-x")
    NEEDS_VALUE,      // an option that takes a value came last, without one
    TAKES_NO_VALUE,   // a value given to an option that takes none ("--help=all")
    UNEXPECTED,       // an argument that is no option, or a second option
    NEEDS_COMPANION,  // an option that goes with another without it (--layout without --stats)
};

// What the arguments asked for: one option with its value, or a fault.
struct OptionChoice {
    const OptionSpec* option;       // nullptr when no option was given, or on a fault
    const char* value;              // the option's value, nullptr when it takes none
    OptionFault fault;              // NONE when the command line is sound
    const char* faultArgument;      // the argument as typed (UNRECOGNIZED, AMBIGUOUS, UNEXPECTED)
    const OptionSpec* faultOption;  // the option (NEEDS_VALUE and TAKES_NO_VALUE of a long name)
    char faultLetter;               // the letter (INVALID, NEEDS_VALUE of a short option), else 0
    const char* layout;             // the value of --layout, which goes with --stats; nullptr when not given
    bool yes;                       // --yes, which goes with --practice, was given
};

// Does what the arguments ask. Returns -1 when the game is to start (no
// option), else the exit status: 0 after the usage or the version on
// standard output, 1 when that output could not be written, 2 after a fault,
// reported in one line and a pointer to --help on standard error. Called
// first by the program's entry.
int handleOptions(int argc, char** argv);
// Reads the arguments (argv[1..argc-1]) against the table as getopt_long
// does: "--name=value" or "--name value", a long name shortened to any
// beginning that is its alone (an exact name always wins), short options
// alone or together ("-hV"), the value of a short one joined or next, "--"
// ending the options and "-" an argument like any other; a value is taken
// as it stands, even when it looks like an option. Faults of the options
// come first, as getopt_long sees every option before the other
// arguments; then the first argument that is not an option, or a second
// option, is unexpected: one option is taken at a time, but for those
// that go with another (--layout with --stats, --yes with --practice),
// before or after it, once each. Called by handleOptions.
OptionChoice readOptions(const OptionSpec* table, int tableSize, int argc, char** argv);
