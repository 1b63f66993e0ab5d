// Reading the command line against a table of options as getopt_long reads
// it: two long names that begin alike, short options, and one that takes a
// value, long and short, as options still to come may; and --layout and
// --yes, which go with --stats and --practice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

// A null second field means no short form, and a null third field means the option takes no value.
// The sixth field, given only for --layout and --yes, names the option each must accompany. Three
// rows share OptionAction::HELP, so the action cannot tell which row was matched. The names are
// part of the test: --version and --verbose make "--ver" ambiguous, while a new name beginning
// with --h, --na, --lay, --ye or --pr would make shortened names used by the cases ambiguous too.
constexpr OptionSpec TABLE[] = {
    {"--help", "-h", nullptr, OptionAction::HELP, "show this help and exit"},
    {"--version", "-V", nullptr, OptionAction::VERSION, "show the version and exit"},
    {"--verbose", nullptr, nullptr, OptionAction::HELP, "a name that begins as --version does"},
    {"--named", "-n", "NAME", OptionAction::HELP, "an option with a value"},
    {"--stats", nullptr, "NAME", OptionAction::STATS, "the option a layout goes with"},
    {"--layout", nullptr, "NAME", OptionAction::LAYOUT, "a layout", "--stats"},
    {"--practice", nullptr, "NAME", OptionAction::PRACTICE, "the option --yes goes with"},
    {"--yes", nullptr, nullptr, OptionAction::YES, "a yes", "--practice"},
};
// Derived from the array, so a row added to TABLE reaches readOptions without a second edit.
constexpr int TABLE_SIZE = sizeof TABLE / sizeof TABLE[0];

// Lets texts that may be null be compared by content, since building a std::string from nullptr is
// undefined. A null and an empty text stay different: "--named=" must give "", which would not
// match "(none)".
std::string orNone(const char* text) { return text ? text : "(none)"; }

}  // namespace

