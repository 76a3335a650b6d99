/*
 * Turns an entry's stored name into components below the destination, or into a refusal, and
 * builds the text that shows it. make_entry_path looks at the whole name first, then at its parts
 * one by one, and the first check that fails ends it. shown_name uses that outcome to choose which
 * form of the name is displayed.
 */
#include "tools/lha/entry_path.h"

#include <algorithm>

#include "dos/names.h"
#include "tools/printable_name.h"

namespace lha {
namespace {

bool has_control_byte(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as negative, and names beyond ASCII
    // would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Keeps empty parts: "A//B" gives "A", "", "B". An empty name gives one empty part, so
// parts.front() in make_entry_path is valid.
std::vector<std::string> split(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    parts.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool names_drive(std::string_view first_component) {
  if (first_component.size() < 2 || first_component[1] != ':') return false;
  return dos::is_ascii_letter(first_component[0]);
}

}  // namespace

EntryPath make_entry_path(std::string_view name) {
  EntryPath path;
  if (has_control_byte(name)) {
    path.refusal = "control character in the name";
    return path;
  }
  // A name stored from the root is taken below the destination, as the
  // archivers that store such names extract them.
  const std::size_t first = std::min(name.find_first_not_of('/'), name.size());
  if (first == name.size() && !name.empty()) {
    path.refusal = "the name is only separators";
    return path;
  }
  path.root_relative = first > 0;
  const std::vector<std::string> parts = split(name.substr(first));
  if (names_drive(parts.front())) {
    path.refusal = "names a drive";
    return path;
  }
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    // Refused even where the path would stay inside, as in "A/../B"; components then still holds
    // "A", so check accepted() first.
    if (part == "..") {
      path.refusal = "climbs out of the destination";
      return path;
    }
    if (dos::is_device_name(part)) {
      path.refusal = "DOS device name";
      return path;
    }
    path.components.push_back(part);
  }
  if (path.components.empty()) path.refusal = "empty name";
  // The last component is the entry itself: 257 components pass, 258 are refused.
  if (path.components.size() > kMostFolders + 1) {
    path.components.clear();
    path.refusal = "folders nested too deep";
  }
  return path;
}

std::string display_name(const std::vector<std::string>& components) {
  std::string joined;
  for (const std::string& part : components) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return tools::printable_host_name(joined);
}

std::string display_name(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return tools::printable_host_name(text);
}

std::string shown_name(std::string_view name, const EntryPath& path) {
  if (!path.accepted()) return display_name(name);
  if (path.root_relative) return display_name(name) + std::string(kTakenRelative);
  return display_name(path.components);
}

std::vector<std::string> split_components(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Pushed even when empty, so "A//B/" gives "A", "B", "" and the result has at least one part.
  parts.push_back(part);
  return parts;
}

}  // namespace lha
