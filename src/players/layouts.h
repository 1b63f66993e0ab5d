// The keyboard layouts that the map of --stats is drawn in, and the choice
// of one: by name (--layout NAME, KEYHAUNT_LAYOUT) or from the system's
// keyboard setting, else US QWERTY.
#pragma once

constexpr int LAYOUT_ROWS = 4;  // the digits' row to the row below the home keys
constexpr const char* SYSTEM_KEYBOARD_FILE = "/etc/default/keyboard";
constexpr int LAYOUT_NAMES_SIZE = 128;

// A row of keys: each key's character without and with Shift, one UTF-8
// character a key ("é" counts one, a blank is a key with nothing there),
// and how far the row is set in, in columns of the map.
struct KeyRow {
    const char* plain;
    const char* shifted;
    int indent;
};

struct Layout {
    const char* name;   // as --layout takes it: "colemak-dh"
    const char* title;  // as the map names it: "Colemak-DH"
    KeyRow rows[LAYOUT_ROWS];
};

extern const Layout LAYOUTS[];  // US QWERTY first
extern const int LAYOUT_COUNT;

// The layout of that name, told apart from others regardless of case, or
// nullptr when there is none. Called by the stats.
const Layout* layoutNamed(const char* name);
// The names, "us, dvorak, ..." with its NUL, for the message of an unknown
// one. Called by the stats.
void layoutNames(char* text, int capacity);
// The layout that the system's keyboard setting (text, in the shell form of
// /etc/default/keyboard: XKBLAYOUT="de" XKBVARIANT="nodeadkeys") names, or
// nullptr when it names none of these; of several comma-separated layouts
// the first. Called by systemLayout and the tests.
const Layout* layoutOfKeyboardSetting(const char* text, int length);
// The layout of the keyboard setting in the file at path, or nullptr when
// it cannot be read or names none of these. Called by the stats.
const Layout* systemLayout(const char* path);
// The length in bytes of the key at text (one UTF-8 character), and its
// character code when it is one the game knows (ASCII), else 0. Called by
// the stats.
int keyAt(const char* text, unsigned char* code);
