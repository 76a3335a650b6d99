/*
 * Writes notices about file specs and folders straight to the console as code page 437 bytes. The
 * two list notices clear from a given row down, write one line per item and return the row the
 * cursor then reached, so a caller can follow where the preparation line went.
 */
#include "screens/work_list_screens.h"

#include <string>

namespace vornale {
namespace {

// On the current row: a red bar, a blinking block and
// " Fichier  <spec>  absent.", then the next row.
void show_missing_file_line(platform::Console& console, std::string_view spec) {
  console.set_colour(std::nullopt, 4);
  console.locate(std::nullopt, 1);
  console.print_text(std::string(17, ' '));
  // 28 is light red 12 plus 16 for blinking; the block lands in column 18, right after the 17 red
  // blanks.
  console.set_colour(28, 4);
  console.print_text("\xDB");
  console.set_colour(11, 0);
  console.print_text(" Fichier ");
  console.set_colour(14, 1);
  console.print_text(" ");
  console.print_text(spec);
  console.print_text(" ");
  console.set_colour(11, 0);
  console.print_line(" absent.");
}

}  // namespace

void show_missing_file_notice(platform::Console& console, std::string_view spec) {
  // The window limits the clearing to rows 2-25, so row 1 survives.
  console.set_text_window(2, 25);
  console.clear_window();
  console.reset_text_window();
  console.locate(3, 1);
  show_missing_file_line(console, spec);
  console.beep();
}

// Sets only the foreground, so the background is the caller's; no line break follows, and the
// cursor stays on this row.
void show_preparation_line(platform::Console& console, int row, bool recursive) {
  console.set_colour(11);
  console.locate(row, 20);
  console.print_text("Pr\x82paration...");
  if (recursive) {
    console.set_colour(13);
    console.print_text(" /S");
  }
}

int show_absent_specs(platform::Console& console, int row, const std::vector<std::string>& absent,
                      bool recursive) {
  console.set_text_window(row, 25);
  console.clear_window();
  console.reset_text_window();
  console.locate(row, 1);
  for (const std::string& spec : absent) show_missing_file_line(console, spec);
  // Read back from the cursor, not computed from the count, so it holds even if the lines
  // scrolled.
  const int preparation_row = console.cursor_row();
  show_preparation_line(console, preparation_row, recursive);
  console.beep();
  return preparation_row;
}

int show_unread_folders(platform::Console& console, int row, const std::vector<std::string>& folders,
                        bool preparation, bool recursive) {
  console.set_text_window(row, 25);
  console.clear_window();
  console.reset_text_window();
  console.locate(row, 1);
  console.set_colour(12, 0);
  // Ten folders give eight lines and one counting the other 2; exactly eight give no count line.
  for (std::size_t i = 0; i < folders.size() && i < kUnreadFoldersShown; ++i) {
    console.print_line("\xFE Dossier non lu: " + folders[i]);
  }
  if (folders.size() > kUnreadFoldersShown) {
    console.print_line("\xFE et " + std::to_string(folders.size() - kUnreadFoldersShown) + " autres dossiers non lus");
  }
  const int next_row = console.cursor_row();
  if (preparation) show_preparation_line(console, next_row, recursive);
  return next_row;
}

}  // namespace vornale
