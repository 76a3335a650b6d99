#include "tools/pkzip/zip_names.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dos/code_page.h"
#include "dos/full_io.h"
#include "tools/unique_fd.h"

namespace pkzip {
namespace {

constexpr zip_uint16_t kUnicodePath = 0x7075;
// The stand-in: an ID no archiver assigns, renamed before anyone reads it.
constexpr zip_uint16_t kStandIn = 0x6E76;
constexpr std::uint8_t kUnicodePathVersion = 1;

// A control byte other than tab, CR and LF: libzip refuses to mark a name
// holding one as UTF-8.
bool has_control_byte(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n';
  });
}

// Code page 437 draws glyphs for the control bytes and 0x7F, which a reader
// of the name field takes as control bytes: no such byte in a stored name.
bool has_control_glyph(std::string_view cp437) {
  return std::any_of(cp437.begin(), cp437.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

bool read_at(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char>& out) {
  out.resize(size);
  return dos::read_full_at(fd, out.data(), size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool write_at(int fd, std::uint64_t offset, const unsigned char* data, std::size_t size) {
  return dos::write_all_at(fd, data, size, static_cast<off_t>(offset));
}

// Where the stand-in fields of a header's extra block start (offsets in the
// block) that hold a Unicode Path for `name`, the header's name bytes.
std::vector<std::size_t> stand_in_fields(const unsigned char* extra, std::size_t length, std::string_view name) {
  std::vector<std::size_t> found;
  for (std::size_t pos = 0; pos + 4 <= length;) {
    const std::uint32_t id = le16(extra + pos);
    const std::size_t size = le16(extra + pos + 2);
    if (pos + 4 + size > length) break;
    const unsigned char* data = extra + pos + 4;
    if (id == kStandIn && size >= 5 && data[0] == kUnicodePathVersion && le32(data + 1) == crc32_of(name) &&
        dos::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(data + 5), size - 5))) {
      found.push_back(pos);
    }
    pos += 4 + size;
  }
  return found;
}

void mark_at(unsigned char* id) {
  id[0] = static_cast<unsigned char>(kUnicodePath & 0xFF);
  id[1] = static_cast<unsigned char>(kUnicodePath >> 8);
}

struct CentralDirectory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The central directory as the end records state it (ZIP64 ones included).
bool find_central_directory(int fd, CentralDirectory& directory) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, 0xFFFF + 22 + 20);
  std::vector<unsigned char> tail;
  if (tail_size < 22 || !read_at(fd, file_size - tail_size, tail_size, tail)) return false;
  std::size_t at = tail_size - 22 + 1;
  do {
    --at;
  } while (at > 0 && std::memcmp(tail.data() + at, "PK\5\6", 4) != 0);
  if (std::memcmp(tail.data() + at, "PK\5\6", 4) != 0) return false;
  directory.size = le32(tail.data() + at + 12);
  directory.offset = le32(tail.data() + at + 16);
  if (directory.size != 0xFFFFFFFF && directory.offset != 0xFFFFFFFF && le16(tail.data() + at + 10) != 0xFFFF) {
    return true;
  }
  if (at < 20 || std::memcmp(tail.data() + at - 20, "PK\6\7", 4) != 0) return false;
  std::vector<unsigned char> end64;
  if (!read_at(fd, le64(tail.data() + at - 20 + 8), 56, end64) || std::memcmp(end64.data(), "PK\6\6", 4) != 0) {
    return false;
  }
  directory.size = le64(end64.data() + 40);
  directory.offset = le64(end64.data() + 48);
  return true;
}

// The local header's offset of a central entry, from its ZIP64 field when
// the 32-bit one is full.
std::uint64_t local_offset(const unsigned char* entry, const unsigned char* extra, std::size_t length) {
  const std::uint64_t offset = le32(entry + 42);
  if (offset != 0xFFFFFFFF) return offset;
  for (std::size_t pos = 0; pos + 4 <= length;) {
    const std::size_t size = le16(extra + pos + 2);
    if (pos + 4 + size > length) break;
    if (le16(extra + pos) == 0x0001) {
      std::size_t skip = 0;
      if (le32(entry + 24) == 0xFFFFFFFF) skip += 8;  // the original size comes first
      if (le32(entry + 20) == 0xFFFFFFFF) skip += 8;  // then the compressed size
      return skip + 8 <= size ? le64(extra + pos + 4 + skip) : offset;
    }
    pos += 4 + size;
  }
  return offset;
}

// Marks the fields of the local header at `offset`.
bool mark_local_header(int read_fd, int fd, std::uint64_t offset) {
  std::vector<unsigned char> header;
  if (!read_at(read_fd, offset, 30, header) || std::memcmp(header.data(), "PK\3\4", 4) != 0) return false;
  const std::size_t name_length = le16(header.data() + 26);
  const std::size_t extra_length = le16(header.data() + 28);
  std::vector<unsigned char> rest;
  if (!read_at(read_fd, offset + 30, name_length + extra_length, rest)) return false;
  const std::string_view name(reinterpret_cast<const char*>(rest.data()), name_length);
  for (const std::size_t pos : stand_in_fields(rest.data() + name_length, extra_length, name)) {
    unsigned char id[2];
    mark_at(id);
    if (!write_at(fd, offset + 30 + name_length + pos, id, 2)) return false;
  }
  return true;
}

