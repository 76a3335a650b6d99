// Whole runs on a disk that fails: the test build makes one host call fail
// (a write, a close, the making of ~VRN, the reading of a folder) as a full
// disk, an I/O error or an unreadable folder would, whoever runs the test.
// A failed write is never taken for "nothing to do", the line after the
// screen names the file and the reason, and nothing of the run is left.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::run_process;
using test_support::write_file;

fs::path fault_build() {
  return test_support::bin_dir().parent_path() / "tests" / "fault_bundle" / "fault_bundle";
}

class HostFaults : public ConversionEndToEnd {
 protected:
  void SetUp() override {
    ConversionEndToEnd::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(fault_build())) GTEST_SKIP() << "the fault build is missing";
  }

  RunResult run_failing(const std::vector<std::string>& args, const std::string& fault) {
    return run(args, drive(), {}, {{"VORNALE_TEST_HOST_FAULT", fault}}, fault_build());
  }

  void put_archives() {
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "A1.LZH", Archives::get().one());
    write_file(drive() / "B2.LZH", Archives::get().nested());
  }
};

// Before any archive is touched (the listing, ~VRN, the first script) the
// run ends with the error report and every archive stays as it was; once a
// conversion has begun it ends with 3. Either way the screen's report is
// followed by the file and the system's reason on standard error, and no
// work file or ~VRN is left.
TEST_F(HostFaults, AFailedWriteOrFolderEndsTheRunSayingWhereAndLeavesNothing) {
  struct Case {
    const char* fault;
    int exit_code;
    const char* report;     // the screen's message
    const char* cause;      // after "vornale: " and the drive's folder
    bool first_converted;   // the failure came after A1's script
  };
  const Case cases[] = {
      {"write VORNALE.XQ1 ENOSPC", 1, "Disk full", "/VORNALE.XQ1: No space left on device", false},
      {"write VORNALE.XQ1 EDQUOT", 1, "Disk full", "/VORNALE.XQ1: Disk quota exceeded", false},
      {"close VORNALE.XQ1 EIO", 1, "Device I/O error", "/VORNALE.XQ1: Input/output error", false},
      {"openat VORNALE.XQ1 ENOSPC", 1, "Disk full", "/VORNALE.XQ1: No space left on device", false},
      {"write VORNALE.XQ0 ENOSPC", 1, "Disk full", "/VORNALE.XQ0: No space left on device", false},
      {"mkdirat ~VRN ENOSPC", 3, "Path not found", "/~VRN: No space left on device", false},
      {"write VRNBATCH.BAT ENOSPC", 3, "Disk full", "/VRNBATCH.BAT: No space left on device", false},
      {"write VORNALE.K1 ENOSPC", 3, "Disk full", "/VORNALE.K1: No space left on device", true},
      {"write VORNALE.K2 EIO", 3, "Device I/O error", "/VORNALE.K2: Input/output error", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    put_archives();

    RunResult result = run_failing({"*.LZH"}, c.fault);

    EXPECT_EQ(result.process.exit_code, c.exit_code) << result.process.out << result.process.err;
    EXPECT_TRUE(contains(result.process.out, std::string(c.report) + " in module VORNALE  at address "))
        << result.process.out;
    EXPECT_FALSE(contains(result.process.out, "absent")) << result.process.out;
    EXPECT_EQ(result.process.err, "vornale: " + drive().string() + c.cause + "\n");
    expect_no_work_files(drive());
    if (c.first_converted) {
      expect_zip_holds(drive() / "A1.ZIP", kOneTree);
    } else {
      EXPECT_EQ(read_file(drive() / "A1.LZH"), Archives::get().one());
      EXPECT_FALSE(fs::exists(drive() / "A1.ZIP"));
    }
    EXPECT_EQ(read_file(drive() / "B2.LZH"), Archives::get().nested());
    EXPECT_FALSE(fs::exists(drive() / "B2.ZIP"));
  }
}

// Under /S each folder the listing cannot read is named in one line, its
// archives stay, the others are converted, and the run ends with 3.
TEST_F(HostFaults, AFolderTheListingCannotReadIsNamedAndEndsTheRunWithThree) {
  put_archives();
  fs::create_directories(drive() / "LOCKED" / "INNER");
  fs::create_directories(drive() / "OPEN");
  write_file(drive() / "LOCKED" / "C3.LZH", Archives::get().one());
  write_file(drive() / "LOCKED" / "INNER" / "D4.LZH", Archives::get().one());
  write_file(drive() / "OPEN" / "E5.LZH", Archives::get().one());
  fs::create_directories(drive() / "OPEN" / "LOCKED");
  write_file(drive() / "OPEN" / "LOCKED" / "F6.LZH", Archives::get().one());

  RunResult result = run_failing({"*.LZH", "/S"}, "opendir LOCKED EACCES");

  EXPECT_EQ(result.process.exit_code, 3) << result.process.out << result.process.err;
  for (const fs::path& folder : {drive() / "LOCKED", drive() / "OPEN" / "LOCKED"}) {
    EXPECT_TRUE(contains(result.process.out, "\u25A0 Dossier non lu: " + folder.string() + " (Permission denied)\n"))
        << result.process.out;
  }
  EXPECT_EQ(read_file(drive() / "OPEN" / "LOCKED" / "F6.LZH"), Archives::get().one());
  expect_zip_holds(drive() / "A1.ZIP", kOneTree);
  expect_zip_holds(drive() / "OPEN" / "E5.ZIP", kOneTree);
  EXPECT_EQ(read_file(drive() / "LOCKED" / "C3.LZH"), Archives::get().one());
  EXPECT_EQ(read_file(drive() / "LOCKED" / "INNER" / "D4.LZH"), Archives::get().one());
  EXPECT_FALSE(fs::exists(drive() / "LOCKED" / "C3.ZIP"));
  expect_no_work_files(drive());
}

// The interpreter alone: a redirection it cannot write whole is removed (an
// appended file cut back to what it held), the command says why and the
// line ends with 1; a redirection that was written stays.
TEST_F(HostFaults, TheInterpreterUndoesARedirectionItCannotWriteWhole) {
  const fs::path interpreter = fault_build().parent_path() / "COMMAND.COM";
  struct Case {
    const char* line;
    const char* fault;
    int exit_code;
    const char* message;  // on standard error
    const char* left;     // X.TXT afterwards; nullptr: no X.TXT
  };
  const Case cases[] = {
      {"DIR *.LZH >X.TXT", "write X.TXT ENOSPC", 1, "Disk full\r\n", nullptr},
      {"ECHO more>>X.TXT", "write X.TXT ENOSPC", 1, "Disk full\r\n", "old\r\n"},
      {"ECHO new>X.TXT", "close X.TXT EIO", 1, "Device I/O error\r\n", nullptr},
      {"ECHO new>X.TXT", "openat X.TXT ENOSPC", 1, "File creation error\r\n", "old\r\n"},
      {"ECHO new>X.TXT", "write OTHER.TXT ENOSPC", 0, "", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + std::string(" / ") + c.fault);
    put_archives();
    write_file(drive() / "X.TXT", "old\r\n");
    const test_support::ProcessResult ran =
        run_process(interpreter, {"/C", c.line}, drive(),
                    {{"VORNALE_DRIVES", "C=" + drive().string()}, {"VORNALE_TEST_HOST_FAULT", c.fault}});
    EXPECT_EQ(ran.exit_code, c.exit_code) << ran.out << ran.err;
    EXPECT_EQ(ran.err, c.message);
    if (c.left == nullptr) {
      EXPECT_FALSE(fs::exists(drive() / "X.TXT"));
    } else {
      EXPECT_EQ(read_file(drive() / "X.TXT"), c.left);
    }
  }
}

}  // namespace
}  // namespace conversion_e2e
