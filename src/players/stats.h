// keyhaunt --stats NAME: a player's progress from the history of games (the
// last games, a trend of hits a minute) and a picture of the keyboard with
// each key coloured, or shaded, by the player's mean time to find it.
#pragma once

constexpr int STATS_TEXT_SIZE = 32768;

struct Layout;

// How the text is to be shown: the character set, the colours of standard
// output (0, 8 or 256; 0 gives marks instead) and the keyboard layout (US
// QWERTY when none).
struct StatsStyle {
    bool utf8;
    int colours;
    const Layout* layout = nullptr;
};

enum StatsOutcome {
    STATS_SHOWN,       // text holds the progress
    STATS_NO_HISTORY,  // the history could not be opened
    STATS_NO_GAMES,    // it holds no game of that name
};

// The text of the stats, in a fixed buffer.
struct StatsText {
    char text[STATS_TEXT_SIZE];
    int length;
};

// The progress of the player of that name (NUL-terminated, compared byte for
// byte) in the history of the current directory. Called by showStats and the
// tests.
StatsOutcome formatStats(const char* name, StatsStyle style, StatsText& out);
// The work of --stats NAME: the progress on standard output in the style it
// takes, on the keyboard layout named (--layout), else the one KEYHAUNT_LAYOUT
// names, else the system's, else US QWERTY; or a message on standard error.
// Returns the exit status: 0, 1 when there is no history or no game of that
// name, 2 when the layout's name is unknown. Called through the options.
int showStats(const char* name, const char* layoutName);
