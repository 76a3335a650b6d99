// What a run says of its archives once it has ended: the list of those it
// kept, with why, on standard error after the screen, and the log of every
// outcome, one JSON line each, that runs may share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// Each log line as "name|result|reason|zip name|lzh size|zip size|code page",
// the names as their exact bytes, read by Python's own JSON reader: a line
// that is no JSON fails the reading.
std::vector<std::string> log_lines(const fs::path& log) {
  static const char* const kReader = R"(
import json, os, sys
for line in open(sys.argv[1], 'rb'):
    d = json.loads(line)
    assert d['time'].endswith('Z') and d['lzh'].startswith('/')
    exact = lambda name: bytes(ord(c) for c in d[name + '_bytes']) if name + '_bytes' in d else d[name].encode()
    lzh = exact('lzh')
    zip = os.path.basename(exact('zip')) if d['zip'] else b'-'
    fields = [os.path.basename(lzh), d['result'].encode(), d.get('reason', '').encode(), zip,
              str(d['lzh_size']).encode(), str(d['zip_size']).encode(), str(d['code_page']).encode()]
    sys.stdout.buffer.write(b'|'.join(fields) + b'\n')
)";
  const test_support::ProcessResult read =
      test_support::run_process(find_command("python3"), {"-c", kReader, log.string()}, log.parent_path());
  EXPECT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines;
  std::stringstream out(read.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

std::string field(const std::string& line, int index) {
  std::stringstream fields(line);
  std::string value;
  for (int i = 0; i <= index; ++i) std::getline(fields, value, '|');
  return value;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A ZIP made by PKZIP.EXE holding `tree`.
std::string zip_of(const fs::path& scratch, const std::string& name, const Tree& tree) {
  const fs::path made = scratch / name;
  fs::create_directories(made);
  for (const auto& [file, bytes] : tree) write_file(made / file, bytes);
  EXPECT_EQ(test_support::run_process(test_support::bin_dir() / "PKZIP.EXE", {"-r", "-p", name, name + "\\*.*"},
                                      scratch, {{"VORNALE_DRIVES", "C=" + scratch.string()}})
                .exit_code,
            0);
  return read_file(scratch / (name + ".ZIP"));
}

TEST_F(ConversionEndToEnd, KeptArchivesAreNamedAfterTheScreenWithWhyAndEveryOutcomeIsLogged) {
  if (find_command("python3").empty()) GTEST_SKIP() << "no python3";
  struct Case {
    std::string name;      // on the host
    std::string contents;
    const char* reason;    // null: converted
    std::string shown;     // the name as the list shows it
  };
  const std::vector<Case> cases = {
      {"archive tr\xC3\xA8s longue et bien accentu\xC3\xA9" "e, convertie.lzh", Archives::get().one(), nullptr, ""},
      {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 damaged archive with a long name.lzh", Archives::get().corrupt(),
       "CRC error in B.BIN", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 damaged archive with a long name.lzh"},
      {"plain text.lzh", "only text, no header", "not an LZH archive", "plain text.lzh"},
      {"OTHER.LZH", Archives::get().one(), "OTHER.ZIP already holds A.TXT with other contents", "OTHER.LZH"},
      {"read only.lzh", Archives::get().one(), "cannot be deleted: Path/File access error", "read only.lzh"},
      // Latin-1 names: escaped on the terminal, exact in the log.
      {"caf\xE9 ab\xEEm\xE9.lzh", Archives::get().corrupt(), "CRC error in B.BIN", "caf\\351 ab\\356m\\351.lzh"},
      {"na\xEFve.lzh", Archives::get().one(), nullptr, ""},
  };
  for (const Case& c : cases) write_file(drive() / c.name, c.contents);
  write_file(drive() / "OTHER.ZIP", zip_of(scratch(), "OTHER", {{"A.TXT", "the zip's own a.txt"}}));
  fs::permissions(drive() / "read only.lzh", fs::perms::owner_read);
  const fs::path log = scratch() / "outcomes.log";

  RunResult result = run({"--log", log.string(), "*.LZH"}, drive(), {}, {{"VORNALE_CODEPAGE", "850"}});

  EXPECT_EQ(result.process.exit_code, 3) << result.process.err;
  std::vector<std::string> said = lines_of(result.process.err);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "vornale: 5 of 7 archives kept");
  said.pop_back();
  std::map<std::string, std::string> logged;  // name -> its line
  for (const std::string& line : log_lines(log)) EXPECT_TRUE(logged.emplace(field(line, 0), line).second) << line;
  EXPECT_EQ(logged.size(), cases.size());
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = fs::path(c.name).replace_extension(c.name == "OTHER.LZH" ? ".ZIP" : ".zip");
    const std::string line = logged[c.name];
    EXPECT_EQ(field(line, 4), std::to_string(c.contents.size()));
    EXPECT_EQ(field(line, 6), "850");
    if (c.reason == nullptr) {
      EXPECT_FALSE(fs::exists(drive() / c.name));
      expect_zip_holds(drive() / zip, kOneTree);
      EXPECT_EQ(field(line, 1), "converted");
      EXPECT_EQ(field(line, 3), zip.string());
      EXPECT_EQ(field(line, 5), std::to_string(fs::file_size(drive() / zip)));
      continue;
    }
    EXPECT_EQ(read_file(drive() / c.name), c.contents);
    expected.push_back("vornale: kept " + drive().string() + "/" + c.shown + ": " + c.reason);
    EXPECT_EQ(field(line, 1), "kept");
    EXPECT_EQ(field(line, 2), c.reason);
    EXPECT_EQ(field(line, 3), fs::exists(drive() / zip) ? zip.string() : "-");
  }
  // In the order of the work list, which is the listing's.
  std::sort(said.begin(), said.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(said, expected);
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, TheKeptListFollowsAnErrorReportToo) {
  write_file(drive() / "A0.LZH", Archives::get().corrupt());
  write_file(drive() / "B1.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter({"CD ~VRN"}));

  EXPECT_EQ(result.process.exit_code, 3);  // stopped during the conversions
  EXPECT_TRUE(contains(result.process.out, "Path not found in module VORNALE")) << result.process.out;
  EXPECT_TRUE(contains(result.process.err, "vornale: kept " + (drive() / "A0.LZH").string() +
                                               ": CRC error in B.BIN\nvornale: 1 of 2 archives kept\n"))
      << result.process.err;
  // The failure's own line comes first: where it was and why.
  EXPECT_EQ(result.process.err.substr(0, result.process.err.find('\n') + 1),
            "vornale: " + drive().string() + ": the interpreter is not in the folder it was to change into\n");
  EXPECT_EQ(read_file(drive() / "A0.LZH"), Archives::get().corrupt());
}

// A log that cannot be opened for appending stops the run before anything
// changes, and is not made either.
TEST_F(ConversionEndToEnd, ALogThatCannotBeOpenedStopsTheRunAtStart) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  fs::create_directory(scratch() / "a folder");
  ASSERT_EQ(::mkfifo((scratch() / "nobody reads").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* said;  // the start of its line
  };
  const std::string folder = (scratch() / "a folder").string();
  const std::string missing = (scratch() / "missing" / "runs.log").string();
  const std::string fifo = (scratch() / "nobody reads").string();
  const Case cases[] = {
      {{"--log", folder, "*.LZH"}, {}, "cannot open the log "},
      {{"--log=" + missing, "*.LZH"}, {}, "cannot open the log "},
      {{"*.LZH"}, {{"VORNALE_LOG", fifo}}, "cannot open the log "},
      {{"*.LZH", "--log"}, {}, "the option --log needs a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = run(c.args, drive(), {}, c.env);
    EXPECT_EQ(result.process.exit_code, 2);
    EXPECT_EQ(result.process.out, "");
    const std::vector<std::string> said = lines_of(result.process.err);
    ASSERT_EQ(said.size(), 1u) << result.process.err;
    EXPECT_EQ(said[0].rfind(std::string("vornale: ") + c.said, 0), 0u) << said[0];
    EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
    EXPECT_FALSE(fs::exists(drive() / "ONE.ZIP"));
    EXPECT_FALSE(fs::exists(missing));
  }
}

TEST_F(ConversionEndToEnd, ALogLineThatCannotBeWrittenIsSaidAndTheRunEndsWithThree) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive(), {}, {{"VORNALE_LOG", "/dev/full"}});

  EXPECT_EQ(result.process.exit_code, 3);
  EXPECT_EQ(result.process.err,
            "vornale: the log /dev/full is incomplete: 1 line could not be written (No space left on device)\n");
  // Nothing is undone for it.
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(drive() / "ONE.LZH"));
}

// A log whose file system has no room keeps the archive rather than convert
// it without its line. No room is made here by a sparse log that ends just
// short of the largest file its file system allows.
TEST_F(ConversionEndToEnd, ALogWithoutRoomKeepsTheArchive) {
  const fs::path log = scratch() / "full.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  off_t low = 0, high = std::numeric_limits<off_t>::max();
  while (low < high) {
    const off_t middle = low + (high - low) / 2 + 1;
    if (::ftruncate(fd, middle) == 0) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  constexpr off_t kLeft = 4096;  // room for the kept line, none for a reservation
  const bool limited = low < (off_t{1} << 62) && ::ftruncate(fd, low - kLeft) == 0;
  ::close(fd);
  if (!limited) GTEST_SKIP() << "the file system of " << log << " allows files of any size";
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive(), {}, {{"VORNALE_LOG", log.string()}});

  EXPECT_EQ(result.process.exit_code, 3);
  EXPECT_EQ(result.process.err, "vornale: kept " + (drive() / "ONE.LZH").string() +
                                    ": the log has no room for its line: File too large\n"
                                    "vornale: 1 of 1 archive kept\n");
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
  EXPECT_FALSE(fs::exists(drive() / "ONE.ZIP"));
  const auto grown = static_cast<off_t>(fs::file_size(log)) - (low - kLeft);
  EXPECT_GT(grown, 0) << "the kept line fits";
  EXPECT_LT(grown, kLeft);
  expect_no_work_files(drive());
}

// Two runs, each in its folder, with good and damaged archives.
class SharedLog : public ConversionEndToEnd {
 protected:
  static constexpr int kArchives = 6;

  void SetUp() override {
    ConversionEndToEnd::SetUp();
    if (IsSkipped()) return;
    if (find_command("python3").empty()) GTEST_SKIP() << "no python3";
  }

  // Archives named after the folder's tag ("X0.LZH", ...): each line tells its folder.
  void fill(const fs::path& folder, char tag) {
    fs::create_directories(folder);
    for (int i = 0; i < kArchives; ++i)
      write_file(folder / (tag + std::to_string(i) + ".LZH"), i % 2 ? Archives::get().corrupt() : Archives::get().one());
  }

  // Both runs at once, each killed at `kill_after` seconds when given.
  void run_both(const std::vector<fs::path>& folders, const fs::path& log, const std::string& kill_after = "") {
    std::vector<std::thread> runs;
    for (const fs::path& folder : folders) {
      runs.emplace_back([&, folder] {
        std::vector<std::string> args = {(test_support::bin_dir() / "vornale").string(), "*.LZH"};
        fs::path program = args[0];
        if (!kill_after.empty()) {
          program = find_command("timeout");  // ends the run's whole process group
          args.insert(args.begin(), {"-s", "KILL", kill_after});
        } else {
          args.erase(args.begin());
        }
        test_support::run_process(program, args, folder,
                                  {{"VORNALE_DRIVES", "C=" + folder.string()}, {"TERM", "dumb"},
                                   {"COMSPEC", ""}, {"VORNALE_LOG", log.string()}});
      });
    }
    for (std::thread& run : runs) run.join();
  }
};

TEST_F(SharedLog, TwoRunsAtOnceEachWriteTheirLinesWhole) {
  const std::vector<fs::path> folders = {drive() / "one", drive() / "two"};
  fill(folders[0], 'X');
  fill(folders[1], 'Y');
  const fs::path log = scratch() / "shared.log";
  write_file(log, "");

  run_both(folders, log);

  const std::vector<std::string> lines = log_lines(log);
  ASSERT_EQ(lines.size(), 2u * kArchives) << read_file(log);
  std::map<std::string, int> results;
  for (const std::string& line : lines) ++results[field(line, 0) + " " + field(line, 1)];
  for (const char* tag : {"X", "Y"}) {
    for (int i = 0; i < kArchives; ++i)
      EXPECT_EQ(results[tag + std::to_string(i) + ".LZH " + (i % 2 ? "kept" : "converted")], 1) << tag << i;
  }
}

// Killed at any moment, runs leave no line cut in two and no line for a
// conversion that did not happen.
TEST_F(SharedLog, RunsKilledAtRandomLeaveOnlyTrueWholeLines) {
  if (find_command("timeout").empty()) GTEST_SKIP() << "no timeout";
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> tenths(1, 12);
  const fs::path log = scratch() / "shared.log";
  for (int round = 0; round < 3; ++round) {
    const std::vector<fs::path> folders = {drive() / ("one" + std::to_string(round)),
                                           drive() / ("two" + std::to_string(round))};
    fill(folders[0], 'X');
    fill(folders[1], 'Y');
    const std::string kill_after = "0." + std::to_string(tenths(random));
    SCOPED_TRACE("killed after " + kill_after + " s");
    const std::size_t before = fs::exists(log) ? log_lines(log).size() : 0;

    run_both(folders, log, kill_after);

    const std::vector<std::string> lines = log_lines(log);
    for (std::size_t i = before; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      bool found = false;
      for (const fs::path& folder : folders) {
        const fs::path lzh = folder / field(line, 0);
        const fs::path zip = fs::path(lzh).replace_extension(".ZIP");
        if (!fs::exists(lzh) && !fs::exists(zip)) continue;
        found = true;
        if (field(line, 1) == "converted") {
          EXPECT_FALSE(fs::exists(lzh)) << line;
          EXPECT_TRUE(fs::exists(zip)) << line;
        } else {
          EXPECT_TRUE(fs::exists(lzh)) << line;
        }
      }
      EXPECT_TRUE(found) << line;
    }
    EXPECT_EQ(read_file(log).back(), '\n');
  }
}

}  // namespace
}  // namespace conversion_e2e
