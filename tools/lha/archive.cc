#include "tools/lha/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <lhasa.h>
}

#include "tools/lha/nameless_header.h"
#include "tools/lha/own_decoders.h"
#include "tools/lha/raw_header.h"

namespace lha {
namespace {

// Archives up to this size are held in memory whole; of bigger ones, this
// much of their start.
constexpr std::size_t kHeldBytes = 1024 * 1024;

// The archive's descriptor and the bytes of its start held in memory.
struct ArchiveBytes {
  int fd = -1;
  const std::vector<std::uint8_t>* held = nullptr;
  bool whole = false;  // `held` is the whole archive
};

ArchiveBytes bytes_of(int fd, const std::vector<std::uint8_t>& held, std::uint64_t size) {
  return {fd, &held, held.size() == size};
}

// Reads the archive from a given offset through a buffer of its own (the
// decoders ask for a few bytes at a time), up to an optional limit, and
// knows exactly how many bytes its reader took, so that every header is
// parsed exactly where it is expected to start. Bytes held in memory are
// handed out from there.
class BufferedRange {
 public:
  BufferedRange(ArchiveBytes bytes, std::uint64_t offset, std::uint64_t limit = UINT64_MAX,
                std::size_t buffer_size = 64 * 1024)
      : bytes_(bytes), position_(offset), next_read_(offset), limit_(limit), buffer_size_(buffer_size) {}

  // Fills `out` whole unless the range ends first (some decoders take a
  // short read for the end of their data); failed() tells an error.
  std::size_t read(void* out, std::size_t length) {
    std::size_t copied = 0;
    while (copied < length) {
      if (begin_ == end_ && !refill()) break;
      const std::size_t count = std::min(length - copied, end_ - begin_);
      std::memcpy(static_cast<std::uint8_t*>(out) + copied, window_ + begin_, count);
      begin_ += count;
      position_ += count;
      copied += count;
    }
    if (copied < length && !failed_) ended_ = true;
    return copied;
  }

  void skip(std::uint64_t bytes) {
    const std::uint64_t buffered = end_ - begin_;
    if (bytes <= buffered) {
      begin_ += static_cast<std::size_t>(bytes);
    } else {
      begin_ = end_ = 0;
      next_read_ = position_ + bytes;
    }
    position_ += bytes;
  }

  std::uint64_t position() const { return position_; }
  bool failed() const { return failed_; }
  // True once a read came back short because the range was used up.
  bool ended() const { return ended_; }

