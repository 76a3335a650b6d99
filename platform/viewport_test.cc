#include "platform/viewport.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(FitScreen, TheWindowFollowsTheCursorByRowAndColumnJustEnough) {
  struct Case {
    TerminalSize size;
    int row, column;        // the cursor
    int previous_first_row, previous_first_column;
    int first_row, first_column, rows, columns;
  };
  const Case cases[] = {
      {{25, 80}, 25, 81, 1, 1, 1, 1, 25, 80},    // the screen's own size: whole
      {{60, 200}, 25, 81, 9, 21, 1, 1, 25, 80},  // larger: whole, at the top left
      {{24, 80}, 25, 81, 1, 1, 3, 1, 23, 80},    // one row short: every column
      {{18, 60}, 25, 81, 1, 1, 9, 21, 17, 60},   // a prompt that ends in column 80
      {{18, 60}, 25, 62, 9, 21, 9, 21, 17, 60},  // still inside: no move
      {{18, 60}, 25, 70, 9, 1, 9, 11, 17, 60},   // just enough to take column 70 in
      {{18, 60}, 10, 1, 9, 21, 9, 1, 17, 60},    // back to column 1
      {{18, 60}, 3, 30, 9, 1, 3, 1, 17, 60},     // up to row 3
      {{40, 40}, 3, 50, 1, 1, 1, 11, 25, 40},    // narrow but tall: all rows
      {{1, 1}, 1, 1, 1, 1, 1, 1, 0, 1},          // no row left above the notice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows) + " cursor " +
                 std::to_string(c.row) + "," + std::to_string(c.column));
    Viewport previous;
    previous.first_row = c.previous_first_row;
    previous.first_column = c.previous_first_column;
    const Viewport fit = fit_screen(c.size, c.row, c.column, previous);
    EXPECT_EQ(fit.first_row, c.first_row);
    EXPECT_EQ(fit.first_column, c.first_column);
    EXPECT_EQ(fit.rows, c.rows);
    EXPECT_EQ(fit.columns, c.columns);
    EXPECT_EQ(fit.whole(), c.size.rows >= 25 && c.size.columns >= 80);
    if (!fit.whole()) {
      EXPECT_EQ(fit.notice_row, fit.rows + 1);
    }
  }
}

}  // namespace
}  // namespace platform
