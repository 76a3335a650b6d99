#include "conversion/conversion_loop.h"

#include <string>

#include "conversion/archive_outcome.h"
#include "conversion/conversion_script.h"
#include "conversion/temporary_directory.h"
#include "conversion/tree_walk.h"
#include "record/file_numbers.h"

namespace vornale {
namespace {

constexpr int kMaxArchives = 10000;
constexpr std::size_t kShownPathLength = 40;

void show_opening_header(const SessionState& state, platform::Console& console) {
  console.locate(state.status_row, 1);
  console.print_text(std::string(80, ' '));
  console.set_colour(11);
  console.locate(state.status_row, 20);
  console.print_line("D\x82" "but de la session");
  console.locate(std::nullopt, 20);
  console.set_colour(28);
  console.print_line("ACTIVITES EN COURS: NE PAS INTERROMPRE!");
  console.print_line("");
}

// The blue band: blocks, "  i/total  ", the path's last 40 characters and,
// with /N, "/N".
void show_progress_line(platform::Console& console, int number, int total,
                        std::string_view archive_path, int keep_archives) {
  console.set_colour(std::nullopt, 1);
  console.locate(std::nullopt, 1);
  console.print_text(std::string(79, ' '));
  console.set_colour(9);
  console.locate(std::nullopt, 1);
  std::string blocks;
  for (int i = 0; i < 18; ++i) blocks += '\xDB';
  console.print_text(blocks);
  console.set_colour(15, 0);
  console.print_text(" ");
  console.set_colour(11, 1);
  console.locate(std::nullopt, 20);
  console.print_text("  ");
  console.print_text(std::to_string(number));
  console.set_colour(3);
  console.print_text("/");
  console.print_text(std::to_string(total));
  console.print_text("  ");
  console.set_colour(15);
  if (archive_path.size() > kShownPathLength) {
    archive_path = archive_path.substr(archive_path.size() - kShownPathLength);
  }
  console.print_text(archive_path);
  console.print_text("  ");
  if (keep_archives == 1) {
    console.set_colour(9);
    console.print_text("/N");
  }
  console.set_colour(7, 0);
  console.print_line("");
}

// A work-list line that names no archive (a folder or a message of a
// recursive listing): one line says so, and nothing is made for it.
void show_skipped_line(platform::Console& console, std::string_view line) {
  console.set_colour(7, 0);
  console.print_line("\xFE Ligne ignor\x82" "e: " + std::string(line));
  console.print_line("");
}

// An archive not extracted because ~VRN could not be emptied.
void show_kept_line(platform::Console& console, std::string_view archive_path) {
  console.set_colour(7, 0);
  console.print_line("\xFE ~VRN n'est pas vide: archive gard\x82" "e: " + std::string(archive_path));
  console.print_line("");
}

// The marker file is made in ~VRN before the program changes into it: when
// ~VRN is missing its creation fails, and the removal never starts in the
// wrong folder. Nothing reads it; its one line is a fixed word.
void write_marker_file(platform::ProgramFiles& files) {
  files.open_for_writing(kMarkerFile, "~VRN\\VORNALE.");
  files.write_line(kMarkerFile, "H5WQT");
  files.close(kMarkerFile);
}

// Every level listing's command, "DIR >" + start directory + "\" +
// "VORNALE.K99" at the longest, must fit a command line; a start directory
// too deep for it ends the run here, before anything is extracted, rather
// than with its files left in ~VRN. The program's start-up refuses such a
// folder with a line of its own; this holds for a run driven otherwise.
void check_start_directory_fits(platform::Platform& platform) {
  const std::string deepest = deepest_listing_command(platform.view.current_directory() + "\\");
  if (deepest.size() > platform::kLongestCommandLine) platform::fail("Illegal function call");
}

}  // namespace

void convert_archives(SessionState& state, platform::Platform& platform) {
  platform::ProgramFiles& files = platform.files;
  show_opening_header(state, platform.console);
  files.open_for_reading(kWorkListFile, "VORNALE.XQ0");
  check_start_directory_fits(platform);

  // i is the entry's place in the work list; skipped lines count too.
  for (int i = 1; i <= kMaxArchives; ++i) {
    if (files.at_end(kWorkListFile)) break;
    const std::string archive_path = files.read_line(kWorkListFile);
    if (!extension_dot(archive_path)) {
      show_skipped_line(platform.console, archive_path);
      continue;
    }
    if (!prepare_temporary_directory(state, platform)) {
      show_kept_line(platform.console, archive_path);
      ++state.archives_not_converted;
      continue;
    }
    show_progress_line(platform.console, i, state.archive_total, archive_path,
                       state.keep_archives);
    write_conversion_script(platform, archive_path, state.keep_archives);
    const ZipStamp zip_before = zip_stamp(platform, archive_path);
    begin_conversion(script_argument(archive_path));
    platform::run_command(platform, "VRNBATCH");
    std::string why_kept;
    if (!archive_converted(platform, archive_path, state.keep_archives, zip_before, why_kept)) {
      ++state.archives_not_converted;
      if (!why_kept.empty()) platform.console.print_line(why_kept);
    }
    files.delete_file("VRNBATCH.BAT");
    write_marker_file(files);
    empty_temporary_directory(state, platform, true);
    finish_temporary_directory(state, platform);
    platform.console.print_line("");
    platform.console.print_line("");
  }
  // Lines past the last place the loop takes are archives left as they are.
  if (!files.at_end(kWorkListFile)) ++state.archives_not_converted;
}

}  // namespace vornale
