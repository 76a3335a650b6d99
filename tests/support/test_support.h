// What the tests share: temporary folders, running the built programs in a
// sandbox drive, and reading the screen dump.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

fs::path bin_dir();     // where the four programs were built
fs::path corpus_dir();  // the real archives of older LHA programs; may be missing

// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only files included) when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct ProcessResult {
  int exit_code = -1;   // 128 + signal when killed
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `program` directly (no shell) with `args`, in `cwd`, with the
// current environment changed by `env` (an empty value unsets the
// variable), standard input fed from `input` and then closed.
ProcessResult run_process(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& cwd,
                          const std::map<std::string, std::string>& env = {},
                          std::string_view input = {}, int timeout_seconds = 120);

// Runs `program` with SIGINT already pending and held when it starts (a stop
// asked for before it could look), with no environment but `env` and its
// output discarded. Returns the wait status.
int run_with_pending_interrupt(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& cwd, const std::map<std::string, std::string>& env);

void write_file(const fs::path& path, std::string_view bytes);

// A ZIP archive as other archivers write them, by Python's zipfile: each
// entry a name (a folder's ends in "/") and its bytes, dated 1990 and
// commented; `prefix` before it all, as a self-extractor has its program.
// No entries: the file holds the prefix alone. "" when made, else why not.
std::string write_python_zip(const fs::path& path, const std::map<std::string, std::string>& entries,
                             const std::string& prefix = "");
std::string read_file(const fs::path& path);

// Data of a given length for the packers' tests: bytes that do not
// compress, the same for the same seed, and numbered text lines that do.
std::string noise(std::size_t length, std::uint32_t seed);
std::string text(std::size_t length);
// What can be read from a non-blocking descriptor (a pty's master) now.
std::string read_available(int fd);

// True when a command of that name is on PATH.
bool have_command(std::string_view name);
// Where PATH has it; empty when nowhere.
fs::path find_command(std::string_view name);

// The screen dump the program writes to VORNALE_SCREEN.
struct ScreenDump {
  std::vector<std::u32string> rows;        // 25 rows of 80 characters
  std::vector<std::string> attributes;     // 25 rows of 160 hex digits
  int cursor_row = 0;
  int cursor_column = 0;

  // `length` characters from (row, column), 1-based, as UTF-8.
  std::string text(int row, int column, int length) const;
  // The whole row as UTF-8, trailing blanks trimmed.
  std::string line(int row) const;
  int attribute(int row, int column) const;
};

std::optional<ScreenDump> read_screen_dump(const fs::path& path);

// Sets an environment variable (unsets it for a null value) for one scope
// and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace test_support
