#include "conversion/leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "conversion/temporary_directory.h"
#include "tools/packer_temporaries.h"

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

// A packer killed while it wrote an archive of this folder left its
// temporary file; one still held belongs to a packer of another run.
void remove_abandoned_packer_files(platform::Platform& platform) {
  const int folder = ::open(platform.view.host_current_directory().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  tools::remove_abandoned_packer_temporaries(folder);
  ::close(folder);
}

}  // namespace

void clear_leftovers(SessionState& state, platform::Platform& platform) {
  for (std::string_view pattern : {"VRNBATCH.BAT", "VORNALE.XQ0", "VORNALE.XQ1", "VORNALE.K??"}) {
    delete_present(platform, pattern);
  }
  remove_abandoned_packer_files(platform);
  clear_stale_temporary_directory(state, platform, true);
}

}  // namespace vornale
