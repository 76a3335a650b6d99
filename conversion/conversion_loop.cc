#include "conversion/conversion_loop.h"

#include <optional>
#include <string>

#include "conversion/archive_outcome.h"
#include "conversion/archive_record.h"
#include "conversion/conversion_script.h"
#include "conversion/converted_archives.h"
#include "conversion/tree_walk.h"
#include "conversion/work_folder.h"
#include "dos/directory_cache.h"
#include "record/file_numbers.h"
#include "record/run_file_names.h"
#include "run/conversion_record.h"
#include "screens/conversion_screens.h"

namespace vornale {
namespace {

// Every level listing's command, "DIR >" + start directory + "\" +
// "VORNALE.K99" at the longest, must fit a command line; a start directory
// too deep for it ends the run here, before anything is extracted, rather
// than with its files left in ~VRN. The program's start-up refuses such a
// folder with a line of its own; this holds for a run driven otherwise.
void check_start_directory_fits(platform::Platform& platform) {
  const std::string deepest = deepest_listing_command(platform.view.current_directory() + "\\");
  if (deepest.size() > platform::kLongestCommandLine) {
    platform::fail("Illegal function call", platform.view.host_current_directory().string(),
                   "too deep a folder for the command lines of the removal");
  }
}

// Whether the system stopped a tool for want of memory since `kills` was
// counted (it then holds the new count); the temporary file a packer so
// stopped left beside the ZIP goes at once.
bool memory_ran_out(platform::Platform& platform, std::string_view archive_path, std::uint64_t& kills) {
  const std::uint64_t now = platform::out_of_memory_kills();
  if (now <= kills) return false;
  kills = now;
  platform.files.remove_abandoned_packer_files_beside(archive_path);
  return true;
}

// The archives of the work list after the current line.
int archives_left_in_list(platform::ProgramFiles& files) {
  int left = 0;
  while (!files.at_end(kWorkListFile)) {
    if (extension_dot(files.read_line(kWorkListFile))) ++left;
  }
  return left;
}

// A stop while the script of `archive_path` ran: the archive stays as it
// is, unless its ZIP was already put in place whole and checked, when the
// guarded delete the script was about to make is made here.
bool finish_interrupted_archive(platform::Platform& platform, std::string_view archive_path,
                                int keep_archives, const ZipStamp& zip_before) {
  const run::ConversionOutcome recorded = run::conversion_outcome();
  if (keep_archives == 0 && recorded.extracted && recorded.packed && !recorded.deleted && !recorded.refused) {
    run::delete_converted_archive(platform.view, script_argument(archive_path));
  }
  std::string why_kept;
  return archive_converted(platform, archive_path, keep_archives, zip_before, why_kept);
}

// The archive's ZIP, once its script ran: the run's output, or one it
// added to, never an archive of a later round.
void note_zip_made(platform::Platform& platform, const std::string& archive_path, TriedArchives& tried) {
  const dos::Result<dos::Location> zip = platform.view.locate_name(zip_path_of(archive_path));
  ArchiveIdentity identity;
  if (zip.ok() && zip.value.exists && archive_identity(zip.value.host_path.string(), identity))
    tried.add_made(identity);
}

}  // namespace

ConversionResult convert_archives(SessionState& state, platform::Platform& platform,
                                  TriedArchives& tried) {
  platform::ProgramFiles& files = platform.files;
  ConversionResult result;
  ConvertedArchives converted;
  // The header opens the first round only.
  if (state.archives_before_round == 0) show_opening_header(platform.console, state.status_row);
  files.open_for_reading(kWorkListFile, kWorkListName);
  check_start_directory_fits(platform);

  std::uint64_t memory_kills = platform::out_of_memory_kills();

  // place is the entry's place among every archive the run found; skipped
  // lines count too.
  for (int place = state.archives_before_round + 1; !files.at_end(kWorkListFile); ++place) {
    const std::string archive_path = files.read_line(kWorkListFile);
    if (!extension_dot(archive_path)) {
      show_skipped_line(platform.console, archive_path);
      continue;
    }
    // The archive's lookups take the folders' notices once, and again after
    // each change of the run's own and each program run; a program not
    // seen to end (a stop) keeps every lookup taking them.
    dos::DirectoryCache::Moment moment(platform.view.folder_cache());
    // Another name of an archive already converted (a link, a hard link):
    // it stays, and counts as converted.
    if (const std::optional<std::string> zip = converted.zip_holding(platform, archive_path)) {
      show_already_converted_line(platform.console, archive_path, *zip);
      continue;
    }
    const ArchiveBefore archive = archive_before(platform, archive_path);
    // Where a stop finds the archive: not begun, its script at work, or done.
    enum class Stage { not_begun, at_work, done } stage = Stage::not_begun;
    ZipStamp zip_before;
    HeldArchive held;
    try {
      platform::stop_if_asked();
      // No archive is converted without its line in the log.
      std::string no_room;
      if (!log_has_room(state, archive, no_room)) {
        platform.console.print_line("\xFE Archive conserv\x82" "e, le journal est plein: " + archive_path);
        ++result.not_converted;
        note_kept(state, platform, archive_path, archive, "", no_room);
        continue;
      }
      if (!prepare_work_folder(platform)) {
        show_kept_line(platform.console, archive_path);
        ++result.not_converted;
        note_kept(state, platform, archive_path, archive, "", std::string(kWorkFolder) + " could not be emptied before it");
        continue;
      }
      show_progress_line(platform.console, place, state.archive_total, archive_path,
                         state.keep_archives);
      write_conversion_script(platform, archive_path, state.keep_archives);
      zip_before = zip_stamp(platform, archive_path);
      held = converted.hold(platform, archive_path);
      begin_conversion(platform.view, script_argument(archive_path), held.own());
      stage = Stage::at_work;
      platform::run_command(platform, "VRNBATCH");
      stage = Stage::done;
      std::string why_kept;
      if (archive_converted(platform, archive_path, state.keep_archives, zip_before, why_kept)) {
        note_converted(state, platform, archive_path, archive, code_page_taken());
        converted.add(held, zip_path_of(archive_path));
      } else {
        ++result.not_converted;
        if (!why_kept.empty()) platform.console.print_line(why_kept);
        note_kept(state, platform, archive_path, archive, code_page_taken(),
                  memory_ran_out(platform, archive_path, memory_kills)
                      ? "memory ran out: the system stopped a tool"
                      : kept_reason(platform, archive_path, state.keep_archives));
      }
      note_zip_made(platform, archive_path, tried);
      files.delete_file(kScriptName);
      write_work_folder_marker(files);
      empty_work_folder(platform, true);
      if (!finish_work_folder(platform)) result.temporary_directory_left = true;
      platform.console.print_line("");
      platform.console.print_line("");
    } catch (const platform::RunStopped& stopped) {
      result.stopped_by_signal = stopped.signal_number;
      if (stage == Stage::at_work) {
        if (finish_interrupted_archive(platform, archive_path, state.keep_archives, zip_before)) {
          note_converted(state, platform, archive_path, archive, code_page_taken());
        } else {
          ++result.not_converted;
          note_kept(state, platform, archive_path, archive, code_page_taken(), "interrupted");
        }
      }
      // Those of this round's work list, and those found for later rounds.
      result.archives_not_started = (stage == Stage::not_begun ? 1 : 0) + archives_left_in_list(files) +
                                    state.archive_total - static_cast<int>(tried.taken());
      return result;
    }
  }
  return result;
}

}  // namespace vornale
