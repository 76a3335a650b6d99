// PKZIP.EXE from its parsed command line to its exit code: resolves the
// archive and the file specs through the DOS view, collects the entries,
// writes the archive under a temporary name beside its final one, flushes it,
// reads it back, and only then gives it its final name. Any failure leaves no
// new archive and an updated one as it was.
#pragma once

#include <functional>
#include <string>

#include "dos/view.h"
#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/command_line.h"

namespace pkzip {

struct Console {
  std::function<void(const std::string&)> line;   // progress, one line each
  std::function<void(const std::string&)> error;  // failures, one line each
  // A long entry's line in progress, redrawn in place until line() ends it.
  std::function<void(const std::string&)> progress = {};
  // Writes out the lines held, if any: before a long wait.
  std::function<void()> flush = [] {};
};

int run_packer(const Options& options, const dos::View& view, const WriteSettings& settings,
               const Console& console);

}  // namespace pkzip
