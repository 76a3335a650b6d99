// Reads a written archive back before it takes its final name: libzip's
// consistency check of the directory, the expected number of entries, the
// entries written now with their sizes and CRCs, and every entry inflated in
// full with its CRC checked (on every core; small entries read raw and
// inflated in memory by libdeflate).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pkzip/archive_writer.h"

namespace pkzip {

// "" when the archive is sound, else a one-line reason.
std::string check_archive(const std::filesystem::path& path, const std::vector<WrittenEntry>& written,
                          std::uint64_t entry_count, unsigned threads);

}  // namespace pkzip
