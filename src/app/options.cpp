// The command line: the options' table and texts, the reading of the
// arguments, and the usage and version output.
#include "app/options.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/main.h"
#include "frame/plainoutput.h"

#ifndef KEYHAUNT_VERSION
#error "KEYHAUNT_VERSION comes from the project's version in CMakeLists.txt"
#endif
#ifndef KEYHAUNT_COPYRIGHT
#error "KEYHAUNT_COPYRIGHT comes from the copyright line of LICENSE"
#endif
#ifndef KEYHAUNT_DATADIR
#define KEYHAUNT_DATADIR "/usr/local/share/keyhaunt"
#endif

namespace {

// One row an option; the usage is drawn from it, so a new option needs a row,
// an action and its case in handleOptions.
constexpr OptionSpec OPTIONS[] = {
    {"--help", "-h", nullptr, OptionAction::HELP, "show this help and exit"},
    {"--version", "-V", nullptr, OptionAction::VERSION, "show the version and exit"},
    {"--scores", nullptr, nullptr, OptionAction::SCORES, "list the players in Names with their scores and exit"},
    {"--stats", nullptr, "NAME", OptionAction::STATS, "show NAME's typing progress from the history and exit"},
    {"--layout", nullptr, "NAME", OptionAction::LAYOUT, "with --stats, draw the keyboard in layout NAME", "--stats"},
    {"--practice", nullptr, "NAME", OptionAction::PRACTICE, "store a practice board of NAME's weakest keys and exit"},
    {"--yes", nullptr, nullptr, OptionAction::YES, "with --practice, replace a stored board without asking",
     "--practice"},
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
    "current directory, which --stats and --practice read; --practice stores\n"
    "its board in Names as the game stores one, and asks before it replaces a\n"
    "stored board. The keyboard layouts: us, dvorak, colemak, colemak-dh,\n"
    "workman, azerty, qwertz; without --layout the one KEYHAUNT_LAYOUT names,\n"
    "else the system's keyboard setting, else us.\n";
// As GNU programs give it: the version, the copyright, the licence and
// the warranty there is not.
constexpr const char* VERSION_TEXT = "keyhaunt " KEYHAUNT_VERSION
                                     "\n"
                                     "Copyright (C) " KEYHAUNT_COPYRIGHT
                                     "\n"
                                     "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
                                     "This is free software: you are free to change and redistribute it.\n"
                                     "There is NO WARRANTY, to the extent permitted by law.\n";
constexpr const char* TRY_HELP = "Try 'keyhaunt --help' for more information.\n";
// Room between the widest option column and the summaries.
constexpr int SUMMARY_GAP = 2;
constexpr int COLUMN_SIZE = 64;
constexpr int USAGE_SIZE = 4096;     // the whole usage, with room to spare
constexpr int ARGUMENT_PIECE = 256;  // an argument is shown a piece at a time, however long
constexpr int MESSAGE_SIZE = 256;

// The option whose long name is name (nameLength bytes, after the "--"), or
// failing that the one whose name begins so; matches counts those that do.
const OptionSpec* findLong(const OptionSpec* table, int tableSize, const char* name, int nameLength, int* matches) {
    const OptionSpec* found = nullptr;
    *matches = 0;
    if (nameLength == 0) return nullptr;
    for (int i = 0; i < tableSize; ++i) {
        const char* longName = table[i].longName + 2;
        if (std::strncmp(longName, name, static_cast<size_t>(nameLength)) != 0) continue;
        if (longName[nameLength] == 0) {
            *matches = 1;
            return &table[i];
        }
        found = &table[i];
        ++*matches;
    }
    return found;
}

const OptionSpec* findShort(const OptionSpec* table, int tableSize, char letter) {
    for (int i = 0; i < tableSize; ++i) {
        if (table[i].shortName && table[i].shortName[1] == letter) return &table[i];
    }
    return nullptr;
}

OptionChoice faultAt(OptionFault fault, const char* argument) {
    return {nullptr, nullptr, fault, argument, nullptr, 0, nullptr, false};
}
OptionChoice faultOf(OptionFault fault, const OptionSpec* option, char letter) {
    return {nullptr, nullptr, fault, nullptr, letter ? nullptr : option, letter, nullptr, false};
}

// "  -V, --version" or "      --scores", then "=NAME" for a value.
void formatOptionColumn(const OptionSpec& option, char* buffer, int capacity) {
    std::snprintf(buffer, static_cast<size_t>(capacity), "  %s%s%s%s%s", option.shortName ? option.shortName : "  ",
                  option.shortName ? ", " : "  ", option.longName, option.valueName ? "=" : "",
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

// The argument as typed, but every byte outside 32..126 shown as '?': no
// control character, C1 code (0x9B is a CSI on 8-bit terminals) or stray
// UTF-8 byte that passed it can steer the terminal.
void writeArgument(const char* argument) {
    char piece[ARGUMENT_PIECE + 1];
    int count = 0;
    for (const char* at = argument; *at; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        piece[count++] = byte < 32 || byte > 126 ? '?' : static_cast<char>(byte);
        if (count == ARGUMENT_PIECE || at[1] == 0) {
            piece[count] = 0;
            writeStandardError(piece);
            count = 0;
        }
    }
}

// Each fault's line in getopt_long's words: the text before the quoted
// part (the argument, the letter, or the option's name) and after it.
struct FaultLine {
    OptionFault fault;
    bool ofLetter;  // the fault is about a short option's letter
    const char* before;
    const char* after;
};
constexpr FaultLine FAULT_LINES[] = {
    {OptionFault::UNRECOGNIZED, false, "unrecognized option '", "'"},
    {OptionFault::AMBIGUOUS, false, "option '", "' is ambiguous; possibilities:"},
    {OptionFault::INVALID, true, "invalid option -- '", "'"},
    {OptionFault::NEEDS_VALUE, true, "option requires an argument -- '", "'"},
    {OptionFault::NEEDS_VALUE, false, "option '", "' requires an argument"},
    {OptionFault::TAKES_NO_VALUE, false, "option '", "' doesn't allow an argument"},
    {OptionFault::UNEXPECTED, false, "unexpected argument '", "'"},
    {OptionFault::NEEDS_COMPANION, false, "option '", "' goes only with "},
};

// One line that says what is wrong, and where to read more.
int reportFault(const OptionChoice& choice) {
    char letter[2] = {choice.faultLetter, 0};
    const char* quoted = choice.faultLetter   ? letter
                         : choice.faultOption ? choice.faultOption->longName
                                              : choice.faultArgument;
    writeStandardError(PROGRAM_NAME);
    writeStandardError(": ");
    for (const FaultLine& line : FAULT_LINES) {
        if (line.fault != choice.fault || line.ofLetter != (choice.faultLetter != 0)) continue;
        writeStandardError(line.before);
        writeArgument(quoted);
        writeStandardError(line.after);
    }
    if (choice.fault == OptionFault::NEEDS_COMPANION) writeStandardError(choice.faultOption->goesWith);
    if (choice.fault == OptionFault::AMBIGUOUS) {
        const char* name = choice.faultArgument + 2;
        size_t nameLength = std::strcspn(name, "=");
        for (const OptionSpec& option : OPTIONS) {
            if (std::strncmp(option.longName + 2, name, nameLength) != 0) continue;
            writeStandardError(" '");
            writeStandardError(option.longName);
            writeStandardError("'");
        }
    }
    writeStandardError("\n");
    writeStandardError(TRY_HELP);
    return 2;
}

// A full disk must not pass for a shown usage (a closed pipe has ended the
// program by its signal already).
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
    if (choice.fault != OptionFault::NONE) return reportFault(choice);
    if (!choice.option) return -1;
    endByClosedPipe();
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
        return runStatsOption(choice.value, choice.layout);
    case OptionAction::PRACTICE:
        return runPracticeOption(choice.value, choice.yes);
    case OptionAction::LAYOUT:
    case OptionAction::YES:
        break;  // never the option itself: each goes with another
    }
    return 0;
}

OptionChoice readOptions(const OptionSpec* table, int tableSize, int argc, char** argv) {
    OptionChoice choice = {nullptr, nullptr, OptionFault::NONE, nullptr, nullptr, 0, nullptr, false};
    const char* unexpected = nullptr;  // the first argument past the one option
    const OptionSpec* layout = nullptr;
    const OptionSpec* yes = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const OptionSpec* option = nullptr;
        const char* value = nullptr;
        if (optionsEnded || argument[0] != '-' || argument[1] == 0) {
            if (!unexpected) unexpected = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (argument[1] == '-') {
            const char* name = argument + 2;
            int nameLength = static_cast<int>(std::strcspn(name, "="));
            int matches = 0;
            option = findLong(table, tableSize, name, nameLength, &matches);
            if (matches == 0) return faultAt(OptionFault::UNRECOGNIZED, argument);
            if (matches > 1) return faultAt(OptionFault::AMBIGUOUS, argument);
            const char* joined = name[nameLength] == '=' ? name + nameLength + 1 : nullptr;
            if (!option->valueName && joined) return faultOf(OptionFault::TAKES_NO_VALUE, option, 0);
            if (option->valueName) {
                if (!joined && i + 1 >= argc) return faultOf(OptionFault::NEEDS_VALUE, option, 0);
                value = joined ? joined : argv[++i];
            }
        } else {
            // Short options together; one that takes a value takes the rest.
            for (const char* letter = argument + 1; *letter; ++letter) {
                option = findShort(table, tableSize, *letter);
                if (!option) return faultOf(OptionFault::INVALID, nullptr, *letter);
                if (option->valueName) {
                    if (!letter[1] && i + 1 >= argc) return faultOf(OptionFault::NEEDS_VALUE, option, *letter);
                    value = letter[1] ? letter + 1 : argv[++i];
                    break;
                }
                if (letter[1] && !unexpected) unexpected = argument;
            }
        }
        if (option->goesWith) {
            // Besides the one option, as its companion; a second is unexpected.
            const OptionSpec*& companion = option->action == OptionAction::LAYOUT ? layout : yes;
            if (companion) {
                if (!unexpected) unexpected = argument;
            } else {
                companion = option;
                if (option->action == OptionAction::LAYOUT) choice.layout = value;
                choice.yes = choice.yes || option->action == OptionAction::YES;
            }
        } else if (choice.option) {
            if (!unexpected) unexpected = argument;
        } else {
            choice.option = option;
            choice.value = value;
        }
    }
    if (unexpected) return faultAt(OptionFault::UNEXPECTED, unexpected);
    for (const OptionSpec* companion : {layout, yes}) {
        if (companion && (!choice.option || std::strcmp(choice.option->longName, companion->goesWith) != 0)) {
            return faultOf(OptionFault::NEEDS_COMPANION, companion, 0);
        }
    }
    return choice;
}
