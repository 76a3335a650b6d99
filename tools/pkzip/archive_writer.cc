#include "tools/pkzip/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "dos/error.h"
#include "tools/pkzip/beneath.h"
#include "tools/pkzip/deflate_pool.h"
#include "tools/pkzip/exit_codes.h"
#include "tools/pkzip/interruption.h"
#include "tools/pkzip/zip_names.h"
#include "tools/printable_name.h"

namespace pkzip {
namespace {

constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kDosReadOnly = 0x01;

std::string system_message(int error_number) {
  return std::string(dos::message(dos::from_errno(error_number)));
}

// What the sources of one archive share.
struct Shared {
  zip_t* archive = nullptr;
  DeflatePool* pool = nullptr;
  const LineSink* report = nullptr;
  int level = 6;
  std::string first_failure;  // a source's own reason, clearer than libzip's
  int failure_code = 0;
};

enum class Kind { pooled, streamed, folder };

// One entry's data as libzip pulls it, in archive order, while it closes.
struct EntrySource {
  Shared* shared = nullptr;
  Kind kind = Kind::pooled;
  const PackEntry* entry = nullptr;
  std::size_t job = 0;          // pooled: index in the pool
  zip_uint64_t index = 0;       // index in the archive
  std::uint64_t offset = 0;
  bool released = false;
  std::uint64_t packed_size = 0;  // pooled: bytes handed over, kept after release
  UniqueFd file;                // streamed: the open file
  std::uint64_t streamed_size = 0;
  zip_error_t error{};

  zip_int64_t fail(int zip_code, int error_number, const std::string& why) {
    zip_error_set(&error, zip_code, error_number);
    if (shared->first_failure.empty()) {
      shared->first_failure = why;
      shared->failure_code = exit_read_error;
    }
    return -1;
  }

  std::string shown_name() const { return tools::printable_name(entry->name); }

  zip_int64_t stat(zip_stat_t* st) {
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
    st->mtime = entry->modified;
    st->encryption_method = ZIP_EM_NONE;
    if (kind == Kind::folder) {
      st->size = 0;
      return sizeof(*st);
    }
    if (kind == Kind::streamed) {
      if (!file.valid() && open_stream() < 0) return -1;
      st->size = streamed_size;
      return sizeof(*st);
    }
    const PackedFile& packed = shared->pool->wait(job);
    if (packed.error_number != 0) {
      return fail(ZIP_ER_READ, packed.error_number,
                  "Cannot read " + shown_name() + ": " + system_message(packed.error_number));
    }
    st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    st->size = packed.size;
    st->comp_size = released ? packed_size : packed.bytes.size();
    st->crc = packed.crc;
    st->comp_method = packed.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    // libzip stores data as it is only when the entry's method is the one
    // the data has; it asks for the stat just before it writes the entry,
    // so the method is settled here, once the pool has decided.
    if (!packed.deflated) zip_set_file_compression(shared->archive, index, ZIP_CM_STORE, 0);
    return sizeof(*st);
  }

