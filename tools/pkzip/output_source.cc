#include "tools/pkzip/output_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dos/full_io.h"

namespace pkzip {
namespace {

constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

// libzip writes in many small pieces (headers, chunks of data), and goes
// back to fill in each local header once the entry's data is written; they
// are gathered, the header filled in where it lies in the gathered bytes,
// and written at their place in the file with pwrite.
struct OutputFiles {
  int original = -1;
  int output = -1;
  zip_uint64_t original_size = 0;
  zip_uint64_t read_position = 0;
  std::string pending;           // bytes written, not yet in the file
  zip_uint64_t pending_at = 0;   // where they go
  zip_uint64_t cursor = 0;       // where libzip writes next
  zip_uint64_t output_size = 0;  // of the file, pending bytes included
  zip_uint64_t written_back = 0;  // the disk was asked to take the file up to here
  std::uint64_t* committed_size = nullptr;  // told the size once all is written
  bool file_empty = false;       // the file holds nothing yet
  zip_error_t error;
};

// The disk starts taking a big archive while the rest is still deflated,
// every few MiB, so that the flush at the end has little left to wait for.
constexpr zip_uint64_t kWriteBackEvery = zip_uint64_t{4} << 20;

// Counts from the last request: with flushes of 1 MiB, those ending at 1, 2 and 3 MiB do nothing
// and the one ending at 4 MiB asks for the range 0 to 4 MiB. The call is a hint that promises no
// durability, so its result is ignored. After a seek backwards the end lies below written_back and
// nothing is asked.
void start_write_back(OutputFiles& files) {
  const zip_uint64_t end = files.pending_at;
  if (end < files.written_back + kWriteBackEvery) return;
  ::sync_file_range(files.output, static_cast<off_t>(files.written_back),
                    static_cast<off_t>(end - files.written_back), SYNC_FILE_RANGE_WRITE);
  files.written_back = end;
}

// Reads errno, so it must run before another call can change it.
zip_int64_t failed(OutputFiles& files, int zip_code) {
  zip_error_set(&files.error, zip_code, errno);
  return -1;
}

zip_int64_t read_original(OutputFiles& files, void* data, zip_uint64_t length) {
  if (files.original < 0 || files.read_position >= files.original_size) return 0;
  for (;;) {
    // pread leaves the descriptor's own offset out of it, which matters because check_merge has
    // read through a duplicate sharing that offset.
    const ssize_t got = ::pread(files.original, data, length, static_cast<off_t>(files.read_position));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(files, ZIP_ER_READ);
    files.read_position += static_cast<zip_uint64_t>(got);
    return got;
  }
}

bool flush_pending(OutputFiles& files) {
  if (files.pending.empty()) return true;
  files.file_empty = false;
  if (!dos::write_all_at(files.output, files.pending.data(), files.pending.size(),
                         static_cast<off_t>(files.pending_at))) {
    return false;
  }
  files.pending_at += files.pending.size();
  files.pending.clear();
  start_write_back(files);
  return true;
}

// The pending bytes take what is written at the cursor when it lies within
// them or just after them; elsewhere they go to the file first.
bool gather_at_cursor(OutputFiles& files) {
  if (files.cursor >= files.pending_at && files.cursor <= files.pending_at + files.pending.size()) return true;
  if (!flush_pending(files)) return false;
  files.pending_at = files.cursor;
  return true;
}

zip_int64_t write_output(OutputFiles& files, const void* data, zip_uint64_t length) {
  if (!gather_at_cursor(files)) return failed(files, ZIP_ER_WRITE);
  const auto at = static_cast<std::size_t>(files.cursor - files.pending_at);
  if (at + length > files.pending.size()) files.pending.resize(at + length);
  files.pending.replace(at, length, static_cast<const char*>(data), length);
  files.cursor += length;
  files.output_size = std::max(files.output_size, files.cursor);
  if (files.pending.size() >= kWriteBuffer && !flush_pending(files)) return failed(files, ZIP_ER_WRITE);
  return static_cast<zip_int64_t>(length);
}

zip_int64_t seek_output(OutputFiles& files, void* data, zip_uint64_t length) {
  const zip_int64_t position =
      zip_source_seek_compute_offset(files.cursor, files.output_size, data, length, &files.error);
  if (position < 0) return -1;
  files.cursor = static_cast<zip_uint64_t>(position);
  return 0;
}

zip_int64_t empty_output(OutputFiles& files) {
  files.pending.clear();
  files.pending_at = files.cursor = files.output_size = files.written_back = 0;
  if (files.file_empty) return 0;
  if (::ftruncate(files.output, 0) != 0) return failed(files, ZIP_ER_WRITE);
  files.file_empty = true;
  return 0;
}

zip_int64_t handle(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  OutputFiles& files = *static_cast<OutputFiles*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_OPEN:
      files.read_position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return read_original(files, data, length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &files.error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = files.original_size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&files.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&files.error);
      delete &files;
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t position =
          zip_source_seek_compute_offset(files.read_position, files.original_size, data, length, &files.error);
      if (position < 0) return -1;
      files.read_position = static_cast<zip_uint64_t>(position);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(files.read_position);
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
      return empty_output(files);
    case ZIP_SOURCE_WRITE:
      return write_output(files, data, length);
    case ZIP_SOURCE_SEEK_WRITE:
      return seek_output(files, data, length);
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(files.cursor);
    case ZIP_SOURCE_COMMIT_WRITE:
      if (!flush_pending(files)) return failed(files, ZIP_ER_WRITE);
      if (files.committed_size != nullptr) *files.committed_size = files.output_size;
      return 0;
    case ZIP_SOURCE_REMOVE:  // the packer removes its own file
      return 0;
    default:
      zip_error_set(&files.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* make_output_source(int original, int output, zip_error_t* error, std::uint64_t* size,
                                 bool output_is_empty) {
  auto* files = new OutputFiles;
  files->original = original;
  files->output = output;
  files->committed_size = size;
  files->file_empty = output_is_empty;
  zip_error_init(&files->error);
  struct stat info {};
  if (original >= 0 && ::fstat(original, &info) == 0) files->original_size = static_cast<zip_uint64_t>(info.st_size);
  zip_source_t* source = zip_source_function_create(handle, files, error);
  if (source == nullptr) {
    zip_error_fini(&files->error);
    delete files;
  }
  return source;
}

}  // namespace pkzip
