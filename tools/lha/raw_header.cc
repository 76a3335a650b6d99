#include "tools/lha/raw_header.h"

#include <string_view>

namespace lha {
namespace {

std::uint64_t little_endian64(const std::uint8_t* p) {
  return (static_cast<std::uint64_t>(little_endian(p + 4, 4)) << 32) | little_endian(p, 4);
}

// A stored name up to a NUL, after which some systems keep a comment.
std::string up_to_nul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

// The folder field of the extended headers separates its folders with 0xFF,
// which becomes "/". A DOS "\" stays: in a double-byte code page it may be
// the second byte of a character, told only once the name is read in its
// code page. In a file name 0xFF is a character (the DOS blank of Alt+255).
std::string with_slashes(std::string_view bytes) {
  std::string out = up_to_nul(bytes);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) == 0xFF) c = '/';
  }
  return out;
}

struct Extensions {
  std::optional<std::string> file_name;
  std::optional<std::string> folder_name;
  std::optional<std::uint64_t> compressed_size;
  std::optional<std::uint64_t> original_size;
};

// Walks the chain of extended headers: each one is a type byte, its data
// and the size of the next one (`size_bytes` wide); a size counts all three.
Extensions read_extensions(const std::uint8_t* raw, std::size_t length, std::size_t pos,
                           std::uint32_t next_size, int size_bytes) {
  Extensions ext;
  const std::size_t overhead = 1 + static_cast<std::size_t>(size_bytes);
  while (next_size != 0) {
    if (next_size < overhead || pos + next_size > length) break;
    const std::uint8_t type = raw[pos];
    const std::uint8_t* data = raw + pos + 1;
    const std::size_t data_length = next_size - overhead;
    const std::string_view text(reinterpret_cast<const char*>(data), data_length);
    switch (type) {
      case 0x01: ext.file_name = std::string(text); break;
      case 0x02: ext.folder_name = std::string(text); break;
      case 0x42:
        if (data_length >= 16) {
          ext.compressed_size = little_endian64(data);
          ext.original_size = little_endian64(data + 8);
        }
        break;
      default: break;
    }
    pos += next_size;
    next_size = little_endian(raw + pos - size_bytes, size_bytes);
  }
  return ext;
}

std::string join_name(const std::optional<std::string>& folder, std::string_view file) {
  std::string name = folder ? with_slashes(*folder) : std::string();
  const std::string file_part = up_to_nul(file);
  if (!name.empty() && !file_part.empty() && name.back() != '/') name += '/';
  return name + file_part;
}

RawHeaderFacts read_level_0_or_1(const std::uint8_t* raw, std::size_t length, int level) {
  RawHeaderFacts facts;
  const std::size_t base_size = static_cast<std::size_t>(raw[0]) + 2;
  if (base_size > length || length < 22) return facts;

  const std::size_t name_length = raw[21];
  if (22 + name_length > base_size) return facts;
  const std::string_view base_name(reinterpret_cast<const char*>(raw + 22), name_length);
  if (level == 0) {
    facts.stored_name = up_to_nul(base_name);
    return facts;
  }
  const Extensions ext =
      read_extensions(raw, length, base_size, little_endian(raw + base_size - 2, 2), 2);
  facts.stored_name = join_name(ext.folder_name, ext.file_name ? *ext.file_name : base_name);
  return facts;
}

RawHeaderFacts read_level_2_or_3(const std::uint8_t* raw, std::size_t length, int level) {
  RawHeaderFacts facts;
  const int size_bytes = level == 2 ? 2 : 4;
  const std::size_t first = level == 2 ? 26 : 32;
  if (length < first) return facts;
  // The walk is bounded by the bytes liblhasa read, not by the stated
  // total: some programs state a total two bytes short.
  const Extensions ext = read_extensions(raw, length, first,
                                         little_endian(raw + first - size_bytes, size_bytes),
                                         size_bytes);
  facts.stored_name = join_name(ext.folder_name, ext.file_name ? *ext.file_name : "");
  facts.compressed_size = ext.compressed_size;
  facts.original_size = ext.original_size;
  return facts;
}

}  // namespace

RawHeaderFacts read_raw_header(const std::uint8_t* raw, std::size_t length) {
  if (length < 22) return {};
  const int level = raw[20];
  switch (level) {
    case 0:
    case 1: return read_level_0_or_1(raw, length, level);
    case 2:
    case 3: return read_level_2_or_3(raw, length, level);
    default: return {};
  }
}

std::string folders_with_slashes(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

}  // namespace lha
