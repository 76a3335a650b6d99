#include "discovery/work_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/listing_line.h"
#include "discovery/tried_archives.h"
#include "dos/directory_cache.h"
#include "dos/names.h"
#include "record/file_numbers.h"
#include "record/run_file_names.h"
#include "screens/work_list_screens.h"

namespace vornale {
namespace {

// At most this many archives make one round's work list.
constexpr std::size_t kRoundArchives = 10000;

// One of the run's own files in the start folder (the current directory
// while the list is made): the raw listing lists itself while it is
// written, and a listing of the whole start folder (a bare "/S") would name
// all of them. None is the user's archive. Only a path whose last part is
// such a name is looked up.
bool names_run_file(platform::Platform& platform, std::string_view entry) {
  const std::size_t cut = entry.find_last_of("\\:");
  const std::string name = dos::to_upper_ascii(cut == std::string_view::npos ? entry : entry.substr(cut + 1));
  if (!is_run_file_name(name)) return false;
  const dos::Result<dos::Location> listed = platform.view.locate(entry);
  const dos::Result<dos::Location> own = platform.view.locate(name);
  return listed.ok() && own.ok() && listed.value.dos_path == own.value.dos_path;
}

// The work-list line a line of the raw listing gives, if any.
std::optional<std::string> work_list_entry(platform::Platform& platform, const ListingLine& line,
                                           const std::string& directory_prefix, bool recursive) {
  std::string entry;
  if (is_file_entry(line) && !is_work_file_line(line)) {
    if (inside_temporary_directory(directory_prefix)) return std::nullopt;
    entry = directory_prefix + entry_name(line);
  } else if (recursive && !inside_temporary_directory(line.text)) {
    // The bare recursive listing: every line is taken as a path.
    entry = line.text;
  } else {
    return std::nullopt;
  }
  if (names_run_file(platform, entry)) return std::nullopt;
  return entry;
}

// Reads the raw listing, open as kRawListingFile, whole: hands each
// work-list entry to `take`.
void read_raw_listing(platform::Platform& platform, const std::string& directory_prefix, bool recursive,
                      const std::function<void(const std::string&)>& take) {
  platform::ProgramFiles& files = platform.files;
  while (!files.at_end(kRawListingFile)) {
    std::optional<std::string> entry =
        work_list_entry(platform, ListingLine{files.read_line(kRawListingFile)}, directory_prefix, recursive);
    if (entry) take(*entry);
  }
}

// One round's work list, gathered before it is written: the first
// kRoundArchives entries that no earlier round took, a name given twice (by
// two specs, or spelt two ways) once. Another name of the same file (a
// link, a hard link) is listed in the same round: the conversion loop
// converts the file once and names its ZIP for the other.
struct RoundEntries {
  struct Taken {
    std::optional<ArchiveIdentity> identity;
    std::string line;
  };
  const TriedArchives& tried;
  std::vector<std::string> lines;
  std::vector<Taken> taken;
  std::set<std::string> names;  // host paths (or lines naming no file) seen this round
  int beyond = 0;               // untried names past the round's end

