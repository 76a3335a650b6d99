/*
 * Locks the current directory first, then the spec_folders in order, and stops at the first lock
 * not held. That folder goes to the refusal screen and into a note in the session state.
 */
#include "session/folder_claim.h"

#include "platform/folder_lock.h"
#include "screens/session_screens.h"

namespace vornale {

bool claim_start_folder(SessionState& state, platform::Platform& platform) {
  const std::string start = platform.view.host_current_directory().string();
  std::string refused = start;
  platform::FolderLock lock = platform::lock_folder(start);
  for (const std::string& folder : state.spec_folders) {
    // Tested before refused moves on: if the first spec folder is busy, the loop ends with its
    // name still in refused, and the second is not tried.
    if (lock != platform::FolderLock::held) break;
    refused = folder;
    lock = platform::lock_folder(folder);
  }
  if (lock == platform::FolderLock::held) return true;
  const bool busy = lock == platform::FolderLock::busy;
  show_folder_refusal(platform, busy, refused == start ? "" : refused);
  state.notes_after_screen.push_back(
      busy ? "the folder " + refused + " is in use by another run: nothing was changed; start again once that run has ended"
           : "the folder " + refused + " cannot be locked (it cannot be opened, or its file system has no locks): nothing was changed");
  state.start_folder_refused = true;
  return false;
}

}  // namespace vornale
