/*
 * Runs the built LHA.EXE as a child process on a sandbox folder and turns folder trees into maps
 * that tests can compare before and after. The run's journal reaches the child through its
 * environment, and the snapshots only read the disk.
 */
#include "tests/support/lha_test_support.h"

#include <fcntl.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "dos/identity.h"
#include "run/conversion_state.h"
#include "run/run_journal.h"

namespace lha_test {

test_support::ProcessResult run_lha(const fs::path& sandbox, const std::vector<std::string>& args,
                                    const std::string& work_folder) {
  // A run's journal that names `work_folder` as the run's work folder, as the
  // program records it once it has made it; no journal without one.
  std::unique_ptr<run::RunJournal> journal;
  if (!work_folder.empty()) {
    // The identity is that of the named entry itself, even if it is a link. A relative path
    // resolves against the test's own working folder, not the sandbox.
    const std::optional<dos::FolderIdentity> folder =
        dos::folder_identity(AT_FDCWD, work_folder.c_str(), AT_SYMLINK_NOFOLLOW);
    journal = run::RunJournal::create();
    if (!folder || !journal) throw std::runtime_error("no journal naming " + work_folder);
    // The lock covers the reading and the append, and its scope ends before LHA.EXE is started.
    // The journal object itself lives until the child has finished.
    const run::RunJournal::Lock lock(*journal);
    std::vector<run::JournalRecord> before;
    if (!journal->read_new(before) || !journal->append({run::work_folder_made(*folder)}))
      throw std::runtime_error("the journal cannot be written");
  }
  return test_support::run_process(test_support::bin_dir() / "LHA.EXE", args, sandbox,
                                   {{"VORNALE_DRIVES", "C=" + sandbox.string()},
                                    {"VORNALE_RUN", journal ? journal->environment_value() : ""}},
                                   {}, 120);
}

std::map<std::string, std::string> snapshot_except(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> tree;
  // A missing root gives an empty map, as an empty folder does, since the iterator would throw on
  // it.
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    // Paths compare by their elements, not by what they refer to, so `skip` must be spelled as the
    // walk spells it: root "/t/c" needs "/t/c/OUT", not "/t/c/./OUT".
    if (!skip.empty() && path == skip) {
      // The loop's ++it still runs after continue and would otherwise descend into the skipped
      // folder.
      it.disable_recursion_pending();
      continue;
    }
    // Lexically: fs::relative would resolve a link to where it points.
    const std::string relative = path.lexically_relative(root).generic_string();
    // Links are tested first because is_directory() follows them, and a link to a folder would be
    // recorded as a folder.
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
    // rfind with position 0 matches only at the start: ".lha-1" counts, "x.lha-1" does not. Only
    // the last path component is tested, and folders and links count as well as files.
    if (fs::path(relative).filename().string().rfind(".lha-", 0) == 0) return true;
  }
  return false;
}

}  // namespace lha_test