 private:
  bool refill() {
    if (next_read_ >= limit_) return false;
    const std::vector<std::uint8_t>& held = *bytes_.held;
    if (next_read_ < held.size()) {
      window_ = held.data() + next_read_;
      begin_ = 0;
      end_ = static_cast<std::size_t>(std::min<std::uint64_t>(held.size(), limit_) - next_read_);
      next_read_ += end_;
      return true;
    }
    if (bytes_.whole) return false;
    if (buffer_.empty()) buffer_.resize(buffer_size_);
    window_ = buffer_.data();
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), limit_ - next_read_));
    for (;;) {
      const ssize_t got = pread(bytes_.fd, buffer_.data(), wanted, static_cast<off_t>(next_read_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed_ = true;
      if (got <= 0) return false;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      next_read_ += static_cast<std::uint64_t>(got);
      return true;
    }
  }

  ArchiveBytes bytes_;
  std::uint64_t position_;   // of the next byte handed out
  std::uint64_t next_read_;  // of the next byte to fetch
  std::uint64_t limit_;
  std::size_t buffer_size_;
  std::vector<std::uint8_t> buffer_;  // made at the first read past the bytes held
  const std::uint8_t* window_ = nullptr;  // the bytes begin_ and end_ index
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  bool ended_ = false;
};

int stream_read(void* handle, void* buffer, std::size_t length) {
  auto* range = static_cast<BufferedRange*>(handle);
  const std::size_t got = range->read(buffer, std::min<std::size_t>(length, INT_MAX));
  return range->failed() ? -1 : static_cast<int>(got);
}

int stream_skip(void* handle, std::size_t bytes) {
  static_cast<BufferedRange*>(handle)->skip(bytes);
  return 1;
}

void stream_close(void*) {}

const LHAInputStreamType kStreamType = {stream_read, stream_skip, stream_close};

// One liblhasa reader over a stream starting at `offset`.
class HeaderReader {
 public:
  HeaderReader(ArchiveBytes bytes, std::uint64_t offset, std::size_t buffer_size = 64 * 1024)
      : stream_(bytes, offset, UINT64_MAX, buffer_size) {
    input_ = lha_input_stream_new(&kStreamType, &stream_);
    if (input_) reader_ = lha_reader_new(input_);
    if (reader_) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
  }
  ~HeaderReader() {
    if (reader_) lha_reader_free(reader_);
    if (input_) lha_input_stream_free(input_);
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  LHAFileHeader* next() { return reader_ ? lha_reader_next_file(reader_) : nullptr; }
  std::size_t read(void* buffer, std::size_t length) {
    return lha_reader_read(reader_, buffer, length);
  }
  std::uint64_t position() const { return stream_.position(); }
  bool failed() const { return stream_.failed(); }

 private:
  BufferedRange stream_;
  LHAInputStream* input_ = nullptr;
  LHAReader* reader_ = nullptr;
};

// Feeds a raw decoder the entry's compressed bytes and no more.
std::size_t range_read(void* buffer, std::size_t length, void* user) {
  return static_cast<BufferedRange*>(user)->read(buffer, length);
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc = 0) {
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
  }
  return crc;
}

std::uint32_t read_le(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// False when the header starting at `p`, whole within `available` bytes,
// fails its own check (the checksum of levels 0 and 1, the CRC extension
// of levels 2 and 3); true when it passes or cannot be judged from here.
bool header_may_be_sound(const std::uint8_t* p, std::size_t available) {
  const int level = p[20];
  if (level <= 1) {
    const std::size_t end = 2 + static_cast<std::size_t>(p[0]);
    if (end > available) return true;
    unsigned sum = 0;
    for (std::size_t i = 2; i < end; ++i) sum += p[i];
    return (sum & 0xFF) == p[1];
  }
  const int size_bytes = level == 2 ? 2 : 4;
  const std::size_t first = level == 2 ? 26 : 32;
  if (available < first) return true;
  const std::size_t total = level == 2 ? read_le(p, 2) : read_le(p + 24, 4);
  if (total < first) return false;
  if (total > available) return true;
  // The CRC extension (type 0) holds the CRC of the whole header with
  // those two bytes taken as zero.
  std::size_t pos = first;
  std::size_t next = read_le(p + first - size_bytes, size_bytes);
  while (next != 0) {
    if (next < 3u + size_bytes || pos + next > total) return false;
    if (p[pos] == 0) {
      std::vector<std::uint8_t> copy(p, p + total);
      copy[pos + 1] = copy[pos + 2] = 0;
      return crc16(copy.data(), total) == read_le(p + pos + 1, 2);
    }
    pos += next;
    next = read_le(p + pos - size_bytes, size_bytes);
  }
  return true;
}

constexpr const char* kNoEndMark = "the archive ends without its end mark (cut short)";

// FILETIME (100 ns since 1601) to Unix seconds.
std::int64_t from_filetime(std::uint64_t filetime) {
  return static_cast<std::int64_t>(filetime / 10000000ULL) - 11644473600LL;
}

void fill_entry(const LHAFileHeader& header, const RawHeaderFacts& facts, Entry& entry) {
  entry.method.assign(header.compress_method, strnlen(header.compress_method, 5));
  entry.compressed_size = facts.compressed_size.value_or(header.compressed_length);
  entry.original_size = facts.original_size.value_or(header.length);
  entry.crc = header.crc;
  entry.header_level = header.header_level;
  entry.os_type = static_cast<char>(header.os_type);
  entry.modified = header.timestamp;
  if (LHA_FILE_HAVE_EXTRA(&header, LHA_FILE_WINDOWS_TIMESTAMPS) &&
      header.win_modification_time != 0) {
    entry.modified = from_filetime(header.win_modification_time);
  }
  entry.unix_mode.reset();
  if (LHA_FILE_HAVE_EXTRA(&header, LHA_FILE_UNIX_PERMS)) entry.unix_mode = header.unix_perms;

  const bool is_dir_method = entry.method == LHA_COMPRESS_TYPE_DIR;
  entry.kind = EntryKind::file;
  entry.link_target.clear();
  if (is_dir_method) entry.kind = header.symlink_target ? EntryKind::link : EntryKind::folder;
  // An entry with the DOS folder attribute is a folder, whatever its method:
  // OS/2 archivers store a folder's extended attributes as its data.
  constexpr std::uint8_t kFolderAttribute = 0x10;
  if (header.header_level <= 2 && header.raw_data_len > 20 && (header.raw_data[19] & kFolderAttribute) &&
      !header.symlink_target) {
    entry.kind = EntryKind::folder;
  }
  if (header.symlink_target) {
    entry.kind = EntryKind::link;
    entry.link_target = header.symlink_target;
  }

  // liblhasa lower-cases names stored all in capitals and drops ".."
  // components; the raw header keeps the name as written, which is what is
  // extracted (or refused). A link's stored name is "NAME|TARGET".
  const std::string library_name =
      std::string(header.path ? header.path : "") + (header.filename ? header.filename : "");
  entry.stored_name = facts.stored_name.empty() ? library_name : facts.stored_name;
  if (entry.kind == EntryKind::link) {
    const std::size_t bar = facts.stored_name.size() - std::min(facts.stored_name.size(),
                                                                entry.link_target.size() + 1);
    const bool split_here = !facts.stored_name.empty() && facts.stored_name[bar] == '|';
    entry.stored_name = split_here ? facts.stored_name.substr(0, bar) : library_name;
  }
  entry.name = folders_with_slashes(entry.stored_name);
}

std::string method_of(const Entry& entry) {
  return decoding_method(entry.method, entry.header_level, entry.os_type);
}

// Decodes with this program's own decoder; it stops by itself once its
// input is used up, and never makes more than the stated size.
DecodeStatus decode_own(const Entry& entry, const std::string& method, BufferedRange& range,
                        const Sink& sink) {
  const std::unique_ptr<WindowDecoder> decoder = make_own_decoder(
      method,
      [&range](std::uint8_t* buffer, std::size_t length) { return range.read(buffer, length); },
      entry.original_size);
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::uint64_t length = 0;
  std::uint16_t crc = 0;
  for (;;) {
    const std::size_t got = decoder->read(buffer.data(), buffer.size());
    if (got == 0) break;
    crc = crc16(buffer.data(), got, crc);
    length += got;
    if (!sink(buffer.data(), got)) return DecodeStatus::stopped;
  }
  if (range.failed()) return DecodeStatus::read_error;
  if (decoder->damaged() || length != entry.original_size || crc != entry.crc) {
    return DecodeStatus::crc_error;
  }
  return DecodeStatus::ok;
}

}  // namespace

std::optional<Archive> Archive::open(const std::filesystem::path& path, int& error_number) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // never wait on a pipe
  if (fd < 0) {
    error_number = errno;
    return std::nullopt;
  }
  // Only a regular file: a pipe or a device could block or never end.
  struct stat info {};
  const bool stat_ok = fstat(fd, &info) == 0;
  if (!stat_ok || !S_ISREG(info.st_mode)) {
    error_number = !stat_ok ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  Archive archive(fd, info);
  // What cannot be read now is read again, and its error reported, later.
  archive.held_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(archive.size_, kHeldBytes)));
  std::size_t got = 0;
  while (got < archive.held_.size()) {
    const ssize_t count =
        pread(fd, archive.held_.data() + got, archive.held_.size() - got, static_cast<off_t>(got));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  archive.held_.resize(got);
  return archive;
}

