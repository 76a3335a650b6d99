#include "conversion/temporary_directory.h"

#include <string>

#include "conversion/directory_check.h"
#include "conversion/tree_walk.h"

namespace vornale {
namespace {

constexpr int kRecordFile = 3;  // the start-directory record

}  // namespace

void empty_temporary_directory(SessionState& state, platform::Platform& platform,
                               bool remove_directory) {
  platform::ProgramFiles& files = platform.files;
  platform::run_command(platform, "CD >VORNALE.K1");
  files.open_for_reading(kRecordFile, "VORNALE.K1");
  state.start_directory = files.read_line(kRecordFile);
  files.close(kRecordFile);
  state.start_directory += "\\";
  state.depth = 2;

  const DirectoryIdentity start = current_directory_identity(platform);
  const DirectoryIdentity temporary = expect_subdirectory(platform, "~VRN");
  platform::run_command(platform, "CD ~VRN");
  confirm_current_directory(platform, temporary);

  platform.console.set_colour(7);
  platform.console.print_line("");
  platform.console.print_text("\xFE Effacement du r\x82pertoire temporaire... ");
  walk_level(state, platform);

  platform::run_command(platform, "CD ..");
  if (remove_directory) {
    confirm_current_directory(platform, start);
    platform::run_command(platform, "RD ~VRN");
  }
  platform::run_command(
      platform, "CD " + state.start_directory.substr(0, state.start_directory.size() - 1));
  platform::run_command(platform, "IF EXIST VORNALE.K?? DEL VORNALE.K??");
}

void clear_stale_temporary_directory(SessionState& state, platform::Platform& platform,
                                     bool remove_directory) {
  const EntryKind kind = entry_kind(platform, "~VRN");
  if (kind == EntryKind::missing) return;
  if (kind == EntryKind::other) platform::fail(dos::Error::path_not_found);
  empty_temporary_directory(state, platform, remove_directory);
  platform.console.print_line("");
  platform.console.print_line("");
}

}  // namespace vornale
