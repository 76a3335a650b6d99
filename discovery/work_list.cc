#include "discovery/work_list.h"

#include <string>

#include "discovery/listing_line.h"

namespace vornale {
namespace {

constexpr int kRawListing = 1;  // VORNALE.XQ1, read
constexpr int kWorkList = 2;    // VORNALE.XQ0, written
constexpr int kMaxListingLines = 10000;

// Rows 2-25 cleared, then on row 3: a red bar, a blinking block and
// " Fichier  <file spec>  absent.", then the bell.
void show_missing_file_notice(const SessionState& state, platform::Console& console) {
  console.set_text_window(2, 25);
  console.clear_window();
  console.reset_text_window();
  console.set_colour(std::nullopt, 4);
  console.locate(3, 1);
  console.print_text(std::string(17, ' '));
  console.set_colour(28, 4);
  console.print_text("\xDB");
  console.set_colour(11, 0);
  console.print_text(" Fichier ");
  console.set_colour(14, 1);
  console.print_text(" ");
  console.print_text(state.file_spec);
  console.print_text(" ");
  console.set_colour(11, 0);
  console.print_line(" absent.");
  console.beep();
}

// A path through a folder named ~VRN: the temporary tree of a run, perhaps
// another run's at work below this one under /S. What lies there is
// extracted, not the user's, and is never taken as an archive.
bool inside_temporary_directory(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t end; (end = path.find('\\', start)) != std::string_view::npos; start = end + 1) {
    std::string component(path.substr(start, end - start));
    for (char& c : component) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (component == "~VRN") return true;
  }
  return false;
}

}  // namespace

void prepare_work_list(SessionState& state, platform::Platform& platform) {
  platform::Console& console = platform.console;
  platform::ProgramFiles& files = platform.files;

  state.status_row = console.cursor_row();
  state.session_start = platform.clock.seconds_since_midnight();
  console.set_colour(11);
  console.locate(state.status_row, 20);
  console.print_text("Pr\x82paration...");
  if (state.recursive_search) {
    console.set_colour(13);
    console.print_text(" /S");
  }

  platform::run_command(platform, "DIR " + state.file_spec + " >VORNALE.XQ1");

  // depth counts the entries written while the list is built.
  state.depth = 0;
  files.open_for_reading(kRawListing, "VORNALE.XQ1");
  files.open_for_writing(kWorkList, "VORNALE.XQ0");
  for (int lines = 0; lines < kMaxListingLines; ++lines) {
    if (files.at_end(kRawListing)) break;
    ListingLine line{files.read_line(kRawListing)};
    if (is_file_entry(line) && !is_work_file_line(line)) {
      if (inside_temporary_directory(state.directory_prefix)) continue;
      ++state.depth;
      files.write_line(kWorkList, state.directory_prefix + entry_name(line));
    } else if (state.recursive_search) {
      if (inside_temporary_directory(line.text)) continue;
      // The bare recursive listing: every line is taken as a path.
      ++state.depth;
      files.write_line(kWorkList, line.text);
    }
  }
  files.close(kWorkList);
  files.close(kRawListing);

  state.archive_total = state.depth;
  files.delete_file("VORNALE.XQ1");
  if (state.depth == 0) {
    files.delete_file("VORNALE.XQ0");
    show_missing_file_notice(state, console);
  }
}

}  // namespace vornale
