// What the raw bytes of one LZH header say beyond what the decoding
// library reports: the names in the case they were stored in, and the
// 64-bit sizes of very large entries. (liblhasa itself rejects headers
// whose checksum or CRC fails.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lha {

struct RawHeaderFacts {
  // Folder and file name as stored, cut at a NUL (after which some systems
  // keep a comment); the folder field's 0xFF separators turned into "/" ("\"
  // kept), a 0xFF of the file name kept. Empty when unreadable.
  std::string stored_name;
  std::optional<std::uint64_t> compressed_size;  // from the 64-bit size extension
  std::optional<std::uint64_t> original_size;
};

RawHeaderFacts read_raw_header(const std::uint8_t* raw, std::size_t length);

// The little-endian number of `bytes` bytes (1 to 4) at `p`, as headers hold them.
inline std::uint32_t little_endian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// An entry's name as it is extracted: "\" as "/" between folders, and no
// "/" at the end.
std::string folders_with_slashes(std::string name);

}  // namespace lha
