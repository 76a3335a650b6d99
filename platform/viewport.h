// How the 80x25 screen fits the terminal it is drawn on: whole when the
// terminal holds 80 columns and 25 rows; else a window of the screen rows
// around the cursor, clipped to the terminal's columns, above one row that
// says the screen needs 80x25.
#pragma once

#include <string>

#include "platform/terminal_size.h"

namespace platform {

struct Viewport {
  int first_row = 1;    // the screen row drawn on the terminal's first row
  int rows = 25;        // screen rows drawn, from first_row on
  int columns = 80;     // columns drawn of each
  int notice_row = 0;   // terminal row of the size notice; 0 when whole
  bool whole() const { return notice_row == 0; }
  bool operator==(const Viewport&) const = default;
};

// The window keeps its place while the cursor's row is in it and moves
// just enough to take the cursor's row in when it leaves, so that rows do
// not jump at every line. `previous_first_row` is the window's last place.
Viewport fit_screen(TerminalSize size, int cursor_row, int previous_first_row);

// The notice, CP437: "Écran de 80x25 requis: ce terminal fait 60x18".
std::string size_notice(TerminalSize size);

}  // namespace platform
