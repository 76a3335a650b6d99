// An LZH archive read entry by entry: each header is parsed by liblhasa
// where the previous entry ends, the names are taken in their stored case
// from the header's raw bytes, and an entry's data is decoded on demand (by
// liblhasa, or by the decoders of own_decoders.h for the methods it lacks)
// and checked against its length and CRC. Reading only: nothing here writes
// a file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/unique_fd.h"

namespace lha {

enum class EntryKind { file, folder, link };

struct Entry {
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
  std::string method;       // "-lh5-"; "-lhd-" for folders and links
  std::string name;         // folders and file name as stored, "/" between them
  // The name's bytes as stored: "\" kept (it may be part of a double-byte
  // character), 0xFF turned into "/". What entry_names reads in a code page.
  std::string stored_name;
  EntryKind kind = EntryKind::file;
  std::string link_target;  // links only
  std::uint16_t crc = 0;
  std::int64_t modified = 0;            // Unix time; 0 when the header has none
  std::optional<unsigned> unix_mode;    // stored Unix permissions, when present
  int header_level = 0;
  char os_type = 0;
};

enum class NextStatus { entry, end, damaged };

enum class DecodeStatus {
  ok,
  crc_error,           // decoded, but the data or its length do not match the header
  truncated,           // the archive ends inside the entry's data
  unsupported_method,  // no decoder for the entry's method
  read_error,          // the archive could not be read
  stopped,             // the sink refused the data (a write error)
};

// Receives decoded data in order; returns false to stop decoding.
using Sink = std::function<bool(const std::uint8_t* data, std::size_t length)>;

class Archive {
 public:
  // Opens the archive file for reading; on failure returns nothing and sets
  // `error_number` (errno).
  static std::optional<Archive> open(const std::filesystem::path& path, int& error_number);

  Archive(Archive&&) noexcept = default;
  Archive& operator=(Archive&&) = delete;

  // The header after the previous one. `end` after the last entry's end
  // mark (bytes after it are ignored unless a header lies among them);
  // `damaged` with a one-line `problem` when a header is unreadable, fails
  // its checksum, or the archive ends early, in an entry or without its end
  // mark (a copy cut at an entry's end). LArc and PMarc write no end mark:
  // an archive of their methods alone may end with its last entry.
  NextStatus next(Entry& entry, std::string& problem);

  // Decodes a file entry's data into `sink` and checks its length and CRC.
  DecodeStatus decode(const Entry& entry, const Sink& sink) const;

  // True when a decoder exists for the method.
  static bool method_supported(const std::string& method);

  std::uint64_t size() const { return size_; }
  // The file as it was opened (fstat).
  const struct stat& file_info() const { return info_; }
  // Bytes after the last entry that were ignored (padding, junk).
  std::uint64_t trailing_bytes() const { return trailing_bytes_; }

 private:
  Archive(int fd, const struct stat& info)
      : fd_(fd), size_(static_cast<std::uint64_t>(info.st_size)), info_(info) {}
  // Copies `length` bytes at `offset` (fewer at the end or on an error).
  std::size_t read_at(void* out, std::size_t length, std::uint64_t offset) const;
  NextStatus after_last_header(std::uint64_t offset, bool header_further, std::string& problem);
  bool looks_like_header(std::uint64_t offset) const;
  bool starts_with_executable() const;
  // True when nothing but the end mark may be missing: no end mark is needed.
  bool ends_without_mark_allowed() const;
  // True when a sound header starts somewhere at or after `offset`.
  bool header_follows(std::uint64_t offset) const;
  DecodeStatus decode_raw(const Entry& entry, const Sink& sink) const;
  DecodeStatus decode_through_reader(const Entry& entry, const Sink& sink) const;

  tools::UniqueFd fd_;
  // The archive's first bytes, all of a small one, read once at the start:
  // headers and data are taken from here with no further read.
  std::vector<std::uint8_t> held_;
  std::uint64_t size_ = 0;
  struct stat info_ {};
  std::uint64_t next_offset_ = 0;
  std::uint64_t trailing_bytes_ = 0;
  bool unmarked_methods_ = false;  // an entry of LArc's or PMarc's methods was read
  bool marked_methods_ = false;    // an entry of another method (folders aside) was read
};

}  // namespace lha
