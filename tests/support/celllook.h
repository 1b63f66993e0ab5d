// How a cell of a libvterm screen looks, as both screen models of the tests
// (the scripted terminal's and the pseudo-terminal's) report it.
#pragma once

#include <vterm.h>

struct CellLook {
    bool bold, underline, blink, reverse;
    int foreground;  // an indexed colour, -1 for the default
    int background;  // the same
};

inline CellLook lookOfCell(const VTermScreenCell& cell) {
    CellLook look;
    look.bold = cell.attrs.bold;
    look.underline = cell.attrs.underline != 0;
    look.blink = cell.attrs.blink;
    look.reverse = cell.attrs.reverse;
    look.foreground =
        VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? cell.fg.indexed.idx : -1;
    look.background =
        VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? cell.bg.indexed.idx : -1;
    return look;
}
