// Where an entry may go: its stored name split into folder components,
// "." and empty parts dropped, or the reason it is refused (a name that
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
  bool accepted() const { return refusal.empty(); }
};

// `name` uses "/" between components (as Archive gives it).
EntryPath make_entry_path(std::string_view name);

// `name` split at "/" just as it stands (empty parts between separators
// dropped), for matching patterns against an entry that was refused.
std::vector<std::string> split_components(std::string_view name);

// The name as a DOS user reads it: components joined by "\", control bytes
// shown as "?".
std::string display_name(const std::vector<std::string>& components);
std::string display_name(std::string_view name);

}  // namespace lha
