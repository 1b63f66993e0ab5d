// The keyboard layouts of --stats: the keys of each, their names, and the
// reading of the system's keyboard setting from a real file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "players/layouts.h"
#include "testfiles.h"

namespace {

// The keys of a row's half, each as its UTF-8 text.
std::vector<std::string> keysOf(const char* half) {
    std::vector<std::string> keys;
    for (const char* key = half; *key != 0;) {
        unsigned char code = 0;
        int length = keyAt(key, &code);
        keys.emplace_back(key, static_cast<size_t>(length));
        key += length;
    }
    return keys;
}

std::string nameOf(const Layout* layout) { return layout != nullptr ? layout->name : "(none)"; }

}  // namespace

// Every row has as many keys with Shift as without, no character the game
// asks for is on two keys, and the characters that are on none are those the
// layout types with AltGr.
TEST(Layouts, EachHoldsThePrintableCharactersOnce) {
    struct {
        const char* name;
        std::string offTheKeys;
        std::vector<size_t> rowLengths;
    } const cases[] = {
        {"us", "", {13, 13, 11, 10}},
        {"dvorak", "", {13, 13, 11, 10}},
        {"colemak", "", {13, 13, 11, 10}},
        {"colemak-dh", "", {13, 13, 11, 10}},
        {"workman", "", {13, 13, 11, 10}},
        {"azerty", "#@[\\]`{|}~", {13, 12, 12, 11}},
        {"qwertz", "@[\\]{|}~", {13, 12, 12, 11}},
    };
    ASSERT_EQ(LAYOUT_COUNT, static_cast<int>(std::size(cases)));
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Layout* layout = layoutNamed(row.name);
        ASSERT_NE(layout, nullptr);
        std::set<int> seen;
        for (int r = 0; r < LAYOUT_ROWS; r++) {
            std::vector<std::string> plain = keysOf(layout->rows[r].plain), shifted = keysOf(layout->rows[r].shifted);
            EXPECT_EQ(plain.size(), row.rowLengths[r]) << "row " << r;
            EXPECT_EQ(shifted.size(), plain.size()) << "row " << r;
            for (const std::vector<std::string>& half : {plain, shifted}) {
                for (const std::string& key : half) {
                    unsigned char code = 0;
                    keyAt(key.c_str(), &code);
                    if (code == 0 || code == ' ') continue;
                    EXPECT_TRUE(seen.insert(code).second) << "twice: " << key;
                }
            }
        }
        std::string missing;
        for (int code = '!'; code <= '~'; code++) {
            if (seen.count(code) == 0) missing += static_cast<char>(code);
        }
        EXPECT_EQ(missing, row.offTheKeys);
    }
    EXPECT_STREQ(LAYOUTS[0].name, "us") << "the layout when none is chosen";
}

TEST(Layouts, NamesAreKnownInAnyCase) {
    EXPECT_EQ(nameOf(layoutNamed("Dvorak")), "dvorak");
    EXPECT_EQ(nameOf(layoutNamed("COLEMAK-DH")), "colemak-dh");
    EXPECT_EQ(nameOf(layoutNamed("colemak_dh")), "(none)");
    EXPECT_EQ(nameOf(layoutNamed("dvorak ")), "(none)");
    EXPECT_EQ(nameOf(layoutNamed("")), "(none)");
    char names[LAYOUT_NAMES_SIZE];
    layoutNames(names, LAYOUT_NAMES_SIZE);
    EXPECT_STREQ(names, "us, dvorak, colemak, colemak-dh, workman, azerty, qwertz");
}

TEST(Layouts, TheSystemSettingNamesOneOrNone) {
    struct {
        const char* setting;
        const char* expected;
    } const cases[] = {
        {"XKBMODEL=\"pc105\"\nXKBLAYOUT=\"us\"\nXKBVARIANT=\"\"\nXKBOPTIONS=\"\"\n", "us"},
        {"XKBLAYOUT=\"us\"\nXKBVARIANT=\"dvorak\"\n", "dvorak"},
        {"XKBVARIANT=colemak_dh\nXKBLAYOUT=us\n", "colemak-dh"},
        {"XKBLAYOUT='us'\nXKBVARIANT='workman'\n", "workman"},
        {"# a comment\n  XKBLAYOUT=\"fr\"  # French\n", "azerty"},
        {"XKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\n", "qwertz"},
        {"XKBLAYOUT=\"de,us\"\nXKBVARIANT=\",dvorak\"\n", "qwertz"},  // the first of several
        {"XKBLAYOUT=\"us,de\"\nXKBVARIANT=\"colemak,\"\n", "colemak"},
        {"XKBLAYOUT=\"fr\"\nXKBVARIANT=\"bepo\"\n", "(none)"},  // not AZERTY at all
        {"XKBLAYOUT=\"de\"\nXKBVARIANT=\"neo\"\n", "(none)"},
        {"XKBLAYOUT=\"gb\"\n", "(none)"},
        {"XKBLAYOUT=\"US\"\n", "(none)"},
        {"#XKBLAYOUT=\"fr\"\n", "(none)"},
        {"XKBLAYOUTS=\"fr\"\n", "(none)"},
        {"XKBMODEL=\"pc105\"\n", "(none)"},
        {"", "(none)"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(nameOf(layoutOfKeyboardSetting(row.setting, static_cast<int>(std::strlen(row.setting)))),
                  row.expected)
            << row.setting;
    }
}

// From a file, as it stands in /etc/default/keyboard, or none at all.
TEST(Layouts, TheSystemSettingIsReadFromItsFile) {
    TempDir dir;
    writeFileBytes("keyboard", "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\nXKBVARIANT=\"oss\"\n");
    EXPECT_EQ(nameOf(systemLayout("keyboard")), "azerty");
    EXPECT_EQ(nameOf(systemLayout("missing")), "(none)");
    writeFileBytes("empty", "");
    EXPECT_EQ(nameOf(systemLayout("empty")), "(none)");
    EXPECT_EQ(nameOf(systemLayout(".")), "(none)") << "a directory";
    // A setting past the first 4 KB is not read, and nothing breaks.
    writeFileBytes("long", std::string(8192, '#') + "\nXKBLAYOUT=\"de\"\n");
    EXPECT_EQ(nameOf(systemLayout("long")), "(none)");
}
