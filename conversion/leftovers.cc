/*
 * Decides whether the names a run needs in its start folder are free or hold only what an earlier
 * run left, and clears the latter. The checks for the folder, the script and the work files each
 * return a line of text for the first thing in the way, or nothing, and change nothing. Deleting
 * starts only after all three have found no problem, so the later steps can go by name without
 * looking at contents again.
 */
#include "conversion/leftovers.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "conversion/conversion_script.h"
#include "conversion/work_file_contents.h"
#include "conversion/work_folder.h"
#include "dos/names.h"
#include "record/run_file_names.h"
#include "screens/conversion_screens.h"

namespace vornale {
namespace {

constexpr std::string_view kExtractorLine = "LHA x ";
// What lies between "LHA x " and this ending is the archive's path.
const std::string kExtractorLineEnd = std::string(" ") + kWorkFolder + "\\ *.*";
constexpr std::string_view kAgain = ", then start vornale again";

enum class HostKind { missing, file, folder, link, other };

HostKind host_kind(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the link itself, so a link to a folder counts as a link and is not taken for
  // the folder. Any failure of the call, not only an absent name, gives missing.
  if (::lstat(path.c_str(), &info) != 0) return HostKind::missing;
  if (S_ISLNK(info.st_mode)) return HostKind::link;
  if (S_ISDIR(info.st_mode)) return HostKind::folder;
  return S_ISREG(info.st_mode) ? HostKind::file : HostKind::other;
}

std::string kind_name(HostKind kind) {
  switch (kind) {
    case HostKind::folder: return "a folder";
    case HostKind::link: return "a link";
    case HostKind::file: return "a file";
    default: return "a special file";
  }
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A work file's first bytes, enough to tell its kind: a run's listing may
// be long, and what follows is judged as a line cut short would be.
std::string read_start(const std::filesystem::path& path) {
  constexpr std::size_t kEnough = 1 << 20;
  std::ifstream file(path, std::ios::binary);
  std::string text(kEnough, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer leaves zero bytes behind what was read; cutting to gcount keeps
  // them out of the judgement.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// The run's commands delete every name these match.
bool deleted_by_the_run(std::string_view dos_name) {
  return dos::matches_pattern("VORNALE.XQ?", dos_name) || dos::matches_pattern("VORNALE.K??", dos_name);
}

// A name that cannot be located or does not exist is no obstacle. The kind is settled before the
// record is consulted, so a file or a link under that name is refused whatever the record says.
std::optional<std::string> temporary_directory_problem(const dos::View& view) {
  const dos::Result<dos::Location> where = view.locate(kWorkFolder);
  if (!where.ok() || !where.value.exists) return std::nullopt;
  const HostKind kind = host_kind(where.value.host_path);
  if (kind != HostKind::folder) {
    return quoted(where.value.host_path) + " is " + kind_name(kind) +
           ", not the temporary folder of a run: the run needs the name ~VRN; rename or move it" +
           std::string(kAgain);
  }
  if (!work_folder_is_runs(view)) {
    return quoted(where.value.host_path) +
           " was not made by a run (VORNALE.VRN beside it does not name it): the run would empty it; "
           "rename or move it, or remove it if nothing in it is yours" +
           std::string(kAgain);
  }
  return std::nullopt;
}

std::optional<std::string> script_problem(const dos::View& view) {
  const dos::Result<dos::Location> where = view.locate(kScriptName);
  if (!where.ok() || !where.value.exists) return std::nullopt;
  const HostKind kind = host_kind(where.value.host_path);
  // The kind is tested first, so only a regular file is opened and read here; reading a pipe could
  // block.
  if (kind != HostKind::file || !holds_conversion_script(read_whole(where.value.host_path))) {
    return quoted(where.value.host_path) + " is " + (kind == HostKind::file ? "no conversion script" : kind_name(kind)) +
           ": the run writes its script under that name; rename or move it" + std::string(kAgain);
  }
  if (where.value.read_only) {
    return quoted(where.value.host_path) + ", the script of an earlier run, is read-only: remove it (rm " +
           quoted(where.value.host_path) + ")" + std::string(kAgain);
  }
  return std::nullopt;
}

std::optional<std::string> work_file_problem(const dos::View& view) {
  const dos::Result<std::vector<dos::DirEntry>> found = view.find("VORNALE.*");
  if (!found.ok()) return std::nullopt;
  const std::filesystem::path folder = view.host_current_directory();
  for (const dos::DirEntry& entry : found.value) {
    if (!is_work_file_name(entry.dos_name) && !deleted_by_the_run(entry.dos_name)) continue;
    const std::filesystem::path path = folder / entry.host_name;
    const HostKind kind = host_kind(path);
    // A name caught by the wildcards alone, such as VORNALE.XQ7, is refused whatever it holds: it
    // is not a name the run writes, but its commands would delete it.
    if (!is_work_file_name(entry.dos_name)) {
      return quoted(path) + " is no work file of a run, but a run deletes every VORNALE.XQ? and "
             "VORNALE.K??: rename or move it" + std::string(kAgain);
    }
    if (kind != HostKind::file) {
      return quoted(path) + " is " + kind_name(kind) + ", not a work file of a run: the run needs the name " +
             entry.dos_name + "; rename or move it" + std::string(kAgain);
    }
    // Contents are read only after the kind check above, so no link is followed and no pipe is
    // waited on.
    if (!holds_work_file_contents(entry.dos_name, read_start(path))) {
      return quoted(path) + " holds no work file of a run: the run writes its own " + entry.dos_name +
             " there; rename or move it" + std::string(kAgain);
    }
    if (entry.read_only) {
      return quoted(path) + ", a work file of an earlier run, is read-only: remove it (rm " + quoted(path) +
             ")" + std::string(kAgain);
    }
  }
  return std::nullopt;
}

}  // namespace

bool holds_conversion_script(const std::string& text) {
  // Empty (killed before it was written: it is written at once when it is
  // closed), or a script through at least the extractor's line, which names
  // its archive. Its first lines alone, "@ECHO OFF" and the like, are any
  // batch file's.
  if (text.empty()) return true;
  // The line break in front ties the match to the start of a line; the 2 added below steps over
  // that CR LF.
  const std::size_t start = text.find(std::string("\r\n") + std::string(kExtractorLine));
  if (start == std::string::npos) return false;
  const std::size_t path_start = start + 2 + kExtractorLine.size();
  const std::size_t line_end = text.find("\r\n", path_start);
  if (line_end == std::string::npos) return false;
  const std::string_view line = std::string_view(text).substr(path_start, line_end - path_start);
  if (line.size() <= kExtractorLineEnd.size() ||
      line.substr(line.size() - kExtractorLineEnd.size()) != kExtractorLineEnd) {
    return false;
  }
  const std::string_view archive_path = line.substr(0, line.size() - kExtractorLineEnd.size());
  if (!extension_dot(archive_path)) return false;
  // The script is built anew from the path found in the text, once for each value of
  // keep_archives, and the text must be a prefix of one of the two. A text longer than the script
  // fails the comparison, so an added line is noticed as well as a changed one.
  for (int keep_archives : {0, 1}) {
    const std::string script = conversion_script_text(archive_path, keep_archives);
    if (script.compare(0, text.size(), text) == 0) return true;
  }
  return false;
}

// Stops at the first problem, in the order folder, script, work files, so one line at most is
// reported at a time.
std::optional<std::string> leftover_problem(const dos::View& view) {
  if (std::optional<std::string> problem = temporary_directory_problem(view)) return problem;
  if (std::optional<std::string> problem = script_problem(view)) return problem;
  return work_file_problem(view);
}

bool clear_leftovers(platform::Platform& platform) {
  // Everything is judged before anything is deleted: a foreign VORNALE.XQ0 leaves even a marked
  // ~VRN in place.
  if (const std::optional<std::string> problem = leftover_problem(platform.view)) {
    show_leftover_problem(platform.console, *problem);
    return false;
  }
  if (work_folder_present(platform.view)) {
    // The tree goes first; when it cannot be removed, the work files and the script are still
    // there.
    if (const dos::Error error = remove_work_folder_tree(platform.view); error != dos::Error::none) {
      const dos::Result<dos::Location> where = platform.view.locate(kWorkFolder);
      const std::string path = quoted(where.ok() ? where.value.host_path : kWorkFolder);
      show_leftover_problem(platform.console, path + ", left by an earlier run, cannot be removed (" +
                                         std::string(dos::message(error)) + "): remove it (chmod -R u+rwx " + path + " && rm -r " + path +
                                         ")" + std::string(kAgain));
      return false;
    }
  }
  const dos::Result<std::vector<dos::DirEntry>> found = platform.view.find("VORNALE.*");
  if (!found.ok()) platform::fail_at(found.error, platform.view.host_current_directory().string(), 0);
  // The listing was taken beforehand, so deleting does not disturb the loop. Other names it
  // matched, such as VORNALE.TXT, are passed over.
  for (const dos::DirEntry& entry : found.value) {
    if (is_work_file_name(entry.dos_name)) platform.files.delete_file(entry.dos_name);
  }
  const dos::Result<dos::Location> script = platform.view.locate(kScriptName);
  if (script.ok() && script.value.exists) platform.files.delete_file(kScriptName);
  platform.files.remove_abandoned_packer_files();
  return true;
}

}  // namespace vornale
