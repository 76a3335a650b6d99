/*
 * Formats directory entries and totals as fixed-column text, returned without line ends.
 * entry_line and the totals functions build on the same padding helpers, which widen short text
 * but never cut long text, so an oversized value pushes the rest of its line to the right.
 */
#include "command/dir_format.h"

#include <algorithm>
#include <cstdio>

#include "dos/listing_columns.h"

namespace command {

namespace {

struct NameParts {
  std::string_view stem;
  std::string_view extension;
};

NameParts name_parts(std::string_view name) {
  // Splitting these at their first dot would leave an empty stem.
  if (name == "." || name == "..") return {name, {}};
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.append(width - result.size(), ' ');
  return result;
}

std::string right_aligned(std::uintmax_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

std::string date_and_time(std::time_t modified) {
  std::tm local{};
  // If the conversion fails, the zeroed fields print as "01-00-00  12:00a".
  if (!::localtime_r(&modified, &local)) local = std::tm{};
  // Hour 0 becomes 12 with "a", 12 stays 12 with "p", and 13 becomes 1 with "p".
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  // tm_year counts from 1900, so 2024 is 124 and prints as 24; a negative remainder prints as 00.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100 < 0 ? 0 : local.tm_year % 100, hour, local.tm_min,
                local.tm_hour < 12 ? 'a' : 'p');
  return text;
}

}  // namespace

std::string entry_line(const ListedEntry& entry) {
  NameParts parts = name_parts(entry.dos_name);
  namespace columns = dos::listing_columns;
  std::string line = padded(parts.stem, columns::kStemWidth);
  line += ' ';
  line += padded(parts.extension, columns::kExtensionWidth);
  // Sizes above kLargestSize are shown as kLargestSize; totals_line applies no such cap.
  line += entry.is_directory ? std::string(columns::kDirectoryField)
                             : right_aligned(std::min(entry.size, columns::kLargestSize), columns::kSizeWidth);
  line += ' ';
  line += date_and_time(entry.modified);
  return line;
}

std::string totals_line(std::uintmax_t count, std::uintmax_t bytes) {
  return right_aligned(count, 9) + " file(s)" + right_aligned(bytes, 11) + " bytes";
}

std::string free_line(std::uintmax_t bytes) { return right_aligned(bytes, 28) + " bytes free"; }

std::vector<std::string> wide_rows(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> rows;
  std::string row;
  int in_row = 0;
  for (const auto& entry : entries) {
    std::string name = entry.is_directory ? "[" + entry.dos_name + "]" : entry.dos_name;
    // The fifth name completes the row and is not padded, so it starts at column 4 * 16 = 64 and
    // leaves no trailing blanks.
    if (in_row == 4) {
      row += name;
      rows.push_back(row);
      row.clear();
      in_row = 0;
      continue;
    }
    row += padded(name, 16);
    ++in_row;
  }
  // A last row of one to four names loses its padding here. After an exact multiple of five, or
  // with no entries, in_row is 0 and no empty row is added.
  if (in_row > 0) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace command
