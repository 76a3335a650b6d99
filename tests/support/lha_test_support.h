// What the LHA.EXE tests share: running the built tool in a sandbox drive
// and taking a snapshot of a folder tree to compare.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace lha_test {

namespace fs = std::filesystem;

// Runs LHA.EXE with drive C: on `sandbox`, from inside it.
// `work_folder`: the host folder a run's journal names as the run's work
// folder, "" for none (LHA.EXE run outside a run).
test_support::ProcessResult run_lha(const fs::path& sandbox, const std::vector<std::string>& args,
                                    const std::string& work_folder = "");

// Every file ("content"), folder ("<folder>") and link ("<link> target")
// below `root`, by relative path; links are never followed.
std::map<std::string, std::string> snapshot(const fs::path& root);

// The same, leaving out one subtree (the destination).
std::map<std::string, std::string> snapshot_except(const fs::path& root, const fs::path& skip);

// True when a temporary file of an unfinished extraction is left in the tree.
bool has_leftover_temporary(const fs::path& root);

}  // namespace lha_test
