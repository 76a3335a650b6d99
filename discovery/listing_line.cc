/*
 * Sorts a listing line by fixed columns and substrings alone, keeping no state; entry_name cuts
 * out a name without checking the line's kind, so callers classify first.
 */
#include "discovery/listing_line.h"

#include "dos/listing_columns.h"

namespace vornale {
namespace {

// Column `column` (1-based) equals `byte`; a missing column equals nothing.
bool column_is(std::string_view text, std::size_t column, char byte) {
  // The length test comes first so that a line ending at column 35, asked for column 36, is not
  // read past its end.
  return column <= text.size() && text[column - 1] == byte;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view trim_trailing_spaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_file_entry(const ListingLine& line) {
  return column_is(line.text, dos::listing_columns::kBlankColumn, ' ') &&
         column_is(line.text, dos::listing_columns::kTimeColonColumn, ':') &&
         !contains(line.text, "<DIR");
}

bool is_work_file_line(const ListingLine& line) {
  return contains(line.text, "VORNALE  XQ");
}

bool is_subdirectory_entry(const ListingLine& line) {
  // Names are padded with blanks, not dotted, so a dot marks "." or ".."; a date like 12.21.91
  // also rules the line out.
  return contains(line.text, "<DIR") && !contains(line.text, ".");
}

std::string entry_name(const ListingLine& line) {
  std::string_view text = line.text;
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::string(text) + ".";
  std::string name(text.substr(0, space));
  name += '.';
  constexpr std::size_t kExtensionStart = dos::listing_columns::kExtensionColumn - 1;
  // substr throws when its start is past the end, so short lines skip it: "A B" stays "A.".
  if (text.size() > kExtensionStart)
    name += trim_trailing_spaces(text.substr(kExtensionStart, dos::listing_columns::kExtensionWidth));
  return name;
}

}  // namespace vornale
