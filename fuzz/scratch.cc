/*
 * Confines a fuzz target's file work to one throwaway folder and turns raw input into host names.
 * The first call of instance() builds the folder, enters its drive and registers the removal at
 * exit. A target then calls clear_drive() before an input and check_outside_untouched() after it;
 * both rely on the canonical paths set in the constructor.
 */
#include "fuzz/scratch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace fuzz {
namespace {

constexpr char kSentinelName[] = "OUTSIDE.TXT";
constexpr char kSentinelText[] = "nothing may touch this file\r\n";

fs::path scratch_base() {
  // An empty FUZZ_SCRATCH counts as unset.
  if (const char* base = std::getenv("FUZZ_SCRATCH"); base && *base) return base;
  std::error_code error;
  if (fs::is_directory("/dev/shm", error)) return "/dev/shm";
  return fs::temp_directory_path();
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const fs::path* outer_to_remove = nullptr;

void remove_scratch() {
  std::error_code error;
  if (outer_to_remove) fs::remove_all(*outer_to_remove, error);
}

}  // namespace

void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", condition, file, line);
  // abort() runs no exit handlers, so after a failed check the scratch folder stays on disk.
  std::abort();
}

Scratch::Scratch() {
  // mkdtemp writes the final name over the X's, so the pattern must be a writable string.
  std::string pattern = (scratch_base() / "vornale-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp", __FILE__, __LINE__);
  // current_path() gives a path with links resolved; the text comparison in
  // check_outside_untouched needs the same form here.
  outer_ = fs::canonical(pattern);
  fs::create_directory(outer_ / "drive");
  drive_ = fs::canonical(outer_ / "drive");
  std::ofstream(outer_ / kSentinelName, std::ios::binary) << kSentinelText;
  outer_to_remove = &outer_;
  std::atexit(remove_scratch);
  FUZZ_CHECK(::chdir(drive_.c_str()) == 0);
}

const Scratch& Scratch::instance() {
  // Never destroyed: the removal at exit still needs its path.
  static const Scratch* scratch = new Scratch();
  return *scratch;
}

void Scratch::clear_drive() const {
  // The last input may have left the process in a folder that is about to go.
  FUZZ_CHECK(::chdir(drive_.c_str()) == 0);
  for (const auto& entry : fs::directory_iterator(drive_)) {
    std::error_code error;
    // Read-only folders would keep their contents: open them up first.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      for (auto it = fs::recursive_directory_iterator(entry.path(), error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The body runs before increment() descends, so a nested folder gets its rights before it
        // is opened. Links are passed over because permissions() would follow them, possibly out
        // of the drive.
        if (it->is_directory(error) && !it->is_symlink(error)) {
          fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
      }
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(entry.path(), error);
    FUZZ_CHECK(!error);
  }
}

void Scratch::check_outside_untouched() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(outer_)) {
    names.insert(entry.path().filename().string());
  }
  // The inner parentheses keep the macro from taking the comma in the braces as an argument
  // separator.
  FUZZ_CHECK((names == std::set<std::string>{"drive", kSentinelName}));
  // symlink_status does not follow links, so a drive or sentinel replaced by a link fails here.
  FUZZ_CHECK(fs::is_directory(fs::symlink_status(drive_)));
  FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(outer_ / kSentinelName)));
  FUZZ_CHECK(read_whole(outer_ / kSentinelName) == kSentinelText);
  const std::string here = fs::current_path().string();
  const std::string root = drive_.string();
  // The added slash keeps a sibling such as "drive2" from passing as a folder within "drive".
  FUZZ_CHECK(here == root || here.rfind(root + "/", 0) == 0);
}

std::vector<std::string> list_tree(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    names.push_back(it->path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> host_names_from(const std::uint8_t* data, std::size_t size,
                                         std::size_t limit) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string name;
  // Ends the current piece: "a//b/../a" gives "a" and "b". The cut to 255 bytes comes before the
  // duplicate test, so names that differ only beyond it count as one.
  auto take = [&] {
    if (name.size() > 255) name.resize(255);
    if (!name.empty() && name != "." && name != ".." && names.size() < limit &&
        seen.insert(name).second) {
      names.push_back(name);
    }
    name.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '/' || c == '\0') {
      take();
    } else {
      name.push_back(c);
    }
  }
  // The last piece has no separator after it.
  take();
  return names;
}

}  // namespace fuzz
