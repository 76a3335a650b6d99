#include "session/start_checks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "conversion/leftovers.h"
#include "conversion/tree_walk.h"
#include "dos/code_page.h"
#include "dos/names.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "record/run_file_names.h"
#include "tools/pkzip/command_line.h"

namespace vornale {

namespace {

// The folder named ~VRN (in any case, as DOS sees it) that `folder` lies in,
// or is: a run's temporary tree, whose contents that run extracts and
// removes. Empty when there is none.
std::filesystem::path temporary_tree_around(const std::filesystem::path& folder) {
  std::filesystem::path walked;
  std::filesystem::path found;
  for (const std::filesystem::path& part : folder) {
    walked /= part;
    if (dos::to_upper_ascii(part.string()) == kWorkFolder) found = walked;
  }
  return found;
}

}  // namespace

std::optional<std::string> start_folder_problem(const dos::View& view) {
  const std::string host = view.host_current_directory().string();
  if (const std::filesystem::path tree = temporary_tree_around(view.host_current_directory()); !tree.empty()) {
    return "the folder " + host + " lies in " + tree.string() +
           ", a run's temporary folder, whose files that run extracts and removes: start vornale "
           "in a folder outside it";
  }
  if (::access(host.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + host + " cannot be written to (" + std::strerror(errno) +
           "): the run keeps its work files there; start vornale in a folder you may write to";
  }
  const std::string dos = view.current_directory();
  const std::size_t longest = deepest_listing_command(dos + "\\").size();
  if (longest > platform::kLongestCommandLine) {
    const std::size_t room = dos.size() - (longest - platform::kLongestCommandLine);
    return "the folder " + host + " is too deep for a DOS command line: its DOS path " + dos +
           " takes " + std::to_string(dos.size()) + " characters, at most " +
           std::to_string(room) + " fit; map a drive to it, as in VORNALE_DRIVES=\"C=" + host +
           "\", or leave VORNALE_DRIVES unset";
  }
  return std::nullopt;
}

std::optional<std::string> start_up_problem(const dos::View& view, bool uses_start_folder) {
  if (uses_start_folder) {
    if (std::optional<std::string> unusable = start_folder_problem(view)) return unusable;
    // While another run works there, its files are its own.
    if (!platform::folder_locked_elsewhere(view.host_current_directory())) {
      if (std::optional<std::string> leftover = leftover_problem(view)) return leftover;
    }
  }
  return settings_problem();
}

std::optional<std::string> settings_problem() {
  // Every archive's packing would fail on it: said once, before the screen.
  if (const char* defaults = std::getenv("PKZIP")) {
    if (std::string wrong = pkzip::default_options_problem(defaults); !wrong.empty()) return wrong;
  }
  std::string problem;
  if (!dos::code_page_setting_from_environment(problem)) return problem;
  return std::nullopt;
}

}  // namespace vornale
