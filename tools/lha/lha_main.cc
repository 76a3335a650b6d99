/*
 * Carries one LHA command from its arguments to an exit code. The arguments, the DOS view and the
 * code page setting are settled first, with failures on standard error; later messages go through
 * one Output on standard output. The archive is located and opened for every command. Listing and
 * testing return from there, and extraction goes on to prepare a destination and open it as a
 * DestTree. A whole extraction that ends without failure can also be recorded, tying the archive
 * to the folder it went into.
 */
#include "tools/lha/lha_main.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "dos/code_page.h"
#include "dos/directory_cache.h"
#include "dos/error.h"
#include "dos/view.h"
#include "run/conversion_record.h"
#include "run/run_names.h"
#include "tools/lha/archive.h"
#include "tools/lha/command_line.h"
#include "tools/lha/dest_tree.h"
#include "tools/lha/extractor.h"
#include "tools/lha/listing.h"
#include "tools/lha/output.h"
#include "tools/printable_name.h"

namespace lha {
namespace {

// Also returned when the DOS view, the code page setting or the destination cannot be used.
constexpr int kUsageOrArchiveError = 2;

// The host's error number is turned into a DOS error first, so the wording matches that of failed
// DOS lookups.
std::string errno_text(int error_number) {
  return std::string(dos::message(dos::from_errno(error_number)));
}

// A dot counts only after the last separator or drive colon: "A.B\PACK" has no extension (dot at
// 1, separator at 3). "PACK." has one, so ".LZH" is not tried for it.
bool has_extension(const std::string& dos_path) {
  const std::size_t last_separator = dos_path.find_last_of("\\/:");
  const std::size_t dot = dos_path.rfind('.');
  return dot != std::string::npos &&
         (last_separator == std::string::npos || dot > last_separator);
}

// The archive's location: as given, else with ".LZH" added when it has no
// extension and does not exist as given.
dos::Result<dos::Location> locate_archive(const dos::View& view, const std::string& dos_path) {
  dos::Result<dos::Location> found = view.locate(dos_path);
  // A file that exists without an extension wins over its ".LZH" namesake. When the second look
  // finds nothing, `found` still holds the first result and decides the error.
  if (found.ok() && !found.value.exists && !has_extension(dos_path)) {
    dos::Result<dos::Location> with_extension = view.locate(dos_path + ".LZH");
    if (with_extension.ok() && with_extension.value.exists) return with_extension;
  }
  if (found.ok() && !found.value.exists) return dos::Error::file_not_found;
  if (found.ok() && found.value.is_directory) return dos::Error::access_denied;
  return found;
}

// A folder named with a final separator (~VRN\) is that folder; "C:\" and "\" stay roots.
std::string folder_path(std::string dos_path) {
  // "~VRN\" becomes "~VRN"; "C:\" is cut to "C:" and "\" to nothing, and the check after the loop
  // gives these two their separator back.
  while (!dos_path.empty() && (dos_path.back() == '\\' || dos_path.back() == '/')) {
    dos_path.pop_back();
  }
  if (dos_path.empty() || (dos_path.size() == 2 && dos_path[1] == ':')) dos_path += '\\';
  return dos_path;
}

// The destination folder on the host, made when missing (its parent must exist).
std::optional<std::filesystem::path> prepare_destination(const dos::View& view,
                                                         const std::string& dos_path,
                                                         std::string& problem) {
  const dos::Result<dos::Location> found = view.locate(folder_path(dos_path));
  if (!found.ok()) {
    problem = std::string(dos::message(found.error));
    return std::nullopt;
  }
  if (found.value.exists && !found.value.is_directory) {
    problem = "not a folder";
    return std::nullopt;
  }
  if (!found.value.exists) {
    // EEXIST is let through, as the folder may have appeared since the lookup.
    if (mkdir(found.value.host_path.c_str(), 0755) != 0 && errno != EEXIST) {
      problem = errno_text(errno);
      return std::nullopt;
    }
    // Usable by its owner whatever the umask (read by setting it; one thread yet).
    const mode_t mask = umask(0);
    umask(mask);
    // With a umask of 0277, 0755 is cut to 0500, and the 0700 gives the owner back the right to
    // write; with 022 the mode stays 0755.
    chmod(found.value.host_path.c_str(), (0755 & ~mask) | 0700);
  }
  return found.value.host_path;
}

// The line is built first and handed over in one call, ended by CR LF as on DOS.
void print_error(const std::string& text) {
  const std::string line = "LHA: " + text + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// "*.*" (or no pattern): the archive is extracted whole.
bool takes_every_entry(const std::vector<std::string>& patterns) {
  // One other pattern is enough for false, even beside "*.*". A wrong false only leaves an
  // extraction unrecorded, while a wrong true would record a partial one as whole.
  for (const std::string& pattern : patterns) {
    if (pattern != "*.*" && pattern != "*") return false;
  }
  return true;
}

}  // namespace

int lha_main(const std::vector<std::string>& args) {
  std::string problem;
  const std::optional<CommandLine> line = parse_command_line(args, problem);
  if (!line) {
    print_error(problem);
    print_error(kUsage);
    return kUsageOrArchiveError;
  }
  const std::optional<dos::View> view =
      dos::View::from_environment(dos::directory_cache(run::process_run_names()), problem);
  if (!view) {
    print_error(problem);
    return kUsageOrArchiveError;
  }
  const std::optional<dos::CodePageSetting> code_pages = dos::code_page_setting_from_environment(problem);
  if (!code_pages) {
    print_error(problem);
    return kUsageOrArchiveError;
  }
  Output out(stdout);
  const std::string shown_archive = tools::printable_name(line->archive);
  // The looks for the archive and the destination take the folders' notices
  // once: nothing is changed between them.
  std::optional<dos::DirectoryCache::Moment> lookups;
  // Held in an optional so that it can be ended before extraction; an early return ends it by
  // destruction.
  lookups.emplace(view->folder_cache());
  const dos::Result<dos::Location> archive_location = locate_archive(*view, line->archive);
  if (!archive_location.ok()) {
    out.line("Cannot open " + shown_archive + ": " +
             std::string(dos::message(archive_location.error)));
    run::record_kept_reason("cannot be opened: " + std::string(dos::message(archive_location.error)));
    return kUsageOrArchiveError;
  }
  int error_number = 0;
  // The name's own file, taken before it is opened: the run's delete of the
  // archive checks it is still this file.
  struct stat entry {};
  // lstat describes the name itself, so a symbolic link is seen as the link and not its target. A
  // failure does not stop the run, it only rules out the record at the end.
  const bool entry_known = ::lstat(archive_location.value.host_path.c_str(), &entry) == 0;
  std::optional<Archive> archive = Archive::open(archive_location.value.host_path, error_number);
  if (!archive) {
    out.line("Cannot open " + shown_archive + ": " + errno_text(error_number));
    // The printed line has the DOS wording, the record the host's own text for the same error.
    run::record_kept_reason("cannot be opened: " + std::string(std::strerror(error_number)));
    return kUsageOrArchiveError;
  }
  const std::string shown_location = tools::printable_name(archive_location.value.dos_path);

  if (line->command == Command::list) {
    out.line("Archive " + shown_location);
    return list_entries(*archive, line->patterns, *code_pages, out);
  }
  if (line->command == Command::test) {
    out.line("Testing " + shown_location);
    // The null tree makes this a test: the same routine and exit codes as extraction, with no
    // destination to prepare.
    return exit_code(extract_entries(*archive, nullptr, false, line->patterns, *code_pages, out));
  }

  // Without a DEST argument, the host path of the current directory is written into and its DOS
  // path is shown.
  std::filesystem::path destination = view->host_current_directory();
  std::string shown_destination = view->current_directory();
  if (line->destination) {
    shown_destination = tools::printable_name(*line->destination);
    const auto prepared = prepare_destination(*view, *line->destination, problem);
    if (!prepared) {
      out.line("Cannot use " + shown_destination + " as the destination: " + problem);
      return kUsageOrArchiveError;
    }
    destination = *prepared;
  }
  // Ended before the tree is opened, since extraction is about to change folders.
  lookups.reset();
  std::optional<DestTree> tree = DestTree::open(destination, error_number);
  if (!tree) {
    out.line("Cannot use " + shown_destination + " as the destination: " +
             errno_text(error_number));
    return kUsageOrArchiveError;
  }
  out.line("Extracting from " + shown_location + " into " + shown_destination);
  const bool keep_folders = line->command == Command::extract;
  const RunSummary summary = extract_entries(*archive, &*tree, keep_folders, line->patterns, *code_pages, out);
  const int code = exit_code(summary);
  // Recorded whatever the exit code, unlike the extraction itself below.
  run::record_code_page(dos::code_page_name(summary.code_page));
  if (!summary.failure.empty()) run::record_kept_reason(summary.failure);
  // A run of "x A *.TXT" may end with 0 and still stops here, because entries outside the pattern
  // may remain only in the archive.
  if (code != 0 || !entry_known || !takes_every_entry(line->patterns)) return code;
  // The folder as it was opened and written into, whatever its name leads
  // to by now.
  if (tree->identity()) run::record_archive_extracted(entry, archive->file_info(), *tree->identity());
  // Still 0 when the tree has no identity: the extraction then just goes unrecorded.
  return code;
}

}  // namespace lha
