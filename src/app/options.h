// The command line: a table of options, the reading of the arguments against
// it, and the options' work, all done before the terminal is touched so that
// they serve in pipes and scripts.
#pragma once

// What an option does; handleOptions dispatches on it.
enum class OptionAction { HELP, VERSION, SCORES, STATS };

struct OptionSpec {
    const char* longName;   // "--help"
    const char* shortName;  // "-V", or nullptr
    const char* valueName;  // the value's name in the usage ("NAME"), nullptr when the option takes none
    OptionAction action;
    const char* summary;  // its line in the usage
};

// What the arguments asked for: one option with its value, or a fault.
struct OptionChoice {
    const OptionSpec* option;   // nullptr when there were no arguments or on a fault
    const char* value;          // the option's value, nullptr when it takes none
    const char* fault;          // the problem ("unrecognized option"), nullptr when none
    const char* faultArgument;  // the argument the fault is about
};

// Does what the arguments ask. Returns -1 when the game is to start (no
// arguments), else the exit status: 0 after the usage or the version on
// standard output, 1 when that output could not be written, 2 after a fault,
// reported with the usage on standard error. Called first by the program's
// entry.
int handleOptions(int argc, char** argv);
// Reads the arguments (argv[1..argc-1]) against the table: none at all, or
// exactly one option, followed by its value when it takes one. Called by
// handleOptions.
OptionChoice readOptions(const OptionSpec* table, int tableSize, int argc, char** argv);