  void take(platform::Platform& platform, const std::string& entry) {
    const dos::Result<dos::Location> found = platform.view.locate_name(entry);
    const bool exists = found.ok() && found.value.exists;
    ArchiveIdentity identity;
    const bool is_file = exists && archive_identity(found.value.host_path.string(), identity);
    if (tried.contains(is_file ? &identity : nullptr, entry)) return;
    if (!names.insert(exists ? found.value.host_path.lexically_normal().string() : entry).second) return;
    if (lines.size() >= kRoundArchives) {
      ++beyond;
      return;
    }
    lines.push_back(entry);
    taken.push_back({is_file ? std::optional<ArchiveIdentity>(identity) : std::nullopt, entry});
  }
};

// Lists `file_spec` into VORNALE.XQ1. A folder the listing could not read
// (its archives are not in the listing) is added to `unread` as its host
// path and the reason.
void make_raw_listing(platform::Platform& platform, const std::string& file_spec, std::vector<std::string>& unread) {
  const platform::CommandEnd listed = platform::run_command_end(platform, "DIR " + file_spec + " >" + kRawListingName);
  for (const dos::HostFailure& folder : listed.failed_calls) {
    unread.push_back(folder.place + " (" + std::strerror(folder.error_number) + ")");
  }
}

// After the listings: the folders they could not read are named below the
// preparation line (or the missing-file notice), and count as archives not
// converted.
void name_unread_folders(SessionState& state, platform::Platform& platform, const std::vector<std::string>& unread,
                         bool after_notice) {
  if (unread.empty()) return;
  ++state.archives_not_converted;
  if (after_notice) {
    show_unread_folders(platform.console, platform.console.cursor_row(), unread, false, state.recursive_search);
  } else {
    state.status_row = show_unread_folders(platform.console, state.status_row, unread, true, state.recursive_search);
  }
}

// Takes the entries of one spec's listing; the number of entries it gave.
int list_spec(platform::Platform& platform, const ListedSpec& spec, RoundEntries& round,
              std::vector<std::string>& unread) {
  if (!spec.entry.empty()) {
    // A file named exactly: it needs no listing. A work file an earlier
    // run left there has been cleared by now.
    if (names_run_file(platform, spec.entry)) return 0;
    round.take(platform, spec.entry);
    return 1;
  }
  platform::ProgramFiles& files = platform.files;
  make_raw_listing(platform, spec.file_spec, unread);
  files.open_for_reading(kRawListingFile, kRawListingName);
  int given = 0;
  {
    // The listing's entries are looked up as the folders were at the first:
    // nothing changes them while it is read.
    dos::DirectoryCache::Moment moment(platform.view.folder_cache());
    read_raw_listing(platform, spec.directory_prefix, spec.recursive_search, [&](const std::string& entry) {
      ++given;
      round.take(platform, entry);
    });
  }
  files.close(kRawListingFile);
  files.delete_file(kRawListingName);
  return given;
}

// Lists every spec, in the order given, writes the round's work list and
// takes its entries into `tried`. The words that matched nothing go to
// `absent`, the folders a listing could not read to `unread`.
void list_round(SessionState& state, platform::Platform& platform, TriedArchives& tried,
                std::vector<std::string>& absent, std::vector<std::string>& unread) {
  platform::ProgramFiles& files = platform.files;
  state.archives_before_round = static_cast<int>(tried.taken());
  RoundEntries round{tried, {}, {}, {}, 0};
  for (const ListedSpec& spec : specs_of(state, SpecShown::as_listed)) {
    const int given = spec.names_nothing ? 0 : list_spec(platform, spec, round, unread);
    if (given == 0 && std::find(absent.begin(), absent.end(), spec.shown) == absent.end())
      absent.push_back(spec.shown);
  }
  for (const RoundEntries::Taken& entry : round.taken)
    tried.add(entry.identity ? &*entry.identity : nullptr, entry.line);
  files.open_for_writing(kNewWorkListFile, kWorkListName);
  for (const std::string& entry : round.lines) files.write_line(kNewWorkListFile, entry);
  files.close(kNewWorkListFile);
  if (round.lines.empty()) files.delete_file(kWorkListName);
  // Counted once the work list is written: a run that fails before has
  // touched no archive.
  state.archive_total = static_cast<int>(tried.taken()) + round.beyond;
}

}  // namespace

bool inside_temporary_directory(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t end; (end = path.find('\\', start)) != std::string_view::npos; start = end + 1) {
    if (dos::to_upper_ascii(path.substr(start, end - start)) == kWorkFolder) return true;
  }
  return false;
}

std::vector<ListedSpec> specs_of(const SessionState& state, SpecShown named) {
  if (!state.listed_specs.empty()) return state.listed_specs;
  ListedSpec alone;
  alone.shown = named == SpecShown::as_typed ? state.command_text : state.file_spec;
  alone.file_spec = state.file_spec;
  alone.directory_prefix = state.directory_prefix;
  alone.recursive_search = state.recursive_search;
  return {alone};
}

void prepare_work_list(SessionState& state, platform::Platform& platform, TriedArchives& tried) {
  platform::Console& console = platform.console;
  state.status_row = console.cursor_row();
  state.session_start = platform.clock.seconds_since_midnight();
  show_preparation_line(console, state.status_row, state.recursive_search);

  std::vector<std::string> absent;
  std::vector<std::string> unread;
  list_round(state, platform, tried, absent, unread);
  if (state.archive_total == 0) {
    // The notice names the words as typed.
    state.file_spec.clear();
    for (const std::string& spec : absent) state.file_spec += (state.file_spec.empty() ? "" : " ") + spec;
    show_missing_file_notice(console, state.file_spec);
  } else if (!absent.empty()) {
    // Only a run of several specs gets here: a list of one that matched
    // nothing found no archive.
    state.status_row = show_absent_specs(console, state.status_row, absent, state.recursive_search);
  }
  name_unread_folders(state, platform, unread, state.archive_total == 0);
}

bool prepare_next_round(SessionState& state, platform::Platform& platform, TriedArchives& tried) {
  // The last round's work list is still open for reading, under the number
  // the raw listing takes.
  platform.files.close(kWorkListFile);
  std::vector<std::string> absent;
  std::vector<std::string> unread;
  list_round(state, platform, tried, absent, unread);
  return state.archives_before_round < static_cast<int>(tried.taken());
}

}  // namespace vornale
