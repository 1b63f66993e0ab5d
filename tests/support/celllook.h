// How a cell of a libvterm screen looks, as both screen models of the tests
// (the scripted terminal's and the pseudo-terminal's) report it.
#pragma once

#include <vterm.h>

#include <string>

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

// Every cell of a libvterm screen as it holds it, its first code point as
// it stands (0 where erased, unlike a written space) with its look, then the
// cursor: two screens that show the same give the same text.
inline std::string cellsOf(VTerm* vt) {
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    VTermScreen* screen = vterm_obtain_screen(vt);
    std::string text;
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < cols; col++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            CellLook look = lookOfCell(cell);
            text += std::to_string(cell.chars[0]);
            if (look.bold) text += 'b';
            if (look.underline) text += 'u';
            if (look.blink) text += 'k';
            if (look.reverse) text += 'r';
            if (look.foreground >= 0) text += 'f' + std::to_string(look.foreground);
            if (look.background >= 0) text += 'g' + std::to_string(look.background);
            text += ' ';
        }
        text += '\n';
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    return text + "cursor " + std::to_string(cursor.row) + ", " + std::to_string(cursor.col) + "\n";
}
