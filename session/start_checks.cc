#include "session/start_checks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion/tree_walk.h"
#include "platform/platform.h"

namespace vornale {

std::optional<std::string> start_folder_problem(const dos::View& view) {
  const std::string host = view.host_current_directory().string();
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

}  // namespace vornale
