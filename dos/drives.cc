/*
 * Builds and queries the table of drive letters. parse() takes the entries from left to right,
 * resolves each folder to a canonical root and sorts the result by letter; from_environment()
 * hands it the variable's value, or makes a map with C: alone from the start folder. Resolved
 * roots are kept in a list per thread: parse() asks known_root() before it calls canonical(), and
 * remember_root() stores what had to be resolved. The lookups walk the sorted drives, and
 * drive_of() relies on that order to settle ties.
 */
#include "dos/drives.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "dos/identity.h"
#include "dos/names.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

// Cuts spaces only, and only at the two ends: "C= /a" keeps the blank before "/a", and parse()
// then refuses the folder as not absolute.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// True when `root` is `path` or one of its ancestors, component by component.
bool holds(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing "" of "/srv/dos/"
    // Whole components are compared, so "/srv/dos" holds "/srv/dos/a" but not "/srv/dosx".
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

std::size_t depth(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// The drive roots this thread made canonical, by the folder given: a program
// started by fork inherits its parent's, and takes them as they are while
// each still names the same folder (one stat instead of a readlink per
// parent folder), so that it sees the drives the run sees.
struct KnownRoot {
  fs::path given;
  fs::path root;
  ObjectId folder;
};

std::vector<KnownRoot>& known_roots() {
  thread_local std::vector<KnownRoot> roots;
  return roots;
}

std::optional<fs::path> known_root(const fs::path& given) {
  for (const KnownRoot& known : known_roots()) {
    if (known.given != given) continue;
    struct stat info {};
    // The identity must match too: a new folder made under the old name is not the one remembered.
    if (::stat(known.root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && object_of(info) == known.folder)
      return known.root;
    return std::nullopt;
  }
  return std::nullopt;
}

void remember_root(const fs::path& given, const fs::path& root, const ObjectId& folder) {
  std::vector<KnownRoot>& roots = known_roots();
  for (KnownRoot& known : roots) {
    if (known.given == given) {
      // Overwriting in place keeps one entry for each given path. known_root() needs that, as it
      // stops at the first match, even a stale one.
      known = {given, root, folder};
      return;
    }
  }
  // VORNALE_DRIVES holds at most 26; more means many maps were made (tests).
  if (roots.size() >= 26) roots.erase(roots.begin());
  roots.push_back({given, root, folder});
}

}  // namespace

std::optional<DriveMap> DriveMap::parse(std::string_view spec, std::string& problem) {
  DriveMap map;
  const std::string prefix = "VORNALE_DRIVES: ";
  while (!spec.empty()) {
    std::size_t semicolon = spec.find(';');
    std::string_view entry = trim_blanks(spec.substr(0, semicolon));
    // Without a semicolon the entry took all the rest; npos + 1 would wrap to 0 and yield the same
    // text again without end, hence the empty view.
    spec = semicolon == std::string_view::npos ? std::string_view() : spec.substr(semicolon + 1);
    if (entry.empty()) continue;  // "C=/a;;D=/b" and a final ";"

    std::string shown(entry);
    // The length is tested first, since a lone "C" has no second character. "C=" passes here and
    // fails below with an empty folder.
    if (entry.size() < 2 || entry[1] != '=') {
      problem = prefix + shown + ": expected LETTER=FOLDER";
      return std::nullopt;
    }
    char letter = to_upper_ascii(entry[0]);
    if (letter < 'A' || letter > 'Z') {
      problem = prefix + shown + ": the drive must be a letter A to Z";
      return std::nullopt;
    }
    if (map.find(letter)) {
      problem = prefix + shown + ": drive " + letter + " is given twice";
      return std::nullopt;
    }
    fs::path folder(std::string(entry.substr(2)));
    if (folder.empty() || !folder.is_absolute()) {
      problem = prefix + shown + ": the folder must be an absolute path";
      return std::nullopt;
    }
    std::optional<fs::path> root = known_root(folder);
    if (!root) {
      std::error_code error;
      root = fs::canonical(folder, error);
      if (error) {
        problem = prefix + shown + ": no such folder";
        return std::nullopt;
      }
      struct stat info {};
      // canonical() succeeds on a plain file as well, so the type needs its own check; the same
      // stat gives the identity to remember.
      if (::stat(root->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        problem = prefix + shown + ": not a folder";
        return std::nullopt;
      }
      remember_root(folder, *root, object_of(info));
    }
    map.drives_.push_back({letter, *root});
  }
  if (map.drives_.empty()) {
    problem = prefix + "no drive given";
    return std::nullopt;
  }
  // Until here the drives stand in the order given, which find() above can work with because it
  // searches linearly. Letters are unique by now, so they alone fix the order.
  std::sort(map.drives_.begin(), map.drives_.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return map;
}

std::optional<DriveMap> DriveMap::from_environment(const fs::path& start_folder,
                                                   std::string& problem) {
  const char* value = std::getenv("VORNALE_DRIVES");
  // A value of blanks counts as unset, but ";" does not: it goes to parse(), which answers "no
  // drive given".
  if (value && !trim_blanks(value).empty()) return parse(value, problem);
  std::error_code error;
  fs::path root = fs::canonical(start_folder, error);
  if (error) {
    problem = "the folder " + start_folder.string() + " cannot be read: " + error.message();
    return std::nullopt;
  }
  DriveMap map;
  map.drives_.push_back({'C', drive_root_for(root)});
  return map;
}

fs::path DriveMap::drive_root_for(fs::path folder) {
  // "/t/a;b/c" becomes "/t/a;b", then "/t": the whole path is searched each round, since a folder
  // higher up may hold the ";".
  while (folder.string().find(';') != std::string::npos && folder.has_relative_path())
    folder = folder.parent_path();
  return folder;
}

std::optional<char> DriveMap::add_drive(const fs::path& root) {
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (find(letter)) continue;
    Drive drive{letter, root};
    // Inserting at the upper bound keeps the letter order without a new sort. It can move the
    // elements, so a pointer from find() or drive_of() must not be used after this call.
    drives_.insert(std::upper_bound(drives_.begin(), drives_.end(), drive,
                                    [](const Drive& a, const Drive& b) { return a.letter < b.letter; }),
                   drive);
    return letter;
  }
  return std::nullopt;
}

const Drive* DriveMap::find(char letter) const {
  letter = to_upper_ascii(letter);
  for (const Drive& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

const Drive* DriveMap::drive_of(const fs::path& host_path) const {
  // With C=/srv, D=/srv/c and E=/srv/c, "/srv/c/work" first matches C (depth 2, "/" counted), then
  // D (depth 3) replaces it; E is no deeper and loses.
  const Drive* best = nullptr;
  for (const Drive& drive : drives_) {
    if (!holds(drive.root, host_path)) continue;
    // Longest root wins; among equal roots the first letter.
    if (!best || depth(drive.root) > depth(best->root)) best = &drive;
  }
  return best;
}

std::string DriveMap::describe() const {
  std::string text;
  for (const Drive& drive : drives_) {
    if (!text.empty()) text += ';';
    text += drive.letter;
    text += '=';
    text += drive.root.string();
  }
  return text;
}

}  // namespace dos
