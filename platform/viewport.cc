/*
 * Chooses which part of the screen a terminal shows, moving the previous window only as far as the
 * cursor forces it, separately for rows and columns.
 */
#include "platform/viewport.h"

#include <algorithm>

#include "platform/screen.h"

namespace platform {
namespace {

// The first of `shown` places out of `total` that keeps `previous_first`
// where it can and holds `at`.
int follow(int previous_first, int at, int shown, int total) {
  // With 17 of 25 rows shown, the cursor on 25 and the window at 1, the bounds 9 to 25 give 9.
  const int first = std::clamp(previous_first, at - shown + 1, at);
  return std::clamp(first, 1, total - shown + 1);
}

}  // namespace

Viewport fit_screen(TerminalSize size, int cursor_row, int cursor_column, const Viewport& previous) {
  if (size.rows >= kRows && size.columns >= kColumns) return Viewport{};
  Viewport fit;
  fit.rows = std::min(kRows, size.rows - 1);
  fit.columns = std::min(kColumns, size.columns);
  fit.notice_row = fit.rows + 1;
  // With no rows the lower bound would pass the upper one, which std::clamp does not allow.
  if (fit.rows > 0) fit.first_row = follow(previous.first_row, cursor_row, fit.rows, kRows);
  fit.first_column =
      follow(previous.first_column, std::min(cursor_column, kColumns), fit.columns, kColumns);
  return fit;
}

std::string size_notice(TerminalSize size) {
  return "\x90" "cran de 80x25 requis: ce terminal fait " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows);
}

}  // namespace platform