  int open_stream() {
    file = UniqueFd(open_beneath(entry->root_fd, entry->host_relative, O_RDONLY | O_NONBLOCK));
    if (!file.valid()) {
      const int error_number = -file.get();
      return static_cast<int>(fail(ZIP_ER_OPEN, error_number,
                                   "Cannot read " + shown_name() + ": " + system_message(error_number)));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return static_cast<int>(fail(ZIP_ER_OPEN, EINVAL, "Cannot read " + shown_name() + ": not a regular file"));
    }
    streamed_size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  zip_int64_t open() {
    offset = 0;
    if (kind == Kind::pooled) {
      if (released) return fail(ZIP_ER_INTERNAL, 0, "Internal error: " + shown_name() + " read twice");
      if (shared->pool->wait(job).error_number != 0) return -1;
    }
    if (kind == Kind::streamed) {
      if (!file.valid() && open_stream() < 0) return -1;
      if (::lseek(file.get(), 0, SEEK_SET) < 0) return fail(ZIP_ER_SEEK, errno, "Cannot read " + shown_name());
    }
    return 0;
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    if (kind == Kind::folder) return 0;
    if (kind == Kind::streamed) {
      while (true) {
        const ssize_t got = ::read(file.get(), data, length);
        if (got >= 0) return got;
        if (errno != EINTR) {
          return fail(ZIP_ER_READ, errno, "Cannot read " + shown_name() + ": " + system_message(errno));
        }
      }
    }
    const PackedFile& packed = shared->pool->wait(job);
    const std::uint64_t left = packed.bytes.size() - offset;
    const std::uint64_t count = std::min<std::uint64_t>(left, length);
    std::memcpy(data, packed.bytes.data() + offset, count);
    offset += count;
    return static_cast<zip_int64_t>(count);
  }

  void close() {
    if (kind == Kind::pooled && !released) {
      const PackedFile& packed = shared->pool->wait(job);
      packed_size = packed.bytes.size();
      report_line(packed.deflated, packed.size, packed_size);
      shared->pool->release(job);
      released = true;
    } else if (kind == Kind::folder) {
      report_line(false, 0, 0);
    } else if (kind == Kind::streamed) {
      (*shared->report)("  Adding: " + shown_name() + "  Deflating, done.");
      file = UniqueFd();
    }
  }

  void report_line(bool deflated, std::uint64_t size, std::uint64_t packed_size) {
    const std::uint64_t saved = size == 0 || packed_size >= size ? 0 : (size - packed_size) * 100 / size;
    (*shared->report)("  Adding: " + shown_name() + (deflated ? "  Deflating (" : "  Storing (") +
                      std::to_string(saved) + "%), done.");
  }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<EntrySource*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT:
      if (length < sizeof(zip_stat_t)) return -1;
      return source->stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_OPEN:
      return source->open();
    case ZIP_SOURCE_READ:
      return source->read(data, length);
    case ZIP_SOURCE_CLOSE:
      source->close();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The extended timestamp field: the modification time in UTC seconds, which
// the DOS time of the directory (local, two-second steps) cannot hold exactly.
void add_timestamp_field(zip_t* archive, zip_uint64_t index, std::time_t modified) {
  if (modified < 0 || modified > 0x7FFFFFFF) return;
  const auto seconds = static_cast<std::uint32_t>(modified);
  const zip_uint8_t field[5] = {1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
                                static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  zip_file_extra_field_set(archive, index, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field, sizeof(field),
                           ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

std::uint32_t external_attributes(const PackEntry& entry) {
  const std::uint32_t type = entry.is_directory ? S_IFDIR : S_IFREG;
  std::uint32_t attributes = (type | entry.mode) << 16;
  if (entry.is_directory) attributes |= kDosDirectory;
  if ((entry.mode & S_IWUSR) == 0) attributes |= kDosReadOnly;
  return attributes;
}

int cancel_when_asked(zip_t*, void* user) {
  auto* shared = static_cast<Shared*>(user);
  if (!termination_requested()) return 0;
  if (shared->first_failure.empty()) {
    shared->first_failure = "Interrupted";
    shared->failure_code = exit_write_error;
  }
  return 1;
}

std::string libzip_reason(zip_error_t* error) {
  const int system = zip_error_code_system(error);
  if (zip_error_system_type(error) == ZIP_ET_SYS && system != 0) return system_message(system);
  return zip_error_strerror(error);
}

}  // namespace

WriteResult write_archive(const std::filesystem::path& temp_path, bool updating,
                          const std::vector<PackEntry>& entries, const WriteSettings& settings,
                          const LineSink& report) {
  WriteResult result;
  int open_error = 0;
  zip_t* archive = zip_open(temp_path.c_str(), updating ? 0 : ZIP_CREATE | ZIP_EXCL, &open_error);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    result.exit_code = open_error == ZIP_ER_NOZIP || open_error == ZIP_ER_INCONS ? exit_bad_archive : exit_write_error;
    result.error = updating ? "Cannot read the archive to update: " + libzip_reason(&error)
                            : "Cannot create the archive: " + libzip_reason(&error);
    zip_error_fini(&error);
    return result;
  }

  // Files small enough go through the pool, in the order they are added.
  std::vector<FileJob> jobs;
  std::vector<Kind> kinds;
  for (const PackEntry& entry : entries) {
    Kind kind = entry.is_directory ? Kind::folder
              : entry.size > settings.stream_above ? Kind::streamed : Kind::pooled;
    if (kind == Kind::pooled) jobs.push_back({entry.root_fd, entry.host_relative, entry.size});
    kinds.push_back(kind);
  }
  DeflatePool pool(std::move(jobs), settings.level, settings.threads, settings.memory_budget);
  Shared shared{archive, &pool, &report, settings.level, {}, 0};

  std::uint64_t count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
  const std::unordered_map<std::string, zip_uint64_t> kept = entries_by_raw_name(archive);
  std::size_t job = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& entry = entries[i];
    // An entry of the same name is replaced; adding anew keeps the archive's
    // order of writing the order the pool works in.
    const auto old = kept.find(entry.name);
    if (old != kept.end() && zip_delete(archive, old->second) == 0) --count;

    auto* source = new EntrySource;
    source->shared = &shared;
    source->kind = kinds[i];
    source->entry = &entry;
    if (kinds[i] == Kind::pooled) source->job = job++;
    zip_error_init(&source->error);
    zip_source_t* zip_source = zip_source_function(archive, entry_callback, source);
    if (zip_source == nullptr) {
      delete source;
      result.exit_code = exit_write_error;
      result.error = "Cannot add " + tools::printable_name(entry.name) + ": " + zip_strerror(archive);
      zip_discard(archive);
      return result;
    }
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), zip_source, name_encoding(entry.name));
    if (index < 0) {
      result.exit_code = exit_write_error;
      result.error = "Cannot add " + tools::printable_name(entry.name) + ": " + zip_strerror(archive);
      zip_source_free(zip_source);
      zip_discard(archive);
      return result;
    }
    source->index = static_cast<zip_uint64_t>(index);
    if (kinds[i] == Kind::folder) zip_set_file_compression(archive, source->index, ZIP_CM_STORE, 0);
    if (kinds[i] == Kind::streamed) {
      zip_set_file_compression(archive, source->index, ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(std::clamp(settings.level, 1, 9)));
    }
    zip_file_set_mtime(archive, source->index, entry.modified, 0);
    zip_file_set_external_attributes(archive, source->index, 0, ZIP_OPSYS_UNIX, external_attributes(entry));
    add_timestamp_field(archive, source->index, entry.modified);
  }
  result.entry_count = count + entries.size();
  zip_register_cancel_callback_with_state(archive, cancel_when_asked, nullptr, &shared);

  if (zip_close(archive) != 0) {
    result.exit_code = shared.failure_code != 0 ? shared.failure_code : exit_write_error;
    result.error = !shared.first_failure.empty()
                       ? shared.first_failure
                       : "Cannot write the archive: " + libzip_reason(zip_get_error(archive));
    zip_discard(archive);
    return result;
  }
  job = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    WrittenEntry written{entries[i].name, entries[i].is_directory, kinds[i] != Kind::streamed, 0, 0};
    if (kinds[i] == Kind::pooled) {
      const PackedFile& packed = pool.wait(job++);
      written.size = packed.size;
      written.crc = packed.crc;
    }
    result.written.push_back(std::move(written));
  }
  result.ok = true;
  return result;
}

}  // namespace pkzip
