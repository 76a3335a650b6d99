/*
 * Makes, empties and finally removes ~VRN, mostly through DOS commands that share the current
 * directory as their state. Because those commands and the tree walk act on wherever that
 * directory points, identities are taken before a move and confirmed after it. Preparing and
 * finishing also consult the run's record before they touch a folder that is already there.
 */
#include "conversion/temporary_directory.h"

#include <string>

#include "conversion/directory_check.h"
#include "conversion/temporary_mark.h"
#include "conversion/tree_walk.h"
#include "record/file_numbers.h"
#include "screens/conversion_screens.h"

namespace vornale {

void empty_temporary_directory(platform::Platform& platform, bool remove_directory) {
  platform::ProgramFiles& files = platform.files;
  platform::run_command(platform, "CD >VORNALE.K1");
  files.open_for_reading(kStartRecordFile, "VORNALE.K1");
  TreeWalk walk;
  walk.start_directory = files.read_line(kStartRecordFile);
  files.close(kStartRecordFile);
  walk.start_directory += "\\";

  const DirectoryIdentity start = current_directory_identity(platform);
  // Taken before the CD, so that the check after it notices a ~VRN replaced in between.
  const DirectoryIdentity temporary = expect_subdirectory(platform, "~VRN");
  platform::run_command(platform, "CD ~VRN");
  confirm_current_directory(platform, temporary);

  show_removal_notice(platform.console);
  walk_level(walk, platform);

  platform::run_command(platform, "CD ..");
  if (remove_directory) {
    // RD goes by name, so the run must stand in the directory it started from.
    confirm_current_directory(platform, start);
    platform::run_command(platform, "RD ~VRN");
  }
  platform::run_command(
      platform, "CD " + walk.start_directory.substr(0, walk.start_directory.size() - 1));
  platform::run_command(platform, "IF EXIST VORNALE.K?? DEL VORNALE.K??");
}

bool prepare_temporary_directory(platform::Platform& platform) {
  const EntryKind kind = entry_kind(platform, "~VRN");
  if (kind == EntryKind::other || (kind == EntryKind::directory && !temporary_directory_marked(platform.view))) {
    const dos::Result<dos::Location> where = platform.view.locate("~VRN");
    platform::fail(dos::message(dos::Error::path_not_found), where.ok() ? where.value.host_path.string() : "~VRN",
                   kind == EntryKind::other ? "not a folder" : "a folder this run did not make");
  }
  if (kind == EntryKind::directory) {
    empty_temporary_directory(platform, false);
    platform.console.print_line("");
    platform.console.print_line("");
    if (!temporary_directory_empty(platform.view)) return false;
  }
  // The pending record comes before MD and the final one after it, so the folder is not made
  // without a trace of whose it is.
  if (kind == EntryKind::missing) mark_pending_temporary_directory(platform);
  const platform::CommandEnd made = platform::run_command_end(platform, "MD ~VRN >NUL");
  // Without the folder nothing can be extracted: the run ends, saying why.
  if (!made.failed_calls.empty() && entry_kind(platform, "~VRN") != EntryKind::directory) {
    const dos::HostFailure& why = made.failed_calls.front();
    platform::fail(dos::message(dos::Error::path_not_found), why.place, why.error_number);
  }
  mark_temporary_directory(platform);
  return true;
}

bool finish_temporary_directory(platform::Platform& platform) {
  if (temporary_directory_present(platform.view) &&
      (!temporary_directory_marked(platform.view) || remove_marked_tree(platform.view) != dos::Error::none)) {
    const dos::Result<dos::Location> where = platform.view.locate("~VRN");
    const std::string path = where.ok() ? where.value.host_path.string() : "~VRN";
    show_temporary_directory_left(platform.console, path);
    return false;
  }
  // Reached only when ~VRN is absent or removed, so a folder that stays keeps its record.
  const dos::Result<dos::Location> mark = platform.view.locate(kTemporaryMark);
  if (mark.ok() && mark.value.exists) platform.files.delete_file(kTemporaryMark);
  return true;
}

}  // namespace vornale
