/*
 * Reads one level 0 or 1 header straight from the archive's bytes and accepts it only as a folder
 * entry. Bounds and checksum are checked before the name and sizes are trusted, and any mismatch
 * gives no entry.
 */
#include "tools/lha/nameless_header.h"

#include <unistd.h>

#include <vector>

#include "tools/lha/raw_header.h"

namespace lha {
namespace {

// The header's length with its level 1 extensions (each one counts its
// type, its data and the size of the next), or 0 when it runs past `raw`.
std::size_t header_length(const std::vector<std::uint8_t>& raw, std::size_t base_size, int level,
                          std::uint64_t& extensions) {
  // Level 1 chains its extensions: the last two bytes of each part give the size of the next, and
  // 0 ends the chain. A base of 30 bytes followed by sizes 8 and 0 gives a length of 38 and
  // `extensions` 8.
  extensions = 0;
  if (level == 0) return base_size;
  std::size_t length = base_size;
  for (std::size_t next = little_endian(raw.data() + base_size - 2, 2); next != 0;
       next = little_endian(raw.data() + length - 2, 2)) {
    // Three bytes is the least an extension can take, one for its type and two for the next size.
    if (next < 3 || length + next > raw.size()) return 0;
    length += next;
    extensions += next;
  }
  return length;
}

}  // namespace

std::optional<Entry> read_nameless_header(int fd, std::uint64_t offset, std::uint64_t size) {
  constexpr std::size_t kLongest = 64 * 1024;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(std::min<std::uint64_t>(kLongest, size - offset)));
  // The fixed fields reach up to byte 23. pread leaves the descriptor's own position alone.
  if (raw.size() < 24 || pread(fd, raw.data(), raw.size(), static_cast<off_t>(offset)) !=
                             static_cast<ssize_t>(raw.size())) {
    return std::nullopt;
  }
  const int level = raw[20];
  const std::size_t base_size = static_cast<std::size_t>(raw[0]) + 2;
  const std::size_t name_length = raw[21];
  // Level 1 needs three more bytes after the name and CRC: the system byte and the first extension
  // size. This check keeps the later reads at 22 and 24 plus `name_length` inside the header.
  if (level > 1 || raw[2] != '-' || raw[6] != '-' || base_size > raw.size() ||
      24 + name_length + (level == 1 ? 3 : 0) > base_size) {
    return std::nullopt;
  }
  unsigned sum = 0;
  // The sum starts after the length and checksum bytes and leaves out the extensions; only its low
  // byte counts, so 0x1A3 matches 0xA3.
  for (std::size_t i = 2; i < base_size; ++i) sum += raw[i];
  if ((sum & 0xFF) != raw[1]) return std::nullopt;
  std::uint64_t extensions = 0;
  const std::size_t length = header_length(raw, base_size, level, extensions);
  if (length == 0) return std::nullopt;

  Entry entry;
  entry.stored_name = read_raw_header(raw.data(), length).stored_name;
  // Only a header without a file name: any other is liblhasa's to read.
  if (!entry.stored_name.empty() && entry.stored_name.back() != '/') return std::nullopt;
  entry.method.assign(reinterpret_cast<const char*>(raw.data() + 2), 5);
  const std::uint64_t compressed = little_endian(raw.data() + 7, 4);
  // The level 1 size field counts the extensions too: 12 with 12 bytes of them leaves 0 of data. A
  // smaller field would wrap around in the subtraction.
  if (compressed < extensions) return std::nullopt;
  entry.compressed_size = compressed - extensions;
  entry.original_size = little_endian(raw.data() + 11, 4);
  const bool folder = entry.method == "-lhd-" || (entry.method == "-lh0-" && entry.original_size == 0 &&
                                                   entry.compressed_size == 0);
  if (!folder) return std::nullopt;
  entry.kind = EntryKind::folder;
  entry.crc = static_cast<std::uint16_t>(little_endian(raw.data() + 22 + name_length, 2));
  entry.header_level = level;
  if (level == 1) entry.os_type = static_cast<char>(raw[24 + name_length]);
  entry.name = folders_with_slashes(entry.stored_name);
  entry.header_offset = offset;
  entry.data_offset = offset + length;
  return entry;
}

}  // namespace lha
