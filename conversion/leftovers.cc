#include "conversion/leftovers.h"

#include <string_view>

#include "conversion/temporary_directory.h"

namespace vornale {
namespace {

// Deletes the files of the current directory that match `pattern`, if any.
void delete_present(platform::Platform& platform, std::string_view pattern) {
  const dos::Result<std::vector<dos::DirEntry>> found = platform.view.find(pattern);
  if (!found.ok()) platform::fail(found.error);
  for (const dos::DirEntry& entry : found.value) {
    if (!entry.is_directory) {
      platform.files.delete_matching(pattern);
      return;
    }
  }
}

}  // namespace

void clear_leftovers(SessionState& state, platform::Platform& platform) {
  for (std::string_view pattern : {"VRNBATCH.BAT", "VORNALE.XQ0", "VORNALE.XQ1", "VORNALE.K??"}) {
    delete_present(platform, pattern);
  }
  platform.files.remove_abandoned_packer_files();
  clear_stale_temporary_directory(state, platform, true);
}

}  // namespace vornale
