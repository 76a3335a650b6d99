// The lines of DIR's listings: an entry in the fixed columns of the default
// listing, the totals lines, and the rows of the wide form.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace command {

struct ListedEntry {
  std::string dos_name;  // "PHOTOS.LZH", "GAMES", "." or ".."
  bool is_directory = false;
  std::uintmax_t size = 0;
  std::time_t modified = 0;
};

// The entry in the columns of dos/listing_columns.h: name in columns 1-8,
// extension in 10-12, the size right-aligned in 13-22 (at most 9999999999)
// or "<DIR>" from column 14, the date mm-dd-yy in 24-31 and the time in
// 34-39 ("12:05a"), in the host's local time.
std::string entry_line(const ListedEntry& entry);

// "        8 file(s)        545 bytes": the count ends in column 9 and the
// byte count in column 28, as the free-space line's does.
std::string totals_line(std::uintmax_t count, std::uintmax_t bytes);
std::string free_line(std::uintmax_t bytes);

// The wide form: five names to a row, 16 columns each, directories in
// brackets ("[GAMES]"), trailing blanks left off.
std::vector<std::string> wide_rows(const std::vector<ListedEntry>& entries);

}  // namespace command
