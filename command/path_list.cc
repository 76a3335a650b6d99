#include "command/path_list.h"

#include "command/dos_paths.h"
#include "dos/names.h"

namespace command {
namespace {

bool starts_with_drive(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return false;
  return dos::is_ascii_letter(text[0]);
}

}  // namespace

std::vector<std::string_view> split_path_list(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    // A drive's own colon is stepped over: in "C:\BIN:/opt" the search starts at index 2, stops at
    // the colon at 6 and yields "C:\BIN".
    const std::size_t from = starts_with_drive(list.substr(start)) ? start + 2 : start;
    std::size_t end = list.find_first_of(";:", from);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<PathFolder> path_folders(const dos::View& view, std::string_view list) {
  std::vector<PathFolder> folders;
  for (std::string_view entry : split_path_list(list)) {
    // front() needs a non-empty entry, which split_path_list guarantees.
    if (entry.front() == '/') {
      folders.push_back({std::filesystem::path(std::string(entry)), false});
      continue;
    }
    if (!starts_with_drive(entry) && entry.front() != '\\') continue;
    auto located = locate_directory(view, join_path(entry, ""));
    if (located.ok()) folders.push_back({located.value.host_path, true});
  }
  return folders;
}

}  // namespace command
