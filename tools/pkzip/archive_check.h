// Reads a written archive back before it takes its final name: libzip's
// consistency check of the directory, the expected number of entries, the
// entries written now with their sizes and CRCs, and every entry inflated in
// full with its CRC checked (on every core; small entries read raw and
// inflated in memory by libdeflate). A small archive is read from its file
// once, whole, and checked in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/memory_budget.h"

namespace pkzip {

// An archive up to this size is read whole and checked in memory.
constexpr std::uint64_t kReadWholeUpTo = std::uint64_t{16} << 20;

// "" when the archive is sound, else a one-line reason.
// The threads and their buffers hold no more than `memory_budget`. `fd`,
// when given, is the archive at `path` open for reading (not owned): a
// small archive is read whole through it.
std::string check_archive(const std::filesystem::path& path, const std::vector<WrittenEntry>& written,
                          std::uint64_t entry_count, unsigned threads,
                          std::uint64_t read_whole_up_to = kReadWholeUpTo,
                          const MemoryBudget& memory_budget = std::uint64_t{256} << 20, int fd = -1);

}  // namespace pkzip
