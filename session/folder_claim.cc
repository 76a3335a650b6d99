/*
 * Claims the folders of a run one after another and turns the first refusal into a screen line and
 * a flag.
 */
#include "session/folder_claim.h"

#include "platform/folder_lock.h"
#include "screens/session_screens.h"

namespace vornale {

bool claim_start_folder(SessionState& state, platform::Platform& platform) {
  platform::FolderLock lock = platform::lock_folder(platform.view.host_current_directory());
  for (const std::string& folder : state.spec_folders) {
    // Skipping the rest after a failure keeps the first result for the choice of refusal line.
    if (lock == platform::FolderLock::held) lock = platform::lock_folder(folder);
  }
  if (lock == platform::FolderLock::held) return true;
  show_folder_refusal(platform, lock == platform::FolderLock::busy);
  state.start_folder_refused = true;
  return false;
}

}  // namespace vornale
