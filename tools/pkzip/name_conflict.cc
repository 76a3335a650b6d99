/*
 * Finds where entries to add and entries already held would land on one another. zip_entry_names
 * and name_as_read give both sides the names readers see, keys_of indexes them by key and by the
 * folders their paths imply, and name_meetings looks up each added key among the held ones.
 * find_name_conflict stops at the first meeting that is not a match. Meetings carry indexes, so
 * both lists must keep their order while these are in use.
 */
#include "tools/pkzip/name_conflict.h"

#include <sys/stat.h>
#include <zip.h>

#include <unordered_map>

#include "dos/code_page.h"
#include "tools/pkzip/name_key.h"
#include "tools/pkzip/zip_names.h"

namespace pkzip {
namespace {

constexpr std::uint32_t kDosDirectory = 0x10;

NameKind kind_of(zip_t* archive, zip_uint64_t index, const std::string& name) {
  // A trailing separator settles it before the attributes are looked at, so "sub\" is a folder
  // whatever system is recorded. Without one, the attribute bits are read by the rules of the
  // recorded system, and anything undecided is a file.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return NameKind::folder;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return NameKind::file;
  const std::uint32_t unix_type = (attributes >> 16) & S_IFMT;
  if (system == ZIP_OPSYS_UNIX && unix_type == S_IFLNK) return NameKind::link;
  if (system == ZIP_OPSYS_UNIX && unix_type == S_IFDIR) return NameKind::folder;
  if (system == ZIP_OPSYS_DOS && (attributes & kDosDirectory) != 0) return NameKind::folder;
  return NameKind::file;
}

// The keys of the folders a key's path passes through: "a/b/c" gives "a"
// and "a/b".
std::vector<std::string> folders_above(const std::string& key) {
  // Keys from name_key have no leading, trailing or doubled "/", so no folder here is empty, and a
  // key without "/" gives none.
  std::vector<std::string> folders;
  for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    folders.push_back(key.substr(0, slash));
  }
  return folders;
}

// Each key of `names`, and each folder a path implies, with the first
// entry that has or implies it.
struct Keys {
  std::vector<std::string> of_entry;
  // A list, since an archive may hold several entries of one key, such as "A.TXT" and "a.txt".
  std::unordered_map<std::string, std::vector<std::size_t>> entries;
  std::unordered_map<std::string, std::size_t> implied_folders;
};

Keys keys_of(const std::vector<EntryName>& names) {
  Keys keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys.of_entry.push_back(name_key(names[i].name));
    keys.entries[keys.of_entry.back()].push_back(i);
    // emplace keeps the index already there: "docs/a.txt" at 0 and "docs/b.txt" at 1 leave "docs"
    // at 0.
    for (std::string& folder : folders_above(keys.of_entry.back())) keys.implied_folders.emplace(std::move(folder), i);
  }
  return keys;
}

}  // namespace

std::optional<std::vector<EntryName>> zip_entry_names(int fd, std::string& problem) {
  const ZipArchive archive = open_for_reading(fd, problem);
  if (!archive) return std::nullopt;
  std::vector<EntryName> names;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Strict: UTF-8 when flagged or from a Unicode Path field, else code page 437.
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_STRICT);
    // An entry whose name cannot be read stays in the list with an empty name; dropping it would
    // shift the later indexes away from the archive's.
    EntryName entry{name != nullptr ? name : "", NameKind::file};
    entry.kind = kind_of(archive.get(), index, entry.name);
    names.push_back(std::move(entry));
  }
  return names;
}

std::string name_as_read(std::string_view host_name) {
  const ZipName stored = zip_name(host_name);
  // The same order of choice as in zip_entry_names: the UTF-8 flag, then the Unicode Path, then
  // code page 437. Otherwise a name just packed could get another key when read back.
  if (stored.flags == ZIP_FL_ENC_UTF_8) return stored.stored;
  if (!stored.unicode_path.empty()) return stored.unicode_path;
  return dos::to_utf8(stored.stored, dos::CodePage::cp437).value_or(stored.stored);
}

std::vector<NameMeeting> name_meetings(const std::vector<EntryName>& held, const std::vector<EntryName>& added) {
  const Keys held_keys = keys_of(held);
  const Keys added_keys = keys_of(added);
  std::vector<NameMeeting> meetings;
  for (std::size_t j = 0; j < added.size(); ++j) {
    const std::string& key = added_keys.of_entry[j];
    if (const auto same = held_keys.entries.find(key); same != held_keys.entries.end()) {
      for (const std::size_t i : same->second) meetings.push_back({i, j, true});
    }
    // A folder added where the archive implies one is no meeting. A file or link is: "docs"
    // against a held "Docs/a.txt" meets the first entry that implies the folder.
    if (added[j].kind != NameKind::folder) {
      if (const auto folder = held_keys.implied_folders.find(key); folder != held_keys.implied_folders.end()) {
        meetings.push_back({folder->second, j, false});
      }
    }
    // A held file or link that the added path would need as a folder.
    for (const std::string& above : folders_above(key)) {
      const auto same = held_keys.entries.find(above);
      if (same == held_keys.entries.end()) continue;
      for (const std::size_t i : same->second) {
        // Only the first added entry that implies the folder reports it: with a file "docs" held,
        // adding "docs/a.txt" and "docs/b.txt" gives one meeting, for "docs/a.txt". at() finds its
        // key, as keys_of stored each folder above each added key.
        if (held[i].kind != NameKind::folder && added_keys.implied_folders.at(above) == j) {
          meetings.push_back({i, j, false});
        }
      }
    }
  }
  return meetings;
}

std::optional<NameConflict> find_name_conflict(
    const std::vector<EntryName>& held, const std::vector<EntryName>& added,
    const std::function<bool(std::size_t, std::size_t)>& same_contents) {
  for (const NameMeeting& meeting : name_meetings(held, added)) {
    const EntryName& old_entry = held[meeting.held];
    const EntryName& new_entry = added[meeting.added];
    // same_contents may be costly, so it is asked last, and not for folders or for entries of
    // different kinds. A file or link that meets a folder fails the first test or the second and
    // is a conflict.
    if (meeting.same_place && old_entry.kind == new_entry.kind &&
        (old_entry.kind == NameKind::folder || same_contents(meeting.held, meeting.added))) {
      continue;
    }
    return NameConflict{old_entry.name, new_entry.name};
  }
  return std::nullopt;
}

}  // namespace pkzip
