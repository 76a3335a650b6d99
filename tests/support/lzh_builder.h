// Small LZH archives built byte by byte for the tests: stored (-lh0-)
// files, folder and link entries with level 0, 1 or 2 headers (links:
// level 2 only; level 1: files, the folders in the folder field), any name
// bytes, and sizes, CRCs or methods that may lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lha_test {

struct BuiltEntry {
  std::string name{};  // "\" between folders, as a DOS archiver stores it
  std::string data{};
  bool folder = false;
  std::string link_target{};  // a link entry when set, as Unix archivers store it
  int level = 2;     // 0, 1 or 2
  char os = 'M';     // the system that wrote a level 2 header
  std::optional<std::uint32_t> stated_original_size{};  // a lie, when set
  std::optional<std::uint32_t> stated_compressed_size{};  // a lie, when set
  std::string method = "-lh0-";  // another one makes `data` its compressed form
  std::optional<std::uint16_t> stated_crc{};
  // Level 2: 64-bit sizes in their own extension, lies, when one is set.
  std::optional<std::uint64_t> stated_large_original_size{};
  std::optional<std::uint64_t> stated_large_compressed_size{};
};

// The entries' headers and data, then the end mark (a zero byte).
std::string build_lzh(const std::vector<BuiltEntry>& entries);

std::uint16_t crc16(std::string_view data);

}  // namespace lha_test
