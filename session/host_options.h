// The options a Linux user gives before the file specs: a word before "--"
// that starts with "-" is an option by its spelling alone, read as the
// shell gave it (its case kept), before the DOS tail is formed. Any word the
// table does not know stops the run before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vornale {

struct HostOptions {
  bool dry_run = false;  // -n, --dry-run
  bool usage = false;    // -h, --help
  bool version = false;  // --version
  // The other words, in their order: file specs and DOS switches ("--"
  // left out, the words after it taken as they are).
  std::vector<std::string> words;
};

// Nothing, with `problem` the one line to show ("unknown option '-N'; see
// vornale --help"), when a word reads as an option the program lacks.
std::optional<HostOptions> read_host_options(const std::vector<std::string>& arguments,
                                             std::string& problem);

}  // namespace vornale