std::size_t Archive::read_at(void* out, std::size_t length, std::uint64_t offset) const {
  std::size_t copied = 0;
  if (offset < held_.size()) {
    copied = static_cast<std::size_t>(std::min<std::uint64_t>(length, held_.size() - offset));
    std::memcpy(out, held_.data() + offset, copied);
  }
  while (copied < length && held_.size() < size_) {
    const ssize_t got = pread(fd_.get(), static_cast<std::uint8_t*>(out) + copied, length - copied,
                              static_cast<off_t>(offset + copied));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    copied += static_cast<std::size_t>(got);
  }
  return copied;
}

bool Archive::method_supported(const std::string& method) {
  if (has_own_decoder(method)) return true;
  std::string name = method;
  return lha_decoder_for_name(name.data()) != nullptr;
}

bool Archive::header_follows(std::uint64_t offset) const {
  // A candidate has the dashes of a method name, a header level (0-3) at
  // byte 20 and passes its header's own check where the chunk holds it
  // whole: trailing junk may hold a candidate every few bytes, and each
  // one liblhasa parses costs a search through the bytes after it.
  // Chunks overlap by the largest level 2 header, so that a candidate
  // below kStep is judged with its header whole in memory.
  constexpr std::size_t kStep = 64 * 1024;
  constexpr std::size_t kChunk = 2 * kStep;
  constexpr std::size_t kFixedPart = 21;  // up to the level byte
  constexpr std::size_t kCandidateBuffer = 4096;
  std::vector<std::uint8_t> copy;
  for (std::uint64_t start = offset; start < size_; start += kStep) {
    // The bytes held in memory are looked at where they are.
    const std::uint8_t* chunk = nullptr;
    std::size_t got = 0;
    if (start < held_.size() && (held_.size() == size_ || start + kChunk <= held_.size())) {
      chunk = held_.data() + start;
      got = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, held_.size() - start));
    } else {
      copy.resize(kChunk);
      got = read_at(copy.data(), kChunk, start);
      chunk = copy.data();
    }
    if (got < kFixedPart) return false;
    const bool last = got < kChunk;
    const std::size_t end = last ? got - kFixedPart + 1 : kStep;
    for (std::size_t i = 0; i < end; ++i) {
      if (chunk[i + 2] != '-' || chunk[i + 6] != '-' || chunk[i + 20] > 3) continue;
      if (!header_may_be_sound(chunk + i, got - i)) continue;
      HeaderReader reader(bytes_of(fd_.get(), held_, size_), start + i, kCandidateBuffer);
      const LHAFileHeader* header = reader.next();
      if (header && reader.position() - header->raw_data_len == start + i) return true;
    }
    if (last) return false;
  }
  return false;
}

