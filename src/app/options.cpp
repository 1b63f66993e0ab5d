// The command line: the options' table and texts, the reading of the
// arguments, and the usage and version output.
#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/main.h"
#include "frame/plainoutput.h"

#ifndef KEYHAUNT_VERSION
#error "KEYHAUNT_VERSION comes from the project's version in CMakeLists.txt"
#endif
#ifndef KEYHAUNT_DATADIR
#define KEYHAUNT_DATADIR "/usr/local/share/keyhaunt"
#endif

namespace {

// One row an option; the usage is drawn from it, so a new option needs a row,
// an action and its case in handleOptions.
constexpr OptionSpec OPTIONS[] = {
    {"--help", nullptr, nullptr, OptionAction::HELP, "show this help and exit"},
    {"--version", "-V", nullptr, OptionAction::VERSION, "show the version and exit"},
    {"--scores", nullptr, nullptr, OptionAction::SCORES, "list the players in Names with their scores and exit"},
    {"--stats", nullptr, "NAME", OptionAction::STATS, "show NAME's typing progress from the history and exit"},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

constexpr const char* PROGRAM_NAME = "keyhaunt";
constexpr const char* USAGE_HEAD =
    "Usage: keyhaunt [OPTION]\n"
    "Keyhaunt is a typing-practice game for the terminal: you move over a board\n"
    "of keyboard characters by typing the character of a neighbouring cell, and\n"
    "catch the wandering ghosts while you are SAFE.\n"
    "\n";
constexpr const char* USAGE_TAIL =
    "\n"
    "With no option the game starts; it needs a terminal of at least 80 x 25.\n"
    "It keeps the player file \"Names\" in the current directory, and reads its\n"
    "manual KEYHAUNT.MAN from the current directory, else from the installed\n"
    "data directory, " KEYHAUNT_DATADIR
    ".\n"
    "Each game played goes into the history of games, Keyhaunt.log, in the\n"
    "current directory, which --stats reads.\n";
constexpr const char* VERSION_TEXT = "keyhaunt " KEYHAUNT_VERSION "\n";
constexpr const char* UNRECOGNIZED = "unrecognized option";
constexpr const char* UNEXPECTED = "unexpected argument";
constexpr const char* NEEDS_VALUE = "option needs a value";
// Room between the widest option column and the summaries.
constexpr int SUMMARY_GAP = 2;
constexpr int COLUMN_SIZE = 64;
constexpr int USAGE_SIZE = 4096;     // the whole usage, with room to spare
constexpr int ARGUMENT_PIECE = 256;  // an argument is shown a piece at a time, however long
constexpr int MESSAGE_SIZE = 256;

const OptionSpec* findOption(const OptionSpec* table, int tableSize, const char* argument) {
    for (int i = 0; i < tableSize; ++i) {
        const OptionSpec& option = table[i];
        if (std::strcmp(argument, option.longName) == 0) return &option;
        if (option.shortName && std::strcmp(argument, option.shortName) == 0) return &option;
    }
    return nullptr;
}

OptionChoice faultAt(const char* fault, const char* argument) { return {nullptr, nullptr, fault, argument}; }

// "  -V, --version" or "      --help", then " NAME" for a value.
void formatOptionColumn(const OptionSpec& option, char* buffer, int capacity) {
    std::snprintf(buffer, static_cast<size_t>(capacity), "  %s%s%s%s%s", option.shortName ? option.shortName : "  ",
                  option.shortName ? ", " : "  ", option.longName, option.valueName ? " " : "",
                  option.valueName ? option.valueName : "");
}

// The usage drawn from the table, into usage (USAGE_SIZE bytes).
void formatUsage(char* usage) {
    int used = std::snprintf(usage, USAGE_SIZE, "%s", USAGE_HEAD);
    char columns[OPTION_COUNT][COLUMN_SIZE];
    int width = 0;
    for (int i = 0; i < OPTION_COUNT; ++i) {
        formatOptionColumn(OPTIONS[i], columns[i], COLUMN_SIZE);
        int length = static_cast<int>(std::strlen(columns[i]));
        if (length > width) width = length;
    }
    for (int i = 0; i < OPTION_COUNT; ++i) {
        used += std::snprintf(usage + used, static_cast<size_t>(USAGE_SIZE - used), "%-*s%s\n", width + SUMMARY_GAP,
                              columns[i], OPTIONS[i].summary);
    }
    std::snprintf(usage + used, static_cast<size_t>(USAGE_SIZE - used), "%s", USAGE_TAIL);
}

// The argument as typed, but control characters shown as '?': whatever
// passed it must not be able to steer the terminal.
void writeArgument(const char* argument) {
    char piece[ARGUMENT_PIECE + 1];
    int count = 0;
    for (const char* at = argument; *at; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        piece[count++] = byte < 32 || byte == 127 ? '?' : static_cast<char>(byte);
        if (count == ARGUMENT_PIECE || at[1] == 0) {
            piece[count] = 0;
            writeStandardError(piece);
            count = 0;
        }
    }
}

int reportFault(const OptionChoice& choice) {
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof message, "%s: %s '", PROGRAM_NAME, choice.fault);
    writeStandardError(message);
    writeArgument(choice.faultArgument);
    writeStandardError("'\n");
    char usage[USAGE_SIZE];
    formatUsage(usage);
    writeStandardError(usage);
    return 2;
}

// A full disk or a closed pipe must not pass for a shown usage.
int writeOutput(const char* text) {
    if (writeStandardOutput(text, static_cast<int>(std::strlen(text)))) return 0;
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof message, "%s: cannot write the output: %s\n", PROGRAM_NAME, outputFailure());
    writeStandardError(message);
    return 1;
}

}  // namespace

int handleOptions(int argc, char** argv) {
    OptionChoice choice = readOptions(OPTIONS, OPTION_COUNT, argc, argv);
    if (choice.fault) return reportFault(choice);
    if (!choice.option) return -1;
    char usage[USAGE_SIZE];
    switch (choice.option->action) {
    case OptionAction::HELP:
        formatUsage(usage);
        return writeOutput(usage);
    case OptionAction::VERSION:
        return writeOutput(VERSION_TEXT);
    case OptionAction::SCORES:
        return runScoreTable();
    case OptionAction::STATS:
        return runStatsOption(choice.value);
    }
    return 0;
}

OptionChoice readOptions(const OptionSpec* table, int tableSize, int argc, char** argv) {
    if (argc < 2) return {nullptr, nullptr, nullptr, nullptr};
    const OptionSpec* option = findOption(table, tableSize, argv[1]);
    if (!option) return faultAt(argv[1][0] == '-' ? UNRECOGNIZED : UNEXPECTED, argv[1]);
    int next = 2;
    const char* value = nullptr;
    if (option->valueName) {
        if (argc < 3) return faultAt(NEEDS_VALUE, argv[1]);
        value = argv[next++];
    }
    if (argc > next) return faultAt(UNEXPECTED, argv[next]);
    return {option, value, nullptr, nullptr};
}
