// Reading the command line against a table of options, one of which takes a
// value, as options still to come will.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

constexpr OptionSpec TABLE[] = {
    {"--help", nullptr, nullptr, OptionAction::HELP, "show this help and exit"},
    {"--version", "-V", nullptr, OptionAction::VERSION, "show the version and exit"},
    {"--named", "-n", "NAME", OptionAction::HELP, "an option with a value"},
};
constexpr int TABLE_SIZE = sizeof TABLE / sizeof TABLE[0];

std::string orNone(const char* text) { return text ? text : "(none)"; }

}  // namespace

TEST(Options, ReadsOneOptionAndItsValueOrNamesTheFault) {
    struct Case {
        std::vector<std::string> args;
        const char* option;  // its long name, nullptr for none
        const char* value;
        const char* fault;
        const char* faultArgument;
    } cases[] = {
        {{}, nullptr, nullptr, nullptr, nullptr},
        {{"--help"}, "--help", nullptr, nullptr, nullptr},
        {{"-V"}, "--version", nullptr, nullptr, nullptr},
        {{"--named", "Ann"}, "--named", "Ann", nullptr, nullptr},
        {{"-n", "Ann Lee"}, "--named", "Ann Lee", nullptr, nullptr},
        // A value is taken as it stands, even when it looks like an option.
        {{"--named", "--help"}, "--named", "--help", nullptr, nullptr},
        {{"--named", ""}, "--named", "", nullptr, nullptr},
        {{"--named"}, nullptr, nullptr, "option needs a value", "--named"},
        {{"--named", "Ann", "Bob"}, nullptr, nullptr, "unexpected argument", "Bob"},
        {{"--help", "--version"}, nullptr, nullptr, "unexpected argument", "--version"},
        {{"--HELP"}, nullptr, nullptr, "unrecognized option", "--HELP"},
        {{"--help", "-x"}, nullptr, nullptr, "unexpected argument", "-x"},
        {{"-x", "--help"}, nullptr, nullptr, "unrecognized option", "-x"},
        {{"help"}, nullptr, nullptr, "unexpected argument", "help"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"keyhaunt"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::string line;
        for (const std::string& word : words) line += " '" + word + "'";

        OptionChoice choice = readOptions(TABLE, TABLE_SIZE, static_cast<int>(words.size()), argv.data());
        EXPECT_EQ(orNone(choice.option ? choice.option->longName : nullptr), orNone(c.option)) << line;
        EXPECT_EQ(orNone(choice.value), orNone(c.value)) << line;
        EXPECT_EQ(orNone(choice.fault), orNone(c.fault)) << line;
        EXPECT_EQ(orNone(choice.faultArgument), orNone(c.faultArgument)) << line;
    }
}