bool Archive::starts_with_executable() const {
  char bytes[2];
  return read_at(bytes, sizeof bytes, 0) == sizeof bytes && bytes[0] == 'M' && bytes[1] == 'Z';
}

bool Archive::looks_like_header(std::uint64_t offset) const {
  // A header starts with its size, a checksum and a method name "-lh5-".
  std::uint8_t bytes[7];
  if (read_at(bytes, sizeof bytes, offset) != sizeof bytes) return false;
  return bytes[2] == '-' && bytes[6] == '-';
}

NextStatus Archive::next(Entry& entry, std::string& problem) {
  const std::uint64_t offset = next_offset_;
  if (offset > size_) {
    problem = "the archive ends inside an entry (truncated)";
    return NextStatus::damaged;
  }
  if (offset == size_) {
    if (offset == 0 || ends_without_mark_allowed()) return NextStatus::end;
    problem = kNoEndMark;
    return NextStatus::damaged;
  }

  HeaderReader reader(bytes_of(fd_.get(), held_, size_), offset);
  const LHAFileHeader* header = reader.next();
  const std::uint64_t header_end = reader.position();
  // liblhasa looks past leading bytes for the first header. That is right
  // for a self-extracting archive (an executable, "MZ", in front), but past
  // a damaged first header it would silently skip entries.
  const bool in_place = header && header_end >= header->raw_data_len &&
                        (header_end - header->raw_data_len == offset ||
                         (offset == 0 && starts_with_executable()));
  if (reader.failed()) {
    problem = "the archive cannot be read";
    return NextStatus::damaged;
  }
  if (!in_place) {
    if (std::optional<Entry> nameless = read_nameless_header(fd_.get(), offset, size_)) {
      entry = std::move(*nameless);
      next_offset_ = entry.data_offset;
      return NextStatus::entry;
    }
    return after_last_header(offset, header != nullptr, problem);
  }

  const RawHeaderFacts facts = read_raw_header(header->raw_data, header->raw_data_len);
  const std::uint64_t start = header_end - header->raw_data_len;
  fill_entry(*header, facts, entry);
  const bool unmarked = entry.method.rfind("-lz", 0) == 0 || entry.method.rfind("-pm", 0) == 0;
  if (unmarked) unmarked_methods_ = true;
  if (!unmarked && entry.method != LHA_COMPRESS_TYPE_DIR) marked_methods_ = true;
  entry.header_offset = start;
  entry.data_offset = header_end;
  // A stated size past the end (up to 2^64 - 1) must not wrap around to
  // an earlier offset: the next call then reports the truncation.
  next_offset_ = entry.compressed_size > size_ - std::min(header_end, size_)
                     ? size_ + 1
                     : header_end + entry.compressed_size;
  return NextStatus::entry;
}

