// Where an entry may go: its stored name split into folder components,
// "." and empty parts dropped, leading separators dropped (a name stored
// from the root, as some archivers do, lands below the destination), or
// the reason it is refused (a name that
// would leave the destination, name a device, or carry control bytes, or
// one nested deeper than kMostFolders: no real tree is, and every folder
// level costs each entry below it a walk from the destination).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lha {

constexpr std::size_t kMostFolders = 256;

struct EntryPath {
  std::vector<std::string> components;  // never empty when accepted
  std::string refusal;                  // empty when accepted
  bool root_relative = false;           // stored with leading separators
  bool accepted() const { return refusal.empty(); }
};

// `name` uses "/" between components (as Archive gives it).
EntryPath make_entry_path(std::string_view name);

// `name` split at "/" just as it stands (empty parts between separators
// dropped), for matching patterns against an entry that was refused.
std::vector<std::string> split_components(std::string_view name);

// The name as a DOS user reads it: components joined by "\", in code page
// 437 glyphs, control bytes and characters code page 437 lacks shown as "?".
std::string display_name(const std::vector<std::string>& components);
std::string display_name(std::string_view name);

// Follows a name stored from the root on the lines that show it.
constexpr std::string_view kTakenRelative = " (taken as relative)";

// The name as an entry's line shows it: its components once accepted, the
// name as stored when refused or stored from the root (then with the note).
std::string shown_name(std::string_view name, const EntryPath& path);

}  // namespace lha
