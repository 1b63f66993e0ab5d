// The layouts' keys as they stand on a US (ANSI) or European (ISO)
// keyboard, and the reading of the system's keyboard setting.
#include "players/layouts.h"

#include <cstdio>
#include <cstring>

#include "frame/files.h"

namespace {

// ANSI rows: the top row of letters ends in the backslash key, the row below
// the home keys starts at Z. ISO rows: a key beside Enter ends the home row,
// and one left of Z starts the row below it.
constexpr int ANSI_INDENTS[LAYOUT_ROWS] = {0, 6, 7, 9};
constexpr int ISO_INDENTS[LAYOUT_ROWS] = {0, 6, 7, 5};

constexpr KeyRow US_DIGITS = {"`1234567890-=", "~!@#$%^&*()_+", ANSI_INDENTS[0]};

// The system's names of a layout and its variant for one of ours.
struct SystemName {
    const char* layout;
    const char* variant;
    const char* ours;
};
constexpr SystemName SYSTEM_NAMES[] = {
    {"us", "", "us"},
    {"us", "intl", "us"},
    {"us", "alt-intl", "us"},
    {"us", "euro", "us"},
    {"us", "dvorak", "dvorak"},
    {"us", "dvorak-intl", "dvorak"},
    {"us", "dvorak-alt-intl", "dvorak"},
    {"us", "colemak", "colemak"},
    {"us", "colemak_dh", "colemak-dh"},
    {"us", "workman", "workman"},
    {"us", "workman-intl", "workman"},
    {"fr", "", "azerty"},
    {"fr", "latin9", "azerty"},
    {"fr", "nodeadkeys", "azerty"},
    {"fr", "oss", "azerty"},
    {"fr", "oss_latin9", "azerty"},
    {"fr", "oss_nodeadkeys", "azerty"},
    {"de", "", "qwertz"},
    {"de", "nodeadkeys", "qwertz"},
    {"de", "deadacute", "qwertz"},
    {"de", "deadgraveacute", "qwertz"},
};

constexpr int SETTING_SIZE = 4096;  // the whole setting file, or its start
constexpr int VALUE_SIZE = 64;

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const char* one, const char* two) {
    for (; *one != 0 && *two != 0; one++, two++) {
        if (lowerCase(*one) != lowerCase(*two)) return false;
    }
    return *one == *two;
}

// The value of "NAME=value" (quoted or not) on a line of the setting, up to
// its first comma; false when no line sets it.
bool settingValue(const char* text, int length, const char* name, char* value) {
    int nameLength = static_cast<int>(std::strlen(name));
    for (int line = 0; line < length;) {
        int end = line;
        while (end < length && text[end] != '\n') end++;
        int at = line;
        while (at < end && (text[at] == ' ' || text[at] == '\t')) at++;
        if (end - at > nameLength && std::strncmp(text + at, name, nameLength) == 0 && text[at + nameLength] == '=') {
            at += nameLength + 1;
            int count = 0;
            for (; at < end && count < VALUE_SIZE - 1; at++) {
                char c = text[at];
                if (c == '"' || c == '\'') continue;
                if (c == ',' || c == ' ' || c == '\t' || c == '#') break;
                value[count++] = c;
            }
            value[count] = 0;
            return true;
        }
        line = end + 1;
    }
    return false;
}

}  // namespace

