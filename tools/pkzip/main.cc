// PKZIP.EXE: packs files and folders into a ZIP archive (see packer.h).
// Output lines end with CR LF, as the DOS console expects. Default options
// come from the PKZIP variable (command_line.h). Knobs for the
// benchmark: VORNALE_PKZIP_LEVEL (libdeflate level 1-12, in place of the
// option's), VORNALE_PKZIP_THREADS (default: every core it may run on) and
// VORNALE_PKZIP_MEMORY (MiB the deflating threads may hold; default: a
// third of what the process may use, 256 at most); and
// VORNALE_PKZIP_LOCK_WAIT, the seconds to wait for another packer writing
// the same archive (default 600).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos/code_page.h"
#include "dos/directory_cache.h"
#include "dos/view.h"
#include "run/conversion_record.h"
#include "run/run_names.h"
#include "tools/cores.h"
#include "tools/pkzip/exit_codes.h"
#include "tools/pkzip/heap_settings.h"
#include "tools/pkzip/line_batch.h"
#include "tools/interruption.h"
#include "tools/live_line.h"
#include "tools/memory_limit.h"
#include "tools/pkzip/packer.h"
#include "tools/pkzip/pkzip_exe.h"

namespace {

// Each option's libdeflate level, picked by measurement (bench/README.md,
// "The compression options"): normal, the default, is level 10 with the
// file that would keep the other cores waiting at level 9.
void choose_compression(pkzip::Compression compression, pkzip::WriteSettings& settings) {
  struct Levels {
    int level;
    int critical_level;
  };
  Levels levels{10, 9};
  switch (compression) {
    case pkzip::Compression::store: levels = {0, 0}; break;
    case pkzip::Compression::super_fast: levels = {1, 1}; break;
    case pkzip::Compression::fast: levels = {6, 6}; break;
    case pkzip::Compression::normal: break;
    case pkzip::Compression::maximal: levels = {12, 12}; break;
  }
  settings.level = levels.level;
  settings.critical_level = levels.critical_level;
}

void write_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputs("\r\n", stream);
  std::fflush(stream);
}

// A failure's line as the run's list of kept archives gives it: in UTF-8,
// and a stop as the extractor names one.
std::string kept_reason(const std::string& line) {
  if (line.rfind("Interrupted", 0) == 0) return "interrupted";
  return dos::to_utf8(line, dos::CodePage::cp437).value_or(line);
}

// Standard output, where a big file's line in progress may be shown.
tools::LiveLine& standard_output() {
  static tools::LiveLine output(stdout);
  return output;
}

int number_from_environment(const char* name, int fallback, int low, int high) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  if (*end != '\0' || number < low || number > high) return fallback;
  return static_cast<int>(number);
}

// The deflating threads take a third of what the process may use, so that
// a limit (a small machine, a control group) leaves room for the rest of the
// run and the page cache, up to what every core deflating 4 MiB pieces at
// the near-optimal levels needs.
std::uint64_t packing_memory(std::uint64_t limit) {
  constexpr std::uint64_t kMost = std::uint64_t{256} << 20;
  return std::min(kMost, limit / 3);
}

}  // namespace

int pkzip::pkzip_exe_main(int argc, char** argv) {
  tools::hold_termination_signals();
  // Without TZ the C library looks at /etc/localtime again at every local
  // time conversion (libzip makes some per entry); named, it reads it once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  pkzip::keep_freed_memory();
  // Finished lines go out a few at a time; one in progress, a message and
  // the end write what is held first. A message goes over the line in
  // progress, if any, rather than after it.
  pkzip::LineBatch finished_lines([](std::string_view lines) { standard_output().line(lines); });
  bool progress_shown = false;
  const pkzip::Console console{[&](const std::string& text) {
                                 if (!progress_shown) return finished_lines.add(text);
                                 standard_output().line(text);
                                 progress_shown = false;
                               },
                               [&](const std::string& text) {
                                 finished_lines.flush();
                                 standard_output().clear();
                                 progress_shown = false;
                                 write_line(stderr, "PKZIP: " + text);
                                 run::record_kept_reason(kept_reason(text));
                               },
                               [&](const std::string& text) {
                                 finished_lines.flush();
                                 standard_output().show(text);
                                 progress_shown = true;
                               },
                               [&] { finished_lines.flush(); }};
  std::string problem;
  const char* defaults = std::getenv("PKZIP");
  const std::optional<pkzip::Options> options = pkzip::parse_command_line(
      std::vector<std::string>(argv + 1, argv + argc), defaults != nullptr ? defaults : "", problem);
  if (!options) {
    console.error(problem);
    console.error("Usage: PKZIP [-r] [-p] [-e0|-es|-ef|-en|-ex] archive[.ZIP] [filespec...]");
    return pkzip::exit_usage;
  }
  const std::optional<dos::View> view =
      dos::View::from_environment(dos::directory_cache(run::process_run_names()), problem);
  if (!view) {
    console.error(problem);
    return pkzip::exit_bad_path;
  }
  pkzip::WriteSettings settings;
  choose_compression(options->compression, settings);
  if (settings.level > 0) settings.level = number_from_environment("VORNALE_PKZIP_LEVEL", settings.level, 1, 12);
  const auto cores = static_cast<int>(tools::usable_cores());
  settings.threads = static_cast<unsigned>(number_from_environment("VORNALE_PKZIP_THREADS", cores, 1, 1024));
  // The process's limit is looked up only if the input is big enough to need it.
  settings.memory_budget = pkzip::MemoryBudget([] {
    constexpr int kNotGiven = -1;
    const int given = number_from_environment("VORNALE_PKZIP_MEMORY", kNotGiven, 8, 1 << 20);
    const std::uint64_t mib = given != kNotGiven ? std::uint64_t(given) : packing_memory(tools::memory_limit()) >> 20;
    return mib << 20;
  });
  settings.lock_wait = std::chrono::seconds(number_from_environment("VORNALE_PKZIP_LOCK_WAIT", 600, 0, 86400));
  settings.progress = tools::progress_settings();
  settings.before_waiting = console.flush;
  const int code = pkzip::run_packer(*options, *view, settings, console);
  finished_lines.flush();
  // A stop asked for while packing ends the process now, its temporary file gone.
  tools::release_termination_signals();
  return code;
}
