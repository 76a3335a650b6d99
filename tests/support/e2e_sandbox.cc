/*
 * Supports end-to-end conversion tests: it packs fixed file trees into LZH archives with the
 * host's jlha, runs the built programs as child processes on a test drive, and checks the
 * resulting ZIP files with the host's unzip. The archives are made once and shared by the tests of
 * a process. An optional recording script stands in for the command interpreter, and its log and
 * script copies are gathered into the run's result.
 */
#include "tests/support/e2e_sandbox.h"

#include "conversion/work_folder.h"
#include "dos/names.h"
#include "record/run_file_names.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace conversion_e2e {
namespace {

using test_support::ProcessResult;
using test_support::read_file;
using test_support::write_file;

// A linear congruential generator, so a given seed yields the same bytes on each run; unsigned
// overflow wraps by design. When the upper 16 bits divide by 7 the byte is a capital letter,
// otherwise it is their low byte. Seed 7 steps to 3429651764, whose upper half 52332 is a multiple
// of 7, and the first byte is 'F'.
std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>((seed >> 16) % 7 == 0 ? 'A' + (seed >> 8) % 26 : (seed >> 16) & 0xFF);
  }
  return bytes;
}

}  // namespace

// The first match in PATH order wins. Empty PATH entries are skipped, and an empty path means not
// found.
fs::path find_command(const std::string& name) {
  std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

const Tree kOneTree = {
    {"A.TXT", "hello\r\n"},
    {"B.BIN", pseudo_random_bytes(20000, 7)},
};
const Tree kNestedTree = {
    {"TOP.TXT", "top\r\n"},
    {"DOCS/X.DOC", pseudo_random_bytes(3000, 11)},
    {"DOCS/IMG/L.PCX", pseudo_random_bytes(5000, 13)},
    {"OLD.BAK/O.TXT", "old\r\n"},
};
// Names that do not fit DOS 8.3: lower case, spaces, long parts and several dots.
const Tree kLongNamesTree = {
    {"Mixed.Case", "mixed\r\n"},
    {"long folder name/file one.txt", "one\r\n"},
    {"long folder name/sub dir.x.y/b.txt", pseudo_random_bytes(2000, 17)},
};

Archives& Archives::get() {
  static Archives archives;
  return archives;
}

// The && chain stops at the first archive that fails, so ready_ becomes true only when all three
// exist.
Archives::Archives() {
  fs::path jlha = find_command("jlha");
  if (jlha.empty()) return;
  ready_ = make(jlha, "ONE.LZH", kOneTree) && make(jlha, "NEST.LZH", kNestedTree) &&
           make(jlha, "LONG.LZH", kLongNamesTree);
}

// jlha runs inside the source folder, so the relative paths passed to it name the files without
// the temporary folder in front.
bool Archives::make(const fs::path& jlha, const std::string& name, const Tree& tree) {
  fs::path source = dir_.path() / (name + ".files");
  std::vector<std::string> args = {"a", (dir_.path() / name).string()};
  for (const auto& [path, content] : tree) {
    fs::create_directories((source / path).parent_path());
    write_file(source / path, content);
    args.push_back(path);
  }
  return test_support::run_process(jlha, args, source).exit_code == 0 &&
         fs::exists(dir_.path() / name);
}

std::string Archives::one() const { return read_file(dir_.path() / "ONE.LZH"); }
std::string Archives::nested() const { return read_file(dir_.path() / "NEST.LZH"); }
std::string Archives::long_names() const { return read_file(dir_.path() / "LONG.LZH"); }

// Flips bits in the 20 bytes from 300 to 281 before the end, leaving the size unchanged. XOR with
// a nonzero value changes each of them. The archive must have at least 300 bytes, or the
// subtraction wraps.
std::string Archives::corrupt() const {
  std::string bytes = one();
  for (std::size_t i = bytes.size() - 300; i < bytes.size() - 280; ++i) bytes[i] ^= 0x5A;
  return bytes;
}

void ConversionEndToEnd::SetUp() {
  for (const char* program : {"vornale", "COMMAND.COM", "LHA.EXE", "PKZIP.EXE"}) {
    if (!fs::exists(test_support::bin_dir() / program)) GTEST_SKIP() << program << " not built";
  }
  if (find_command("unzip").empty()) GTEST_SKIP() << "unzip missing";
  // Comes last because the first call to get() runs jlha three times.
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
}

fs::path ConversionEndToEnd::recording_interpreter(const std::set<std::string>& swallow) {
  const fs::path script = scratch() / "record.sh";
  const std::string scripts = (scratch() / "scripts").string();
  std::string text = "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" +
                     (scratch() / "commands.log").string() + "'\n";
  // The count of copies already saved names the next one, giving 0.bat, 1.bat and so on.
  text += "if [ \"$2\" = VRNBATCH ]; then n=$(ls '" + scripts + "' | wc -l); cp VRNBATCH.BAT '" +
          scripts + "'/$n.bat; fi\n";
  // Swallowed lines are logged before they exit with 0, so they still show among the commands.
  // They are put in single quotes and must not contain one.
  for (const std::string& line : swallow) text += "[ \"$2\" = '" + line + "' ] && exit 0\n";
  text += "exec '" + (test_support::bin_dir() / "COMMAND.COM").string() + "' \"$@\"\n";
  write_file(script, text);
  fs::create_directories(scripts);
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

RunResult ConversionEndToEnd::run(const std::vector<std::string>& args, const fs::path& cwd,
                                  const fs::path& comspec, std::map<std::string, std::string> env,
                                  const fs::path& program) {
  RunResult result;
  const fs::path screen = scratch() / "screen.txt";
  // insert() keeps keys already present, so a caller's env overrides these defaults.
  env.insert({{"VORNALE_DRIVES", "C=" + drive().string()},
              {"VORNALE_SCREEN", screen.string()},
              {"COMSPEC", comspec.string()},
              {"TERM", "dumb"}});
  result.process = test_support::run_process(program, args, cwd, env);
  result.screen = test_support::read_screen_dump(screen);
  // The log exists only if the recording script ran. It is appended to and not cleared here, so a
  // second run with the same scratch folder returns the earlier commands too.
  if (fs::exists(scratch() / "commands.log")) {
    std::stringstream log(read_file(scratch() / "commands.log"));
    for (std::string line; std::getline(log, line);) result.commands.push_back(line);
    for (int n = 0;; ++n) {
      const fs::path copy = scratch() / "scripts" / (std::to_string(n) + ".bat");
      if (!fs::exists(copy)) break;
      result.scripts.push_back(read_file(copy));
    }
  }
  return result;
}

void ConversionEndToEnd::expect_zip_holds(const fs::path& zip, const Tree& tree) {
  SCOPED_TRACE(zip.string());
  ASSERT_TRUE(fs::exists(zip));
  const fs::path unzip = find_command("unzip");
  ProcessResult listing = test_support::run_process(unzip, {"-Z1", zip.string()}, scratch());
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  // Names are compared without regard to case, while the stored spelling is kept because unzip is
  // asked for the file by it.
  std::map<std::string, std::string> stored;  // upper-case name -> name in the ZIP
  std::stringstream lines(listing.out);
  for (std::string name; std::getline(lines, name);) {
    if (!name.empty() && name.back() != '/') stored[dos::to_upper_ascii(name)] = name;
  }
  std::set<std::string> names, expected;
  for (const auto& entry : stored) names.insert(entry.first);
  for (const auto& entry : tree) expected.insert(dos::to_upper_ascii(entry.first));
  // Stopping here on a mismatch ensures that the lookups in stored below find an entry.
  ASSERT_EQ(names, expected);
  for (const auto& [path, content] : tree) {
    ProcessResult file =
        test_support::run_process(unzip, {"-p", zip.string(), stored[dos::to_upper_ascii(path)]}, scratch());
    EXPECT_EQ(file.out, content) << path;
  }
}

void ConversionEndToEnd::expect_no_work_files(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = dos::to_upper_ascii(entry.path().filename().string());
    EXPECT_TRUE(name.rfind("VORNALE.", 0) != 0 && name != "VRNBATCH.BAT" && name != vornale::kWorkFolder)
        << "left over: " << entry.path();
  }
}

// The work folder must already exist in dir, since the mark holds that folder's identity.
void mark_as_temporary(const fs::path& dir) {
  const std::optional<std::string> identity = vornale::work_folder_identity(dir / vornale::kWorkFolder);
  ASSERT_TRUE(identity.has_value()) << dir;
  test_support::write_file(dir / vornale::kTemporaryMark, *identity + "\r\n");
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

Tree snapshot(const fs::path& dir) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(dir).string();
    // Links are tested first because is_regular_file() follows them; the target's text is recorded
    // instead of its content.
    if (it->is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      tree[name] = read_file(it->path());
    } else {
      // The trailing slash tells a folder from an empty file, so empty folders count in
      // comparisons too.
      tree[name + "/"] = "";
    }
  }
  return tree;
}

}  // namespace conversion_e2e
