#include "conversion/work_file_contents.h"

#include <string>
#include <vector>

#include "discovery/listing_line.h"
#include "dos/names.h"
#include "record/run_file_names.h"

namespace vornale {
namespace {

struct Lines {
  std::vector<std::string_view> whole;  // each ended by CR LF
  std::string_view cut;                 // after the last CR LF: a line cut short, or empty
};

// None when a line ends otherwise than in CR LF, or holds a control byte.
bool split_lines(std::string_view text, Lines& lines) {
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.whole.push_back(text.substr(start, end - start));
  }
  lines.cut = text.substr(start);
  if (lines.cut == "\r") lines.cut = {};
  const auto printable = [](std::string_view line) {
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 32) return false;
    }
    return true;
  };
  for (std::string_view line : lines.whole) {
    if (!printable(line)) return false;
  }
  return printable(lines.cut);
}

// A DOS path as DIR /B, CD and the work list write it: an optional drive,
// then names of at most 8.3 characters (a final dot allowed, "README.")
// between backslashes. `cut`: it may end anywhere.
bool is_dos_path(std::string_view line, bool cut) {
  if (line.empty()) return cut;
  if (line.size() >= 2 && line[1] == ':') {
    const char drive = dos::to_upper_ascii(line.substr(0, 1))[0];
    if (drive < 'A' || drive > 'Z') return false;
    line.remove_prefix(2);
  }
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find('\\', start);
    if (end == std::string_view::npos) end = line.size();
    std::string name = dos::to_upper_ascii(line.substr(start, end - start));
    const bool last = end == line.size();
    if (!name.empty() && name != "." && name != "..") {
      if (name.back() == '.') name.pop_back();
      // A name cut short may still lack its extension's letters.
      if (!(dos::is_plain_short_name(name) || (last && cut && dos::is_plain_short_name(name + "X")))) {
        return false;
      }
    }
    start = end + 1;
  }
  return true;
}

// DIR's word for a listing that found nothing, wherever it is written.
constexpr std::string_view kNothingFound = "File not found";

bool all_dos_paths(const Lines& lines, bool listing) {
  for (std::string_view line : lines.whole) {
    if (!is_dos_path(line, false) && !(listing && line == kNothingFound)) return false;
  }
  return is_dos_path(lines.cut, true) || (listing && kNothingFound.substr(0, lines.cut.size()) == lines.cut);
}

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// One line of DIR's listing in its default layout: headers, entries, totals.
bool is_listing_line(std::string_view line) {
  if (line.empty()) return true;
  for (std::string_view header : {" Volume in drive ", " Volume Serial Number is ", " Directory of "}) {
    if (starts_with(line, header)) return true;
  }
  if (line == "Total files listed:" || line == kNothingFound) return true;
  if (line.find(" file(s) ") != std::string_view::npos && ends_with(line, " bytes")) return true;
  if (ends_with(line, " bytes free")) return true;
  const ListingLine listed{std::string(line)};
  return is_file_entry(listed) || line.find("<DIR>") != std::string_view::npos;
}

// DIR's listing: it starts with the volume line, every line is one of its
// own; a last line cut short is any text.
bool is_listing(const Lines& lines) {
  constexpr std::string_view kFirst = " Volume in drive ";
  const std::string_view first = lines.whole.empty() ? lines.cut : lines.whole.front();
  if (!starts_with(first, kFirst) && !(lines.whole.empty() && starts_with(kFirst, first))) return false;
  for (std::string_view line : lines.whole) {
    if (!is_listing_line(line)) return false;
  }
  return true;
}

// The one line CD writes: a drive and a folder's path, "C:\" at a root.
bool is_current_directory_line(const Lines& lines) {
  if (lines.whole.size() > 1 || (lines.whole.size() == 1 && !lines.cut.empty())) return false;
  const bool cut = lines.whole.empty();
  const std::string_view line = cut ? lines.cut : lines.whole.front();
  if (line.empty()) return cut;
  if (line.size() < 2 || line[1] != ':') return cut && line.size() == 1 && is_dos_path(line, true);
  if (line.size() == 2) return cut && is_dos_path(line, true);
  return line[2] == '\\' && is_dos_path(line, cut);
}

// VORNALE.VRN: one line on ~VRN (its identity, or that it is being made).
bool is_temporary_record(const Lines& lines) {
  const std::string start = std::string(kWorkFolder) + " ";
  const std::string_view kStart = start;
  if (lines.whole.size() > 1 || (lines.whole.size() == 1 && !lines.cut.empty())) return false;
  const std::string_view line = lines.whole.empty() ? lines.cut : lines.whole.front();
  return starts_with(line, kStart) || (lines.whole.empty() && starts_with(kStart, line));
}

}  // namespace

bool holds_work_file_contents(std::string_view dos_name, std::string_view text) {
  if (text.empty()) return true;  // made, and killed before a byte was written
  Lines lines;
  if (!split_lines(text, lines)) return false;
  if (dos_name == kRawListingName) return is_listing(lines) || all_dos_paths(lines, true);
  if (dos_name == kWorkListName) return all_dos_paths(lines, false);
  if (dos_name == kStartRecordName) return is_current_directory_line(lines);
  if (dos_name == kTemporaryMark) return is_temporary_record(lines);
  if (is_work_file_name(dos_name)) return is_listing(lines);
  return false;
}

}  // namespace vornale
