/*
 * Works out which DOS paths a file spec selects by asking the DOS view for folder contents. A spec
 * with an entry of its own gives that path directly; otherwise its switches are cut off and the
 * rest is resolved to a folder and a pattern, matched in that folder or down its tree. Both
 * searches feed one last filter, which drops temporary-directory paths and the run's own files.
 * Nothing is kept between calls.
 */
#include "session/dry_run_listing.h"

#include "discovery/work_list.h"
#include "dos/names.h"
#include "record/run_file_names.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;

// The spec's file part without the switches glued to it or after it.
std::string files_of(std::string_view file_spec) {
  // Two cuts, as a switch may follow a blank or be glued on: "*.LZH /S" and "*.LZH/S" both give
  // "*.LZH".
  std::string_view text = file_spec.substr(0, file_spec.find(' '));
  return std::string(text.substr(0, text.find('/')));
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // No backslash after a drive's colon: "C:" and "A.LZH" join to "C:A.LZH", since "C:\A.LZH" would
  // name the root.
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path.push_back('\\');
  return path + std::string(name);
}

// The folder DIR lists and its pattern: a folder named alone lists it
// whole, a name without extension is NAME.*.
struct Target {
  dos::Location folder;
  std::string pattern;
  bool found = false;
};

Target target_of(const dos::View& view, const std::string& files) {
  Target target;
  if (!files.empty() && !dos::has_wildcards(files)) {
    const dos::Result<dos::Location> named = view.locate(files);
    if (named.ok() && named.value.exists && named.value.is_directory) {
      target = {named.value, "*.*", true};
      return target;
    }
  }
  std::size_t cut = files.find_last_of("\\/");
  // "C:*.LZH" has no separator, so it is cut after the colon: folder "C:", name "*.LZH".
  if (cut == std::string::npos && files.size() >= 2 && files[1] == ':') cut = 1;
  const std::string folder = cut == std::string::npos ? "" : files.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? files : files.substr(cut + 1);
  // The dot lets an empty folder part or a bare "C:" resolve to a folder.
  const dos::Result<dos::Location> located = view.locate(folder + ".");
  if (!located.ok() || !located.value.exists || !located.value.is_directory) return target;
  target.folder = located.value;
  target.pattern = name.empty() ? "*.*" : dos::to_upper_ascii(name);
  if (target.pattern.find('.') == std::string::npos) target.pattern += ".*";
  target.found = true;
  return target;
}

// One of the run's own files in the start folder.
bool names_run_file(const dos::View& view, const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  const std::string name = dos::to_upper_ascii(cut == std::string::npos ? path : path.substr(cut + 1));
  if (!is_run_file_name(name)) return false;
  const dos::Result<dos::Location> listed = view.locate(path);
  const dos::Result<dos::Location> own = view.locate(name);
  // The full paths are compared because a file of the same name in another folder is not the run's
  // own.
  return listed.ok() && own.ok() && listed.value.dos_path == own.value.dos_path;
}

void walk_tree(const dos::View& view, const fs::path& host_folder, const std::string& dos_folder,
               const std::string& pattern, std::vector<std::string>& paths) {
  const dos::Result<std::vector<dos::DirEntry>> entries = view.list_directory(host_folder);
  if (!entries.ok()) return;
  // Two passes, so that a folder's matches come before anything below it. An entry that is a
  // matching folder is both listed and entered.
  for (const dos::DirEntry& entry : entries.value) {
    if (dos::matches_pattern(pattern, entry.dos_name)) paths.push_back(join_path(dos_folder, entry.dos_name));
  }
  for (const dos::DirEntry& entry : entries.value) {
    if (entry.is_directory)
      walk_tree(view, host_folder / entry.host_name, join_path(dos_folder, entry.dos_name), pattern, paths);
  }
}

}  // namespace

std::vector<std::string> listed_archives(const dos::View& view, const ListedSpec& spec) {
  std::vector<std::string> paths;
  if (!spec.entry.empty()) {
    if (!names_run_file(view, spec.entry)) paths.push_back(spec.entry);
    return paths;
  }
  const Target target = target_of(view, files_of(spec.file_spec));
  if (!target.found) return paths;
  std::vector<std::string> found;
  if (spec.recursive_search) {
    walk_tree(view, target.folder.host_path, target.folder.dos_path, target.pattern, found);
  } else if (!inside_temporary_directory(spec.directory_prefix)) {
    const dos::Result<std::vector<dos::DirEntry>> entries = view.list_directory(target.folder.host_path);
    for (const dos::DirEntry& entry : entries.value) {
      // Folders are skipped here, unlike in walk_tree.
      if (!entry.is_directory && dos::matches_pattern(target.pattern, entry.dos_name))
        found.push_back(spec.directory_prefix + entry.dos_name);
    }
  }
  for (const std::string& path : found) {
    if (!inside_temporary_directory(path) && !names_run_file(view, path)) paths.push_back(path);
  }
  return paths;
}

}  // namespace vornale