NextStatus Archive::after_last_header(std::uint64_t offset, bool header_further,
                                      std::string& problem) {
  // liblhasa refuses a header whose checksum or CRC fails; what lies here
  // is an end mark, trailing bytes, or damage. Bytes after the end are
  // ignored (padding such as the 0x1A bytes of old file transfers, junk)
  // unless a sound header lies among them: then entries would be lost.
  std::uint8_t first = 0;
  if (read_at(&first, 1, offset) != 1) {
    problem = "the archive cannot be read";
    return NextStatus::damaged;
  }
  const bool end_mark = first == 0;
  if (!end_mark && (looks_like_header(offset) || (offset == 0 && header_further))) {
    problem = "bad header at offset " + std::to_string(offset);
    return NextStatus::damaged;
  }
  if (!end_mark && offset == 0) {
    problem = "not an LZH archive";
    return NextStatus::damaged;
  }
  if (header_follows(offset + 1)) {
    problem = "bad header at offset " + std::to_string(offset);
    return NextStatus::damaged;
  }
  if (!end_mark && !ends_without_mark_allowed()) {
    problem = kNoEndMark;
    return NextStatus::damaged;
  }
  trailing_bytes_ = size_ - offset - (end_mark ? 1 : 0);
  return NextStatus::end;
}

bool Archive::ends_without_mark_allowed() const { return unmarked_methods_ && !marked_methods_; }

DecodeStatus Archive::decode(const Entry& entry, const Sink& sink) const {
  if (!method_supported(entry.method)) return DecodeStatus::unsupported_method;
  if (entry.data_offset > size_ || entry.compressed_size > size_ - entry.data_offset) {
    return DecodeStatus::truncated;
  }
  // Mac archives wrap the data in a MacBinary header that liblhasa's reader
  // strips; the stored CRC covers the wrapped data, so check that first.
  if (entry.os_type == LHA_OS_TYPE_MACOS && entry.header_level <= 2 &&
      entry.original_size <= UINT32_MAX && !has_own_decoder(method_of(entry))) {
    const DecodeStatus checked = decode_raw(entry, [](const std::uint8_t*, std::size_t) {
      return true;
    });
    if (checked != DecodeStatus::ok) return checked;
    return decode_through_reader(entry, sink);
  }
  return decode_raw(entry, sink);
}

DecodeStatus Archive::decode_raw(const Entry& entry, const Sink& sink) const {
  BufferedRange range(bytes_of(fd_.get(), held_, size_), entry.data_offset,
                      entry.data_offset + entry.compressed_size);
  std::string method = method_of(entry);
  if (has_own_decoder(method)) return decode_own(entry, method, range, sink);
  LHADecoderType* type = lha_decoder_for_name(method.data());
  if (!type) return DecodeStatus::unsupported_method;
  std::unique_ptr<LHADecoder, void (*)(LHADecoder*)> decoder(
      lha_decoder_new(type, range_read, &range, static_cast<std::size_t>(entry.original_size)),
      lha_decoder_free);
  if (!decoder) return DecodeStatus::read_error;
  constexpr std::size_t kChunk = 256 * 1024;
  // Once its input is used up a decoder holds a few bits at most; some
  // decoders go on producing bytes from nothing up to the stated size,
  // which may be a lie of gigabytes. Far more than a sound stream could
  // still hold means damage.
  constexpr std::uint64_t kMostAfterEnd = 4 * kChunk;
  std::uint64_t after_end = 0;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunk]);
  for (;;) {
    const std::size_t got = lha_decoder_read(decoder.get(), buffer.get(), kChunk);
    if (got == 0) break;
    if (range.ended() && (after_end += got) > kMostAfterEnd) return DecodeStatus::crc_error;
    if (!sink(buffer.get(), got)) return DecodeStatus::stopped;
  }
  if (range.failed()) return DecodeStatus::read_error;
  if (lha_decoder_get_length(decoder.get()) != entry.original_size ||
      lha_decoder_get_crc(decoder.get()) != entry.crc) {
    return DecodeStatus::crc_error;
  }
  return DecodeStatus::ok;
}

DecodeStatus Archive::decode_through_reader(const Entry& entry, const Sink& sink) const {
  HeaderReader reader(bytes_of(fd_.get(), held_, size_), entry.header_offset);
  if (!reader.next()) return DecodeStatus::read_error;
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    const std::size_t got = reader.read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (!sink(buffer.data(), got)) return DecodeStatus::stopped;
  }
  return reader.failed() ? DecodeStatus::read_error : DecodeStatus::ok;
}

}  // namespace lha
