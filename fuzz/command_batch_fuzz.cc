// The interpreter on lines and batch files of any bytes, on a scratch drive
// C: the first line is run as given after /C, then the whole input as a
// batch file C:\FUZZ.BAT with arguments. It must never crash, never leave
// the drive, and never start a program: the harness stands in for the
// program starter and only checks that what would run lies on the drive.
//
// A batch file may loop for ever, as on DOS (":A" then "GOTO A", or one that
// starts itself). The harness bounds that, not the interpreter: every read
// of a batch line goes through a budget (the linker sends the batch reader's
// calls of TextReader::at_end here), and once it is spent every batch file
// is at its end. Files are kept small (RLIMIT_FSIZE) so that a loop that
// doubles a file cannot fill the disk within its budget.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "command/interpreter.h"
#include "command/process.h"
#include "dos/directory_cache.h"
#include "dos/text_file.h"
#include "fuzz/scratch.h"
#include "run/run_names.h"

namespace {

constexpr int kBatchLineBudget = 1000;
int batch_lines_left = kBatchLineBudget;

struct Fixture {
  const fuzz::Scratch* scratch = nullptr;
  dos::DriveMap drives;
  int null_in = -1;
  int null_out = -1;
};

const Fixture& set_up() {
  static const Fixture fixture = [] {
    Fixture made;
    made.scratch = &fuzz::Scratch::instance();
    std::string problem;
    auto drives = dos::DriveMap::parse(made.scratch->drive_spec(), problem);
    FUZZ_CHECK(drives.has_value());
    made.drives = *drives;
    made.null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    made.null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(made.null_in >= 0 && made.null_out >= 0);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 1 << 20;
    FUZZ_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    return made;
  }();
  return fixture;
}

void write_file(const fuzz::fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" bool __real__ZN3dos10TextReader6at_endEv(dos::TextReader* reader);

// TextReader::at_end as the batch reader sees it: the end once the budget is spent.
extern "C" bool __wrap__ZN3dos10TextReader6at_endEv(dos::TextReader* reader) {
  if (batch_lines_left <= 0) return true;
  --batch_lines_left;
  return __real__ZN3dos10TextReader6at_endEv(reader);
}

namespace command {

// Stands in for starting a program: nothing runs (as if the file were no
// host program), but it must be a file of the drive.
std::optional<int> run_program(const ProgramStart& start) {
  const std::string root = set_up().scratch->drive().string() + "/";
  FUZZ_CHECK(start.program.string().rfind(root, 0) == 0);
  FUZZ_CHECK(start.working_directory.string().rfind(root.substr(0, root.size() - 1), 0) == 0);
  return std::nullopt;
}

// Nothing was started, so nothing is left to reap.
void reap_ending_programs() {}

}  // namespace command

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& fixture = set_up();
  const fuzz::Scratch& scratch = *fixture.scratch;
  scratch.clear_drive();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::fs::create_directory(scratch.drive() / "WORK");
  write_file(scratch.drive() / "WORK" / "A.TXT", "line\r\n");
  write_file(scratch.drive() / "long name.txt", "long\r\n");
  write_file(scratch.drive() / "FUZZ.BAT", input);
  batch_lines_left = kBatchLineBudget;
  {
    dos::Result<dos::View> view = dos::View::create(fixture.drives, scratch.drive(),
                                                    dos::directory_cache(run::process_run_names()));
    FUZZ_CHECK(view.ok());
    command::Environment environment;
    environment.set("COMSPEC", "C:\\COMMAND.COM");
    environment.set("PROMPT", "$P$G");
    command::Interpreter interpreter(view.value, std::move(environment),
                                     command::Streams{fixture.null_in, fixture.null_out,
                                                      fixture.null_out});
    const std::string_view first_line = input.substr(0, input.find_first_of("\r\n"));
    interpreter.run_line(first_line);
    if (!interpreter.exit_requested()) interpreter.run_line("C:\\FUZZ.BAT one two,three");
    interpreter.out().flush();
  }
  scratch.check_outside_untouched();
  return 0;
}
