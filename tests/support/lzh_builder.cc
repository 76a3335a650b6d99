#include "tests/support/lzh_builder.h"

#include <utility>

namespace lha_test {
namespace {

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// 15 June 1995, 12:30:00 as a DOS date and time.
constexpr std::uint32_t kDosTime = ((1995u - 1980u) << 25) | (6u << 21) | (15u << 16) |
                                   (12u << 11) | (30u << 5);
constexpr std::uint32_t kUnixTime = 803219400;  // the same moment, UTC

std::string level0_header(const BuiltEntry& entry, std::uint32_t compressed,
                          std::uint32_t original) {
  std::string body = entry.folder ? "-lhd-" : entry.method;
  put32(body, compressed);
  put32(body, original);
  put32(body, kDosTime);
  body += '\x20';  // archive attribute
  body += '\0';    // level 0
  body += static_cast<char>(entry.name.size());
  body += entry.name;
  put16(body, entry.stated_crc.value_or(crc16(entry.data)));
  // The checksum is the sum of the bytes after the first two, cut to eight bits.
  unsigned sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  std::string header;
  // The size byte leaves out itself and the checksum. The fixed fields take 22 bytes, so a name of
  // up to 233 bytes fits.
  header += static_cast<char>(body.size());
  header += static_cast<char>(sum & 0xFF);
  return header + body;
}

void put_extension(std::string& out, char type, std::string_view data) {
  // The 3 stands for the type byte and the next extension's two-byte size field: two bytes of data
  // give a size of 5. The chain therefore needs a closing zero size.
  put16(out, static_cast<unsigned>(data.size() + 3));  // the size field of the one before
  out += type;
  out += data;
}

// Folder part (0xFF between folders, one at the end) and file part of a
// name stored with "\" between folders.
std::pair<std::string, std::string> split_folders(const std::string& name) {
  const std::size_t split = name.rfind('\\');
  if (split == std::string::npos) return {"", name};
  std::string folder = name.substr(0, split + 1);
  for (char& c : folder) {
    if (c == '\\') c = '\xFF';
  }
  return {folder, name.substr(split + 1)};
}

// Level 1: the file name in the base header, the folders in an extension;
// the compressed size counts the extensions too.
std::string level1_header(const BuiltEntry& entry, std::uint32_t compressed, std::uint32_t original) {
  const auto [folder, file] = split_folders(entry.name);
  std::string extensions;
  if (!folder.empty()) {
    extensions += '\x02';
    extensions += folder;
    put16(extensions, 0);
  }
  std::string body = entry.method;
  put32(body, compressed + static_cast<std::uint32_t>(extensions.size()));
  put32(body, original);
  put32(body, kDosTime);
  body += '\x20';
  body += '\x01';  // level 1
  body += static_cast<char>(file.size());
  body += file;
  put16(body, entry.stated_crc.value_or(crc16(entry.data)));
  body += 'M';
  // The size of the first extension closes the base header.
  put16(body, extensions.empty() ? 0u : static_cast<unsigned>(extensions.size()));
  unsigned sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  std::string header;
  header += static_cast<char>(body.size());
  header += static_cast<char>(sum & 0xFF);
  return header + body + extensions;
}

std::string level2_header(const BuiltEntry& entry, std::uint32_t compressed,
                          std::uint32_t original) {
  const bool link = !entry.link_target.empty();
  // A link's target follows its name; the whole is split at the last
  // separator, as Unix archivers store it.
  std::string full = entry.name;
  if (link) {
    for (char& c : full) {
      if (c == '\\') c = '/';
    }
    full += '|' + entry.link_target;
  }
  std::string folder;
  std::string file = full;
  // For a link the last slash may lie in the target: name "A\L" with target "../x" becomes
  // "A/L|../x", split into "A/L|../" and "x".
  const std::size_t split = full.find_last_of(link ? "/" : "\\");
  if (entry.folder) {
    folder = full + '\\';
    file.clear();
  } else if (split != std::string::npos) {
    folder = full.substr(0, split + 1);
    file = full.substr(split + 1);
  }
  // The folder extension separates its parts with the byte FF, whichever slash was used.
  for (char& c : folder) {
    if (c == '\\' || c == '/') c = '\xFF';
  }
  std::string header;
  put16(header, 0);  // total size, filled in below
  header += entry.folder || link ? "-lhd-" : entry.method;
  put32(header, compressed);
  put32(header, original);
  put32(header, kUnixTime);
  header += '\x20';
  header += '\x02';
  put16(header, entry.stated_crc.value_or(crc16(entry.data)));
  header += entry.os;
  // Each extension's size sits in the two bytes before it.
  std::string extensions;
  // The header CRC goes first, so its place is fixed whatever extensions follow; it is zero for
  // now.
  put_extension(extensions, '\x00', std::string(2, '\0'));
  if (!entry.folder) put_extension(extensions, '\x01', file);
  if (!folder.empty()) put_extension(extensions, '\x02', folder);
  if (link) {
    std::string mode;
    put16(mode, 0120777);  // S_IFLNK and every permission
    put_extension(extensions, '\x50', mode);
  }
  if (entry.stated_large_original_size || entry.stated_large_compressed_size) {
    // When only one large size is stated, the other repeats the 32-bit value. Compressed comes
    // before original, each with its low half first.
    const std::uint64_t large_compressed = entry.stated_large_compressed_size.value_or(compressed);
    const std::uint64_t large_original = entry.stated_large_original_size.value_or(original);
    std::string sizes;
    put32(sizes, static_cast<std::uint32_t>(large_compressed));
    put32(sizes, static_cast<std::uint32_t>(large_compressed >> 32));
    put32(sizes, static_cast<std::uint32_t>(large_original));
    put32(sizes, static_cast<std::uint32_t>(large_original >> 32));
    put_extension(extensions, '\x42', sizes);
  }
  put16(extensions, 0);
  header += extensions;
  // The total size must be in place before the CRC is taken, since the CRC covers it. The CRC
  // field itself still counts as zero at that point.
  header[0] = static_cast<char>(header.size() & 0xFF);
  header[1] = static_cast<char>(header.size() >> 8);
  const std::size_t crc_at = 24 + 2 + 1;  // base header, size field, type byte
  const std::uint16_t header_crc = crc16(header);
  header[crc_at] = static_cast<char>(header_crc & 0xFF);
  header[crc_at + 1] = static_cast<char>(header_crc >> 8);
  return header;
}

}  // namespace

std::uint16_t crc16(std::string_view data) {
  std::uint16_t crc = 0;
  for (char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // Works from the lowest bit up with the reflected polynomial, starting from 0: the single
      // byte 01 gives C0C1, and empty data gives 0.
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
  }
  return crc;
}

std::string build_lzh(const std::vector<BuiltEntry>& entries) {
  std::string archive;
  for (const BuiltEntry& entry : entries) {
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const std::uint32_t compressed = entry.stated_compressed_size.value_or(size);
    const std::uint32_t original = entry.stated_original_size.value_or(size);
    archive += entry.level == 0   ? level0_header(entry, compressed, original)
               : entry.level == 1 ? level1_header(entry, compressed, original)
                                  : level2_header(entry, compressed, original);
    archive += entry.data;
  }
  archive += '\0';
  return archive;
}

}  // namespace lha_test
