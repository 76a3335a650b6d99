// What the conversion loop shows: its opening header and one line per
// archive.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace vornale {

// Row `row` cleared, then "Début de la session" and the warning not to
// interrupt, from column 20.
void show_opening_header(platform::Console& console, int row);
// The blue band: blocks, "  number/total  ", the path's last 40 characters
// and, with /N (`keep_archives` 1), "/N".
void show_progress_line(platform::Console& console, int number, int total,
                        std::string_view archive_path, int keep_archives);
// A work-list line that names no archive (a folder or a message of a
// recursive listing): one line says it is skipped.
void show_skipped_line(platform::Console& console, std::string_view line);
// An archive not extracted because ~VRN could not be emptied.
void show_kept_line(platform::Console& console, std::string_view archive_path);

}  // namespace vornale
