// What the making of the work list shows: the preparation line and the
// notices of file specs that matched nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace vornale {

// "Préparation..." at column 20 of `row`, with " /S" for a recursive search.
void show_preparation_line(platform::Console& console, int row, bool recursive);
// Rows 2-25 cleared, then the missing-file line of `spec` on row 3, then
// the bell.
void show_missing_file_notice(platform::Console& console, std::string_view spec);
// Specs that matched nothing while others did: each one's missing-file line
// from `row`, where the preparation line stood (what the listings wrote
// below it is cleared), the preparation line below them, then the bell.
// Returns the preparation line's new row.
int show_absent_specs(platform::Console& console, int row, const std::vector<std::string>& absent,
                      bool recursive);
// Folders a listing could not read, each "■ Dossier non lu: PATH (REASON)"
// in colour 12 from `row`, what stood there and below cleared; past the
// first kUnreadFoldersShown, one line "■ et N autres dossiers non lus".
// Then, when `preparation` is set, the preparation line below them.
// Returns the row after the last line written.
inline constexpr std::size_t kUnreadFoldersShown = 8;
int show_unread_folders(platform::Console& console, int row, const std::vector<std::string>& folders,
                        bool preparation, bool recursive);

}  // namespace vornale
