// What the end-to-end tests of whole conversions share: archives made once
// with jlha, a sandbox drive C in which build/bin/vornale runs with the
// bundled COMMAND.COM, LHA.EXE and PKZIP.EXE (or a recording stand-in for
// the interpreter), and checks of the ZIP archives with Info-ZIP's unzip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace conversion_e2e {

namespace fs = std::filesystem;

// The full path of a program on PATH, or empty.
fs::path find_command(const std::string& name);

// The files an archive is made of: relative path -> content.
using Tree = std::map<std::string, std::string>;

extern const Tree kOneTree;        // two files, one of them compressible
extern const Tree kNestedTree;     // DOCS\IMG nested, a folder named OLD.BAK
extern const Tree kLongNamesTree;  // host names that DOS sees only through aliases

// Archives of those trees, made once per test program.
class Archives {
 public:
  static Archives& get();
  bool ready() const { return ready_; }  // false when jlha is missing or failed
  std::string one() const;
  std::string nested() const;
  std::string long_names() const;
  // ONE.LZH with bytes of its compressed data changed: its CRC fails.
  std::string corrupt() const;

 private:
  Archives();
  bool make(const fs::path& jlha, const std::string& name, const Tree& tree);
  test_support::TempDir dir_;
  bool ready_ = false;
};

// One run of vornale, with its transcript and screen.
struct RunResult {
  test_support::ProcessResult process;
  std::optional<test_support::ScreenDump> screen;
  std::vector<std::string> commands;  // with the recording interpreter
  std::vector<std::string> scripts;   // each VRNBATCH.BAT as it was run
};

class ConversionEndToEnd : public ::testing::Test {
 protected:
  // Skips when the programs are not built, unzip is missing or jlha cannot
  // make the archives.
  void SetUp() override;

  const fs::path& drive() const { return drive_.path(); }
  const fs::path& scratch() const { return scratch_.path(); }

  // A stand-in COMSPEC that notes each line and, for the script, a copy of
  // it, then hands the line to the bundled interpreter. A line listed in
  // `swallow` is noted but not run, as if it had no effect.
  fs::path recording_interpreter(const std::set<std::string>& swallow = {});

  // vornale with `args` in `cwd`, drive C the sandbox, standard input empty;
  // `comspec` empty for the bundled interpreter; `env` changes more of the
  // environment; `program` another build of vornale.
  RunResult run(const std::vector<std::string>& args, const fs::path& cwd,
                const fs::path& comspec = {}, std::map<std::string, std::string> env = {},
                const fs::path& program = test_support::bin_dir() / "vornale");

  // The ZIP holds exactly `tree` (directory entries aside), byte for byte.
  // Names compare without regard to case, as DOS names do.
  void expect_zip_holds(const fs::path& zip, const Tree& tree);

  // No work file of the program is left in `dir`.
  void expect_no_work_files(const fs::path& dir);

 private:
  test_support::TempDir drive_;
  test_support::TempDir scratch_;
};

bool contains(const std::string& text, const std::string& part);

// Records dir/~VRN in dir/VORNALE.VRN as the run records its own ~VRN.
void mark_as_temporary(const fs::path& dir);

// Every file under `dir` with its content, links as "-> target", folders
// as "name/".
Tree snapshot(const fs::path& dir);

}  // namespace conversion_e2e
