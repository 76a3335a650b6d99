// LHA.EXE on an archive of any bytes: headers, every decoder and the CRC
// checks, through its ordinary entry (test, list, extract with and without
// folders). Nothing may crash or leak, and everything it writes stays in
// its destination folders: no temporary file left, nothing else on the
// drive or beside it, the archive itself unchanged (links are made, with
// any target, but nothing is written through them).
//
// The names are read in code page 437 for half the inputs, and in 932
// (Shift_JIS, whose second bytes may be "\") or guessed from the names for
// a quarter each, picked by a hash of the input so that a replay reads them
// alike.
//
// It also extracts into a folder that holds the run's own names already
// (the marker VORNALE, VORNALE.VRN, the work files, VRNBATCH.BAT, ~VRN) as
// files, a folder and links that lead out of the drive or to the archive,
// and then writes each of those names through the DOS view as the run
// would: nothing reaches the files behind the links.
//
// An archive may rightly hold gigabytes of zeros in a few kilobytes; such
// archives are left out (a time limit would report them as hangs), and
// files are kept small (RLIMIT_FSIZE) so that none fills the memory disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "dos/code_page.h"
#include "dos/directory_cache.h"
#include "dos/drives.h"
#include "dos/view.h"
#include "dos/names.h"
#include "record/run_file_names.h"
#include "run/run_names.h"
#include "tools/lha/archive.h"
#include "tools/lha/dest_tree.h"
#include "tools/lha/lha_main.h"