// The written file opened anew for reading (the writer may hold it
// write-only); no descriptor when it cannot be.
tools::UniqueFd reopened_for_reading(int fd) {
  return tools::UniqueFd(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

ZipArchive open_for_reading(int fd, std::string& problem) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = own >= 0 ? ::fdopen(own, "rb") : nullptr;
  if (stream == nullptr) {
    if (own >= 0) ::close(own);
    problem = std::string("Cannot read the archive to update: ") + std::strerror(errno);
    return nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  zip_t* opened = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (opened == nullptr) {
    problem = std::string("Cannot read the archive to update: ") + zip_error_strerror(&error);
    if (source != nullptr) zip_source_free(source);
    else std::fclose(stream);
  }
  zip_error_fini(&error);
  return ZipArchive(opened);
}

ZipName zip_name(std::string_view host_name) {
  const std::string name(host_name);
  if (dos::is_ascii(name) || has_control_byte(name) || !dos::is_valid_utf8(name)) {
    return {name, ZIP_FL_ENC_GUESS, ""};
  }
  // libzip stores a name it does not find marked as it is, unmarked.
  if (const std::optional<std::string> cp437 = dos::to_cp437(name); cp437 && !has_control_glyph(*cp437)) {
    return {*cp437, ZIP_FL_ENC_GUESS, name};
  }
  return {name, ZIP_FL_ENC_UTF_8, ""};
}

bool add_unicode_path(zip_t* archive, zip_uint64_t index, const ZipName& name) {
  if (name.unicode_path.empty() || name.unicode_path.size() > 0xFFFF - 5) return true;
  std::string field;
  field += static_cast<char>(kUnicodePathVersion);
  const std::uint32_t crc = crc32_of(name.stored);
  for (int shift = 0; shift < 32; shift += 8) field += static_cast<char>(crc >> shift);
  field += name.unicode_path;
  return zip_file_extra_field_set(archive, index, kStandIn, ZIP_EXTRA_FIELD_NEW,
                                  reinterpret_cast<const zip_uint8_t*>(field.data()),
                                  static_cast<zip_uint16_t>(field.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

bool restore_zip_name(zip_t* archive, zip_uint64_t index, const std::string& name) {
  const ZipName stored = zip_name(name);
  if (stored.unicode_path.empty()) return false;
  // libzip refuses the rename to a name that reads as the entry's own; by a
  // name of passage (a folder's ends in "/" as its own does) it takes it.
  const std::string passage = "\x01~" + std::to_string(index) + (name.back() == '/' ? "/" : "");
  if (zip_file_rename(archive, index, passage.c_str(), ZIP_FL_ENC_GUESS) != 0) return false;
  if (zip_file_rename(archive, index, stored.stored.c_str(), stored.flags) != 0) {
    zip_file_rename(archive, index, name.c_str(), ZIP_FL_ENC_UTF_8);
    return false;
  }
  return add_unicode_path(archive, index, stored);
}

std::string mark_unicode_paths(int fd) {
  const tools::UniqueFd reopened = reopened_for_reading(fd);
  const int read_fd = reopened ? reopened.get() : fd;
  CentralDirectory directory;
  std::vector<unsigned char> central;
  if (!find_central_directory(read_fd, directory) ||
      !read_at(read_fd, directory.offset, directory.size, central)) {
    return "the archive written cannot be read back";
  }
  bool changed = false;
  for (std::size_t at = 0; at + 46 <= central.size() && std::memcmp(central.data() + at, "PK\1\2", 4) == 0;) {
    unsigned char* entry = central.data() + at;
    const std::size_t name_length = le16(entry + 28);
    const std::size_t extra_length = le16(entry + 30);
    const std::size_t comment_length = le16(entry + 32);
    if (at + 46 + name_length + extra_length > central.size()) break;
    const std::string_view name(reinterpret_cast<const char*>(entry + 46), name_length);
    unsigned char* extra = entry + 46 + name_length;
    const std::vector<std::size_t> fields = stand_in_fields(extra, extra_length, name);
    for (const std::size_t pos : fields) mark_at(extra + pos);
    if (!fields.empty()) {
      changed = true;
      if (!mark_local_header(read_fd, fd, local_offset(entry, extra, extra_length))) {
        return "cannot mark the Unicode names of the archive written";
      }
    }
    at += 46 + name_length + extra_length + comment_length;
  }
  if (changed && !write_at(fd, directory.offset, central.data(), central.size())) {
    return "cannot mark the Unicode names of the archive written";
  }
  return "";
}

std::unordered_map<std::string, zip_uint64_t> entries_by_raw_name(zip_t* archive) {
  // libzip gives the UTF-8 of a Unicode Path field in place of the name.
  std::unordered_map<std::string, zip_uint64_t> names;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name != nullptr) names.emplace(name, static_cast<zip_uint64_t>(i));
  }
  // A name a DOS archiver stored in code page 437, unmarked, stands for its
  // UTF-8 reading too, as libzip reads it: the host name that stores as it.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name != nullptr) names.emplace(name, static_cast<zip_uint64_t>(i));
  }
  return names;
}

}  // namespace pkzip
