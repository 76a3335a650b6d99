/*
 * Turns a host folder into a DOS view by parsing a one-entry drive map and creating the view from
 * it; failure at either step becomes an exception, so callers get a usable view or none.
 */
#include "tests/support/drive_view.h"

#include <stdexcept>
#include <string>

#include "dos/directory_cache.h"
#include "run/run_names.h"

namespace test_support {

dos::View drive_view(const std::filesystem::path& root, const std::filesystem::path& cwd) {
  std::string problem;
  std::optional<dos::DriveMap> drives = dos::DriveMap::parse("C=" + root.string(), problem);
  if (!drives) throw std::runtime_error("drive map: " + problem);
  dos::Result<dos::View> view =
      dos::View::create(*drives, cwd.empty() ? root : cwd, dos::directory_cache(run::process_run_names()));
  if (!view.ok()) throw std::runtime_error("no view of the test drive " + root.string());
  return std::move(view.value);
}

}  // namespace test_support
