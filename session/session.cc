#include "session/session.h"

#include <unistd.h>

#include "conversion/conversion_loop.h"
#include "conversion/leftovers.h"
#include "discovery/work_list.h"
#include "screens/help_pages.h"
#include "screens/session_screens.h"
#include "session/command_line.h"
#include "session/folder_claim.h"

namespace vornale {

void reset_screen(platform::Platform& platform) {
  // An ANSI console driver takes ESC [0m as "back to the default colours";
  // without one the characters show, and the clear below removes them.
  platform::run_command(platform, "ECHO \x1b[0m");
  platform.console.set_colour(7, 0);
  platform.console.clear_window();
}

void run_session(SessionState& state, platform::Platform& platform, std::string_view command_tail) {
  reset_screen(platform);
  state.version_text = kVersionText;
  show_banner(state, platform);
  read_command_line(state, command_tail);

  if (state.help_requested == 1) {
    show_help(platform);  // the help course: no summary, no farewell
    return;
  }

  // Another run in this folder: nothing is touched, not even its work files.
  if (!claim_start_folder(state, platform)) return;
  if (!clear_leftovers(platform)) {
    state.leftovers_refused = true;
    return;
  }
  state.run_files_owned = true;
  const std::filesystem::path start_folder = platform.view.host_current_directory();
  try {
    TriedArchives tried;
    prepare_work_list(state, platform, tried);
    if (state.archive_total >= 1) {
      // Rounds go on until one finds no archive untried, or a stop comes.
      do {
        const ConversionResult converted = convert_archives(state, platform, tried);
        state.archives_not_converted += converted.not_converted;
        if (converted.temporary_directory_left) state.temporary_directory_left = true;
        state.stopped_by_signal = converted.stopped_by_signal;
        state.archives_not_started = converted.archives_not_started;
      } while (state.stopped_by_signal == 0 && prepare_next_round(state, platform, tried));
      if (state.stopped_by_signal == 0) show_summary(state, platform);
    }
  } catch (const platform::RunStopped& stopped) {
    // Stopped while the work list was made, or while the summary cleared it.
    state.stopped_by_signal = stopped.signal_number;
  }
  if (state.stopped_by_signal != 0) {
    // The run's files are cleared as after a failure, once none is open.
    try {
      platform.files.close_all();
    } catch (const platform::ProgramFailure&) {
      // Their buffered lines are of no use any more.
    }
    clear_after_failure(state, platform, start_folder);
    return;  // the screen as the stop left it: no summary, no farewell
  }
  show_farewell(platform);
}

void clear_after_failure(const SessionState& state, platform::Platform& platform,
                         const std::filesystem::path& start_folder) {
  if (!state.run_files_owned) return;
  // The failure may have come inside ~VRN, in the middle of its removal.
  if (::chdir(start_folder.c_str()) != 0 || platform.view.follow_host_directory(start_folder) != dos::Error::none) return;
  try {
    clear_leftovers(platform);
  } catch (const platform::ProgramFailure&) {
    // What could not be cleared is cleared by the next run in this folder.
  }
}

int failure_exit_code(const SessionState& state) {
  constexpr int kErrorReport = 1;
  constexpr int kNotEveryArchiveConverted = 3;
  return state.archive_total >= 1 ? kNotEveryArchiveConverted : kErrorReport;
}

int orderly_exit_code(const SessionState& state) {
  constexpr int kNotEveryArchiveConverted = 3;
  constexpr int kStartFolderRefused = 4;
  constexpr int kLeftoversRefused = 2;
  if (state.start_folder_refused) return kStartFolderRefused;
  if (state.leftovers_refused) return kLeftoversRefused;
  return state.archives_not_converted > 0 || state.temporary_directory_left ? kNotEveryArchiveConverted : 0;
}

}  // namespace vornale
