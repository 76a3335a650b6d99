// What the conversion loop shows: its opening header and one line per
// archive.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace vornale {

// Row `row` cleared, then "Début de la session" and the warning not to
// interrupt, from column 20.
void show_opening_header(platform::Console& console, int row);
// The blue band: blocks, "  number/total  ", the path's last 40 characters
// (fewer when the two numbers take more than ten digits, so that the line
// ends by column 78) and, with /N (`keep_archives` 1), "/N".
void show_progress_line(platform::Console& console, int number, int total,
                        std::string_view archive_path, int keep_archives);
// A work-list line that names no archive (a folder or a message of a
// recursive listing): one line says it is skipped.
void show_skipped_line(platform::Console& console, std::string_view line);
// Another name of an archive converted earlier in the run into `zip_path`:
// one line says so; it is not converted again.
void show_already_converted_line(platform::Console& console, std::string_view archive_path,
                                 std::string_view zip_path);
// An archive not extracted because ~VRN could not be emptied.
void show_kept_line(platform::Console& console, std::string_view archive_path);
// After a blank line, in light grey: the notice that ~VRN is being emptied,
// the cursor left behind it for the walk's apostrophes.
void show_removal_notice(platform::Console& console);
// After a blank line: ~VRN, at host path `path`, could not be removed, and
// the commands that remove it.
void show_temporary_directory_left(platform::Console& console, const std::string& path);
// From column 1, in light red: why the leftovers of an earlier run stop
// this one; the colours are left light grey on black.
void show_leftover_problem(platform::Console& console, const std::string& problem);

}  // namespace vornale
