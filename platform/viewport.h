// How the 80x25 screen fits the terminal it is drawn on: whole when the
// terminal holds 80 columns and 25 rows; else a window of the screen around
// the cursor, as many rows and columns as fit, above one row that says the
// screen needs 80x25.
#pragma once

#include <string>

#include "platform/terminal_size.h"

namespace platform {

struct Viewport {
  int first_row = 1;     // the screen row drawn on the terminal's first row
  int rows = 25;         // screen rows drawn, from first_row on
  int first_column = 1;  // the screen column drawn in the terminal's first column
  int columns = 80;      // columns drawn of each, from first_column on
  int notice_row = 0;    // terminal row of the size notice; 0 when whole
  bool whole() const { return notice_row == 0; }
  bool operator==(const Viewport&) const = default;
};

// The window keeps its place while the cursor is in it and moves just
// enough to take the cursor in when it leaves, row and column alike, so
// that the view does not jump at every line and a prompt written past the
// terminal's last column is still seen. `previous` is the window's last
// place; a cursor in column 81 (a pending wrap) counts as column 80.
Viewport fit_screen(TerminalSize size, int cursor_row, int cursor_column, const Viewport& previous);

// The notice, CP437: "Écran de 80x25 requis: ce terminal fait 60x18".
std::string size_notice(TerminalSize size);

}  // namespace platform
