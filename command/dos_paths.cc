/*
 * Cuts DOS path text into a directory part and a last name, joins the two again, and looks a
 * directory part up in the view. The directory part keeps its closing separator or colon, so more
 * text can be appended to it directly.
 */
#include "command/dos_paths.h"

namespace command {

// Both parts are views into dos_path and last no longer than its text.
PathParts split_path(std::string_view dos_path) {
  std::size_t cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    // With no slash the cut falls on the drive colon: "C:X.TXT" gives "C:" and "X.TXT".
    cut = (dos_path.size() >= 2 && dos_path[1] == ':') ? 1 : std::string_view::npos;
  }
  if (cut == std::string_view::npos) return {{}, dos_path};
  return {dos_path.substr(0, cut + 1), dos_path.substr(cut + 1)};
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string result(directory);
  // A separator after the colon would turn "C:X", relative to the drive's current directory, into
  // "C:\X" in the root.
  if (!result.empty() && result.back() != '\\' && result.back() != '/' && result.back() != ':') {
    result.push_back('\\');
  }
  result += name;
  return result;
}

dos::Result<dos::Location> locate_directory(const dos::View& view, std::string_view directory) {
  std::string path(directory);
  // The dot makes each form name the directory itself: "" becomes ".", "C:" becomes "C:." and "\"
  // becomes "\.".
  path += '.';
  auto location = view.locate(path);
  if (!location.ok()) return location.error;
  if (!location.value.exists || !location.value.is_directory) return dos::Error::path_not_found;
  return location;
}

namespace {

// One field of an FCB pattern ("*" fills the field) is all "?".
bool field_all_wild(std::string_view field, std::size_t width) {
  std::size_t filled = 0;
  for (char c : field) {
    if (c == '*') return true;
    if (c != '?') return false;
    ++filled;
  }
  // Seven "?" in the name field are too few, since they leave out names of eight characters.
  return filled >= width;
}

}  // namespace

bool matches_everything(std::string_view pattern) {
  std::size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) return false;
  return field_all_wild(pattern.substr(0, dot), 8) && field_all_wild(pattern.substr(dot + 1), 3);
}

}  // namespace command
