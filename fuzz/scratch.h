// What the fuzz targets share: a scratch area whose folder "drive" is the
// one DOS drive a target may touch, beside a sentinel file that must stay as
// it is, and a check that aborts (a finding) when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Aborts with the failed condition and where it is: libFuzzer keeps the
// input, the replay test fails.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                         \
    if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__);            \
  } while (0)

namespace fuzz {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* condition, const char* file, int line);

// OUTER/drive (canonical) and OUTER/OUTSIDE.TXT, made once per process
// under $FUZZ_SCRATCH (else /dev/shm, else the temporary folder) and
// removed at exit.
class Scratch {
 public:
  static const Scratch& instance();

  const fs::path& outer() const { return outer_; }
  const fs::path& drive() const { return drive_; }
  // "C=<drive>", for VORNALE_DRIVES and DriveMap::parse.
  std::string drive_spec() const { return "C=" + drive_.string(); }

  // Removes everything below the drive; the working directory goes back to
  // the drive's root.
  void clear_drive() const;
  // Aborts unless OUTER holds only the drive folder and the untouched
  // sentinel, and the working directory is on the drive.
  void check_outside_untouched() const;

 private:
  Scratch();
  fs::path outer_;
  fs::path drive_;
};

// The names below `folder` (recursively, links not followed), "/"
// separated, sorted.
std::vector<std::string> list_tree(const fs::path& folder);

// Host names from any bytes: the input cut at "/" and NUL (which no host
// name holds), without empty pieces, "." and "..", each cut to 255 bytes,
// no name twice, at most `limit` names.
std::vector<std::string> host_names_from(const std::uint8_t* data, std::size_t size,
                                         std::size_t limit);

}  // namespace fuzz