const Layout LAYOUTS[] = {
    {"us",
     "US QWERTY",
     {US_DIGITS,
      {"qwertyuiop[]\\", "QWERTYUIOP{}|", ANSI_INDENTS[1]},
      {"asdfghjkl;'", "ASDFGHJKL:\"", ANSI_INDENTS[2]},
      {"zxcvbnm,./", "ZXCVBNM<>?", ANSI_INDENTS[3]}}},
    {"dvorak",
     "Dvorak",
     {{"`1234567890[]", "~!@#$%^&*(){}", ANSI_INDENTS[0]},
      {"',.pyfgcrl/=\\", "\"<>PYFGCRL?+|", ANSI_INDENTS[1]},
      {"aoeuidhtns-", "AOEUIDHTNS_", ANSI_INDENTS[2]},
      {";qjkxbmwvz", ":QJKXBMWVZ", ANSI_INDENTS[3]}}},
    {"colemak",
     "Colemak",
     {US_DIGITS,
      {"qwfpgjluy;[]\\", "QWFPGJLUY:{}|", ANSI_INDENTS[1]},
      {"arstdhneio'", "ARSTDHNEIO\"", ANSI_INDENTS[2]},
      {"zxcvbkm,./", "ZXCVBKM<>?", ANSI_INDENTS[3]}}},
    {"colemak-dh",
     "Colemak-DH",
     {US_DIGITS,
      {"qwfpbjluy;[]\\", "QWFPBJLUY:{}|", ANSI_INDENTS[1]},
      {"arstgmneio'", "ARSTGMNEIO\"", ANSI_INDENTS[2]},
      {"xcdvzkh,./", "XCDVZKH<>?", ANSI_INDENTS[3]}}},
    {"workman",
     "Workman",
     {US_DIGITS,
      {"qdrwbjfup;[]\\", "QDRWBJFUP:{}|", ANSI_INDENTS[1]},
      {"ashtgyneoi'", "ASHTGYNEOI\"", ANSI_INDENTS[2]},
      {"zxmcvkl,./", "ZXMCVKL<>?", ANSI_INDENTS[3]}}},
    {"azerty",
     "AZERTY (French)",
     {{"\u00b2&\u00e9\"'(-\u00e8_\u00e7\u00e0)=", " 1234567890\u00b0+", ISO_INDENTS[0]},
      {"azertyuiop^$", "AZERTYUIOP\u00a8\u00a3", ISO_INDENTS[1]},
      {"qsdfghjklm\u00f9*", "QSDFGHJKLM%\u00b5", ISO_INDENTS[2]},
      {"<wxcvbn,;:!", ">WXCVBN?./\u00a7", ISO_INDENTS[3]}}},
    {"qwertz",
     "QWERTZ (German)",
     {{"^1234567890\u00df\u00b4", "\u00b0!\"\u00a7$%&/()=?`", ISO_INDENTS[0]},
      {"qwertzuiop\u00fc+", "QWERTZUIOP\u00dc*", ISO_INDENTS[1]},
      {"asdfghjkl\u00f6\u00e4#", "ASDFGHJKL\u00d6\u00c4'", ISO_INDENTS[2]},
      {"<yxcvbnm,.-", ">YXCVBNM;:_", ISO_INDENTS[3]}}},
};
const int LAYOUT_COUNT = sizeof LAYOUTS / sizeof LAYOUTS[0];

const Layout* layoutNamed(const char* name) {
    for (const Layout& layout : LAYOUTS) {
        if (sameName(layout.name, name)) return &layout;
    }
    return nullptr;
}

void layoutNames(char* text, int capacity) {
    int length = 0;
    text[0] = 0;
    for (int i = 0; i < LAYOUT_COUNT && length < capacity; i++) {
        int n = std::snprintf(text + length, static_cast<size_t>(capacity - length), "%s%s", i == 0 ? "" : ", ",
                              LAYOUTS[i].name);
        if (n > 0) length += n;
    }
}

const Layout* layoutOfKeyboardSetting(const char* text, int length) {
    char layout[VALUE_SIZE], variant[VALUE_SIZE];
    if (!settingValue(text, length, "XKBLAYOUT", layout)) return nullptr;
    if (!settingValue(text, length, "XKBVARIANT", variant)) variant[0] = 0;
    for (const SystemName& system : SYSTEM_NAMES) {
        if (std::strcmp(system.layout, layout) == 0 && std::strcmp(system.variant, variant) == 0) {
            return layoutNamed(system.ours);
        }
    }
    return nullptr;
}

const Layout* systemLayout(const char* path) {
    int fd = fileOpen(path, FILE_READ_ONLY);
    if (fd < 0) return nullptr;
    static char text[SETTING_SIZE];
    int length = fileRead(fd, reinterpret_cast<unsigned char*>(text), SETTING_SIZE);
    fileClose(fd);
    return length > 0 ? layoutOfKeyboardSetting(text, length) : nullptr;
}

int keyAt(const char* text, unsigned char* code) {
    unsigned char lead = static_cast<unsigned char>(text[0]);
    *code = lead < 0x80 ? lead : 0;
    int length = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    for (int i = 1; i < length; i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return i;
    }
    return length;
}
