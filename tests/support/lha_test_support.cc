/*
 * Runs LHA.EXE on a sandbox folder and describes folder trees as maps from relative path to
 * content, so that two states can be compared with ==. An empty work folder removes its variable
 * from the child's environment, and a run is killed after 120 seconds.
 */
#include "tests/support/lha_test_support.h"

namespace lha_test {

test_support::ProcessResult run_lha(const fs::path& sandbox, const std::vector<std::string>& args,
                                    const std::string& work_folder) {
  return test_support::run_process(test_support::bin_dir() / "LHA.EXE", args, sandbox,
                                   {{"VORNALE_DRIVES", "C=" + sandbox.string()},
                                    {"VORNALE_WORK_FOLDER", work_folder}},
                                   {}, 120);
}

std::map<std::string, std::string> snapshot_except(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> tree;
  // A missing root gives an empty map, the same as an empty folder.
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    if (!skip.empty() && path == skip) {
      // Without this the skipped folder itself would be left out but its contents still visited.
      it.disable_recursion_pending();
      continue;
    }
    // Lexically: fs::relative would resolve a link to where it points.
    const std::string relative = path.lexically_relative(root).generic_string();
    // Links are tested first because is_directory() follows them and would report a link to a
    // folder as a folder.
    if (it->is_symlink()) {
      tree[relative] = "<link> " + fs::read_symlink(path).string();
    } else if (it->is_directory()) {
      tree[relative] = "<folder>";
    } else {
      tree[relative] = test_support::read_file(path);
    }
  }
  return tree;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
  return snapshot_except(root, {});
}

bool has_leftover_temporary(const fs::path& root) {
  for (const auto& [relative, content] : snapshot(root)) {
    if (fs::path(relative).filename().string().rfind(".lha-", 0) == 0) return true;
  }
  return false;
}

}  // namespace lha_test