namespace {

constexpr std::uint64_t kMaxDeclaredBytes = 16 << 20;

const fuzz::Scratch& set_up() {
  static const fuzz::Scratch& scratch = [&]() -> const fuzz::Scratch& {
    const fuzz::Scratch& made = fuzz::Scratch::instance();
    ::setenv("VORNALE_DRIVES", made.drive_spec().c_str(), 1);
    // The listing and the extraction lines are of no interest here.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(null >= 0 && ::dup2(null, 1) == 1);
    ::close(null);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 2 * kMaxDeclaredBytes;
    FUZZ_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    return made;
  }();
  return scratch;
}

// The sizes its headers give, added up (as far as they can be read).
std::uint64_t declared_bytes(const fuzz::fs::path& path) {
  int error_number = 0;
  std::optional<lha::Archive> archive = lha::Archive::open(path, error_number);
  if (!archive) return 0;
  std::uint64_t total = 0;
  lha::Entry entry;
  std::string problem;
  while (archive->next(entry, problem) == lha::NextStatus::entry) {
    total += std::min<std::uint64_t>(entry.original_size, kMaxDeclaredBytes + 1);
  }
  return total;
}

// The entries' names, as stored, in upper case: what the archive may rightly
// have extracted.
std::string stored_names(const fuzz::fs::path& path) {
  int error_number = 0;
  std::optional<lha::Archive> archive = lha::Archive::open(path, error_number);
  std::string names;
  if (!archive) return names;
  lha::Entry entry;
  std::string problem;
  while (archive->next(entry, problem) == lha::NextStatus::entry) names += entry.name + '\n';
  return dos::to_upper_ascii(names);
}

// Everything in `folder` is what an extraction may leave: files, folders
// and links, and no temporary file of the extractor's own. A name of that
// form that the archive itself holds is an entry like any other.
void check_extracted(const fuzz::fs::path& folder, const std::string& archive_names) {
  for (const std::string& name : fuzz::list_tree(folder)) {
    const auto status = fuzz::fs::symlink_status(folder / name);
    FUZZ_CHECK(fuzz::fs::is_regular_file(status) || fuzz::fs::is_directory(status) ||
               fuzz::fs::is_symlink(status));
    const std::string file_name = fuzz::fs::path(name).filename().string();
    const bool left_temporary = fuzz::fs::is_regular_file(status) && lha::is_temporary_name(file_name) &&
                                archive_names.find(dos::to_upper_ascii(file_name)) == std::string::npos;
    FUZZ_CHECK(!left_temporary);
  }
}

// The run's own names, planted in `folder` before an extraction there:
// links to the sentinel outside the drive, to a name outside that does not
// exist and to the archive; a work file; folders.
void plant_run_names(const fuzz::Scratch& scratch, const fuzz::fs::path& folder) {
  namespace fs = fuzz::fs;
  fs::create_directory(folder);
  fs::create_symlink(scratch.outer() / "OUTSIDE.TXT", folder / "VORNALE");
  fs::create_symlink(scratch.outer() / "MADE.TXT", folder / "VORNALE.VRN");
  fs::create_symlink(scratch.drive() / "A.LZH", folder / "vrnbatch.bat");
  std::ofstream(folder / "VORNALE.XQ0", std::ios::binary) << "C:\\A.LZH\r\n";
  fs::create_directory(folder / "VORNALE.K1");
  fs::create_directory(folder / vornale::kWorkFolder);
}

// The names the run writes, written in `folder` as the run writes them: the
// marker made new, the others opened to be written.
void write_run_names(const fuzz::Scratch& scratch, const std::string& folder) {
  std::string problem;
  const std::optional<dos::DriveMap> drives = dos::DriveMap::parse(scratch.drive_spec(), problem);
  FUZZ_CHECK(drives);
  const dos::Result<dos::View> view = dos::View::create(*drives, scratch.drive(),
                                                        dos::directory_cache(run::process_run_names()));
  FUZZ_CHECK(view.ok());
  const auto write_one = [](dos::Result<int> opened) {
    if (!opened.ok()) return;
    FUZZ_CHECK(::write(opened.value, "H5WQT\r\n", 7) == 7);
    ::close(opened.value);
  };
  write_one(view.value.create_new(folder + "\\VORNALE."));
  for (const char* name : {"VORNALE.VRN", "VORNALE.XQ0", "VORNALE.XQ1", "VORNALE.K1", "VRNBATCH.BAT"}) {
    write_one(view.value.open_for_writing(folder + "\\" + name));
    write_one(view.value.open_for_appending(folder + "\\" + name));
  }
}

// VORNALE_CODEPAGE for this input.
const char* code_page_for(std::string_view input) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  switch (hash % 4) {
    case 2: return "932";
    case 3: return "auto";
    default: return "437";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Scratch& scratch = set_up();
  scratch.clear_drive();
  {
    std::ofstream archive(scratch.drive() / "A.LZH", std::ios::binary);
    archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (declared_bytes(scratch.drive() / "A.LZH") > kMaxDeclaredBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ::setenv(dos::kCodePageVariable, code_page_for(input), 1);
  const int tested = lha::lha_main({"t", "A.LZH"});
  const int listed = lha::lha_main({"l", "A.LZH"});
  const int extracted = lha::lha_main({"x", "A.LZH", "OUT\\"});
  const int flat = lha::lha_main({"e", "A.LZH", "FLAT\\"});
  plant_run_names(scratch, scratch.drive() / "RUN");
  const int beside_run_names = lha::lha_main({"x", "A.LZH", "RUN\\"});
  write_run_names(scratch, "RUN");
  for (int code : {tested, listed, extracted, flat, beside_run_names}) FUZZ_CHECK(code >= 0 && code <= 2);
  // An archive that tests whole lists whole.
  if (tested == 0) FUZZ_CHECK(listed == 0);

  scratch.check_outside_untouched();
  const std::vector<std::string> on_drive = fuzz::list_tree(scratch.drive());
  for (const std::string& name : on_drive) {
    FUZZ_CHECK(name == "A.LZH" || name == "OUT" || name == "FLAT" || name == "RUN" ||
               name.rfind("OUT/", 0) == 0 || name.rfind("FLAT/", 0) == 0 || name.rfind("RUN/", 0) == 0);
  }
  std::ifstream archive(scratch.drive() / "A.LZH", std::ios::binary);
  const std::string kept{std::istreambuf_iterator<char>(archive), {}};
  FUZZ_CHECK(kept == input);
  const std::string archive_names = stored_names(scratch.drive() / "A.LZH");
  check_extracted(scratch.drive() / "OUT", archive_names);
  check_extracted(scratch.drive() / "FLAT", archive_names);
  check_extracted(scratch.drive() / "RUN", archive_names);
  return 0;
}