// Each row is one command line, and all its expected fields are checked, whatever the outcome. A
// row with a fault therefore also demands that no option, value, layout or yes comes back, even
// when some were read before the fault: "--stats Ann --layout us extra" expects only UNEXPECTED
// and "extra".
TEST(Options, ReadsOneOptionAndItsValueOrNamesTheFault) {
    constexpr OptionFault NONE = OptionFault::NONE;
    struct Case {
        // The words after the program name, which the loop below puts in front.
        std::vector<std::string> args;
        // The full name is expected however the option was typed, so "-h" and "--he" both expect
        // "--help". A companion never stands here: with "--layout us --stats Ann" the option is
        // --stats.
        const char* option;  // its long name, nullptr for none
        // Null when no value was given, "" when an empty one was. A joined value starts after the
        // first equals sign, so "--na=a=b" gives "a=b".
        const char* value;
        OptionFault fault;
        // Set for AMBIGUOUS, UNRECOGNIZED and UNEXPECTED, with the word as typed, including a
        // joined value as in "--v=1". Each row with a fault fills just one of this field,
        // faultOption and faultLetter.
        const char* faultArgument;
        // Set where the option itself was recognised but used wrongly. It holds the full name even
        // for a shortened one: "--nam" without a value expects "--named".
        const char* faultOption;  // its long name
        // Set when the fault lies with a short option, otherwise 0. In "-hx" the h is accepted and
        // the x is reported; a lone "-n" reports 'n' here and leaves faultOption null.
        char faultLetter;
        // The defaults here and in yes let rows without a companion stop after faultLetter.
        // Initialisation goes by position, so a row that sets yes must first write out a null
        // layout.
        const char* layout = nullptr;
        bool yes = false;
    } cases[] = {
        {{}, nullptr, nullptr, NONE, nullptr, nullptr, 0},
        {{"--help"}, "--help", nullptr, NONE, nullptr, nullptr, 0},
        {{"-h"}, "--help", nullptr, NONE, nullptr, nullptr, 0},
        {{"-V"}, "--version", nullptr, NONE, nullptr, nullptr, 0},
        // A long name shortened while it stays its own; the whole name wins.
        {{"--he"}, "--help", nullptr, NONE, nullptr, nullptr, 0},
        {{"--h"}, "--help", nullptr, NONE, nullptr, nullptr, 0},
        {{"--vers"}, "--version", nullptr, NONE, nullptr, nullptr, 0},
        {{"--verb"}, "--verbose", nullptr, NONE, nullptr, nullptr, 0},
        {{"--ver"}, nullptr, nullptr, OptionFault::AMBIGUOUS, "--ver", nullptr, 0},
        {{"--v=1"}, nullptr, nullptr, OptionFault::AMBIGUOUS, "--v=1", nullptr, 0},
        {{"--version"}, "--version", nullptr, NONE, nullptr, nullptr, 0},
        // A value joined or next, taken as it stands even when it looks like
        // an option or is empty.
        {{"--named", "Ann"}, "--named", "Ann", NONE, nullptr, nullptr, 0},
        {{"--named=Ann Lee"}, "--named", "Ann Lee", NONE, nullptr, nullptr, 0},
        {{"--na=a=b"}, "--named", "a=b", NONE, nullptr, nullptr, 0},
        {{"--named="}, "--named", "", NONE, nullptr, nullptr, 0},
        {{"--named", ""}, "--named", "", NONE, nullptr, nullptr, 0},
        {{"--named", "--help"}, "--named", "--help", NONE, nullptr, nullptr, 0},
        {{"--named", "--"}, "--named", "--", NONE, nullptr, nullptr, 0},
        {{"-n", "Ann"}, "--named", "Ann", NONE, nullptr, nullptr, 0},
        {{"-nAnn"}, "--named", "Ann", NONE, nullptr, nullptr, 0},
        {{"-n", "-h"}, "--named", "-h", NONE, nullptr, nullptr, 0},
        {{"--named"}, nullptr, nullptr, OptionFault::NEEDS_VALUE, nullptr, "--named", 0},
        {{"--nam"}, nullptr, nullptr, OptionFault::NEEDS_VALUE, nullptr, "--named", 0},
        {{"-n"}, nullptr, nullptr, OptionFault::NEEDS_VALUE, nullptr, nullptr, 'n'},
        {{"--help=all"}, nullptr, nullptr, OptionFault::TAKES_NO_VALUE, nullptr, "--help", 0},
        {{"--he="}, nullptr, nullptr, OptionFault::TAKES_NO_VALUE, nullptr, "--help", 0},
        {{"--HELP"}, nullptr, nullptr, OptionFault::UNRECOGNIZED, "--HELP", nullptr, 0},
        {{"--helps"}, nullptr, nullptr, OptionFault::UNRECOGNIZED, "--helps", nullptr, 0},
        {{"--=x"}, nullptr, nullptr, OptionFault::UNRECOGNIZED, "--=x", nullptr, 0},
        {{"---help"}, nullptr, nullptr, OptionFault::UNRECOGNIZED, "---help", nullptr, 0},
        {{"-x"}, nullptr, nullptr, OptionFault::INVALID, nullptr, nullptr, 'x'},
        {{"-hx"}, nullptr, nullptr, OptionFault::INVALID, nullptr, nullptr, 'x'},
        {{"-H"}, nullptr, nullptr, OptionFault::INVALID, nullptr, nullptr, 'H'},
        // "--" ends the options; "-" and "" are arguments like any other.
        {{"--"}, nullptr, nullptr, NONE, nullptr, nullptr, 0},
        {{"--help", "--"}, "--help", nullptr, NONE, nullptr, nullptr, 0},
        {{"--", "--help"}, nullptr, nullptr, OptionFault::UNEXPECTED, "--help", nullptr, 0},
        {{"--", "--"}, nullptr, nullptr, OptionFault::UNEXPECTED, "--", nullptr, 0},
        {{"-"}, nullptr, nullptr, OptionFault::UNEXPECTED, "-", nullptr, 0},
        {{""}, nullptr, nullptr, OptionFault::UNEXPECTED, "", nullptr, 0},
        {{"help"}, nullptr, nullptr, OptionFault::UNEXPECTED, "help", nullptr, 0},
        // One option at a time, and nothing else.
        {{"--help", "--version"}, nullptr, nullptr, OptionFault::UNEXPECTED, "--version", nullptr, 0},
        {{"-hV"}, nullptr, nullptr, OptionFault::UNEXPECTED, "-hV", nullptr, 0},
        {{"--named", "Ann", "Bob"}, nullptr, nullptr, OptionFault::UNEXPECTED, "Bob", nullptr, 0},
        {{"Bob", "--help"}, nullptr, nullptr, OptionFault::UNEXPECTED, "Bob", nullptr, 0},
        // The options' faults come before an unexpected argument, wherever
        // it stands, as getopt_long reads every option first.
        {{"Bob", "--bad"}, nullptr, nullptr, OptionFault::UNRECOGNIZED, "--bad", nullptr, 0},
        {{"--help", "-x"}, nullptr, nullptr, OptionFault::INVALID, nullptr, nullptr, 'x'},
        {{"--help", "extra", "--named"}, nullptr, nullptr, OptionFault::NEEDS_VALUE, nullptr, "--named", 0},
        // A layout goes with --stats only, before or after it, once.
        {{"--stats", "Ann", "--layout", "dvorak"}, "--stats", "Ann", NONE, nullptr, nullptr, 0, "dvorak"},
        {{"--layout", "us", "--stats", "Ann"}, "--stats", "Ann", NONE, nullptr, nullptr, 0, "us"},
        {{"--layout=colemak", "--stats=Ann"}, "--stats", "Ann", NONE, nullptr, nullptr, 0, "colemak"},
        {{"--lay", "us", "--stats", "Ann"}, "--stats", "Ann", NONE, nullptr, nullptr, 0, "us"},
        {{"--stats", "--layout", "--layout", "us"}, "--stats", "--layout", NONE, nullptr, nullptr, 0, "us"},
        {{"--layout", "us"}, nullptr, nullptr, OptionFault::NEEDS_COMPANION, nullptr, "--layout", 0},
        {{"--named", "Ann", "--layout", "us"}, nullptr, nullptr, OptionFault::NEEDS_COMPANION, nullptr, "--layout", 0},
        {{"--stats", "Ann", "--layout"}, nullptr, nullptr, OptionFault::NEEDS_VALUE, nullptr, "--layout", 0},
        {{"--layout", "us", "--layout", "us", "--stats", "Ann"},
         nullptr,
         nullptr,
         OptionFault::UNEXPECTED,
         "--layout",
         nullptr,
         0},
        {{"--stats", "Ann", "--layout", "us", "extra"}, nullptr, nullptr, OptionFault::UNEXPECTED, "extra", nullptr, 0},
        {{"--stats", "Ann", "-x"}, nullptr, nullptr, OptionFault::INVALID, nullptr, nullptr, 'x'},
        // --yes goes with --practice only, before or after it, once; each
        // companion with its own option.
        {{"--practice", "Ann", "--yes"}, "--practice", "Ann", NONE, nullptr, nullptr, 0, nullptr, true},
        {{"--yes", "--practice=Ann"}, "--practice", "Ann", NONE, nullptr, nullptr, 0, nullptr, true},
        {{"--ye", "--pr", "Ann"}, "--practice", "Ann", NONE, nullptr, nullptr, 0, nullptr, true},
        {{"--practice", "Ann"}, "--practice", "Ann", NONE, nullptr, nullptr, 0, nullptr, false},
        {{"--practice", "--yes"}, "--practice", "--yes", NONE, nullptr, nullptr, 0, nullptr, false},
        {{"--yes"}, nullptr, nullptr, OptionFault::NEEDS_COMPANION, nullptr, "--yes", 0},
        {{"--yes=1", "--practice", "Ann"}, nullptr, nullptr, OptionFault::TAKES_NO_VALUE, nullptr, "--yes", 0},
        {{"--stats", "Ann", "--yes"}, nullptr, nullptr, OptionFault::NEEDS_COMPANION, nullptr, "--yes", 0},
        {{"--practice", "Ann", "--layout", "us"},
         nullptr,
         nullptr,
         OptionFault::NEEDS_COMPANION,
         nullptr,
         "--layout",
         0},
        {{"--stats", "Ann", "--layout", "us", "--yes"},
         nullptr,
         nullptr,
         OptionFault::NEEDS_COMPANION,
         nullptr,
         "--yes",
         0},
        {{"--practice", "Ann", "--yes", "--yes"}, nullptr, nullptr, OptionFault::UNEXPECTED, "--yes", nullptr, 0},
        {{"--practice", "Ann", "--stats", "Bob", "--yes"},
         nullptr,
         nullptr,
         OptionFault::UNEXPECTED,
         "--stats",
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        // Stands for argv[0], which must be skipped: the row with no arguments expects no fault,
        // whereas a plain word such as "help" is UNEXPECTED.
        std::vector<std::string> words = {"keyhaunt"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings' own buffers, so words must be complete before this
        // loop and stay unchanged while argv is in use. The reference matters as well: a copy
        // would leave pointers to strings already destroyed.
        for (std::string& word : words) argv.push_back(word.data());
        // Ends the array with a null pointer, as the argv given to main ends.
        argv.push_back(nullptr);
        // Goes with every failure message to tell which row failed. The quotes keep empty words
        // and words with spaces visible: "--named" with an empty value shows as 'keyhaunt'
        // '--named' ''.
        std::string line;
        for (const std::string& word : words) line += " '" + word + "'";

        // The count comes from words, because argv also holds the closing null: for "--named Ann"
        // it is 3, while argv has 4 entries. Both vectors outlive the checks below, so any result
        // pointing into them is still valid there.
        OptionChoice choice = readOptions(TABLE, TABLE_SIZE, static_cast<int>(words.size()), argv.data());
        // The option is null when none was chosen, so it is tested before its name is read. EXPECT
        // rather than ASSERT lets the remaining fields and rows run after a mismatch.
        EXPECT_EQ(orNone(choice.option ? choice.option->longName : nullptr), orNone(c.option)) << line;
        EXPECT_EQ(orNone(choice.value), orNone(c.value)) << line;
        // As integers, differing faults are printed as plain numbers in the failure message.
        EXPECT_EQ(static_cast<int>(choice.fault), static_cast<int>(c.fault)) << line;
        EXPECT_EQ(orNone(choice.faultArgument), orNone(c.faultArgument)) << line;
        EXPECT_EQ(orNone(choice.faultOption ? choice.faultOption->longName : nullptr), orNone(c.faultOption)) << line;
        EXPECT_EQ(choice.faultLetter, c.faultLetter) << line;
        EXPECT_EQ(orNone(choice.layout), orNone(c.layout)) << line;
        // Also checks that "--yes" taken as a value does not count as the option: "--practice
        // --yes" expects the value "--yes" and false here.
        EXPECT_EQ(choice.yes, c.yes) << line;
    }
}
