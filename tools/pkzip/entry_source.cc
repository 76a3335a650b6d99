/*
 * Answers libzip's commands for one entry: entry_callback turns each command into a call on the
 * EntrySource that make_entry_source set up. Whichever of stat and open comes first opens a
 * streamed file; reads then draw on the pool, a DeflateStream, the open file or a link's target
 * until one returns 0. Data read in pieces or as a stream is summed on the way, and the sums go
 * into later stats and into the shared map by archive index. Close prints the entry's line and
 * lets go of what the entry still holds.
 */
#include "tools/pkzip/entry_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "dos/error.h"
#include "tools/pkzip/beneath.h"
#include "tools/pkzip/deflate_join.h"
#include "tools/pkzip/deflate_stream.h"
#include "tools/pkzip/exit_codes.h"
#include "tools/printable_name.h"
#include "tools/progress.h"

namespace pkzip {
namespace {

std::string system_message(int error_number) {
  return std::string(dos::message(dos::from_errno(error_number)));
}

// One entry's data as libzip pulls it, in archive order, while it closes.
struct EntrySource {
  SourceContext* shared = nullptr;
  EntryKind kind = EntryKind::pooled;
  const PackEntry* entry = nullptr;
  std::size_t job = 0;          // pooled: index in the pool
  zip_uint64_t index = 0;       // index in the archive
  // Position in the buffer being handed out: the link's target, the pooled result, or the current
  // piece, for which it starts again at 0.
  std::uint64_t offset = 0;
  bool released = false;
  std::uint64_t packed_size = 0;  // pooled: bytes handed over, kept after release
  std::size_t piece = 0;          // pooled in pieces: the one being handed out
  UniqueFd file;                // streamed: the open file
  std::uint64_t streamed_size = 0;               // its size when opened
  std::unique_ptr<DeflateStream> stream;         // while libzip reads it
  bool streamed_whole = false;                   // handed out to its end
  StreamedFile streamed_sums;                    // then: what was read
  std::uint64_t streamed_packed = 0;
  tools::ProgressMeter progress;                 // streamed or in pieces: how far libzip has read
  zip_error_t error{};

  // Returns -1 so that a caller can pass it straight on to libzip, which can then ask for `error`.
  // Only the first failure among all the archive's sources keeps its text and exit code, so those
  // that follow do not hide the cause.
  zip_int64_t fail(int zip_code, int error_number, const std::string& why) {
    zip_error_set(&error, zip_code, error_number);
    if (shared->first_failure.empty()) {
      shared->first_failure = why;
      shared->failure_code = exit_read_error;
    }
    return -1;
  }

  std::string shown_name() const { return tools::printable_host_name(entry->name); }

  zip_int64_t stat(zip_stat_t* st) {
    zip_stat_init(st);
    // libzip goes by the fields flagged in `valid`; the branches below add flags for the further
    // fields they fill.
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
    st->mtime = entry->modified;
    st->encryption_method = ZIP_EM_NONE;
    if (kind == EntryKind::folder || kind == EntryKind::link) {
      st->size = kind == EntryKind::link ? entry->link_target.size() : 0;
      return sizeof(*st);
    }
    if (kind == EntryKind::streamed || in_pieces()) {
      // Deflated data of a size known only at its end: libzip writes the
      // local header, then the data, then goes back to fill in the sizes
      // and CRC it asks for once the data has been read.
      if (kind == EntryKind::streamed && !file.valid() && !streamed_whole && open_stream() < 0) return -1;
      st->valid |= ZIP_STAT_COMP_METHOD;
      st->comp_method = storing() ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
      st->size = kind == EntryKind::streamed ? streamed_size : entry->size;
      // Until the last read the size is the one seen beforehand; from then on size and CRC are
      // those of the bytes really read.
      if (streamed_whole) {
        st->valid |= ZIP_STAT_CRC;
        st->size = streamed_sums.size;
        st->crc = streamed_sums.crc;
      }
      return sizeof(*st);
    }
    const PackedFile& packed = shared->pool->wait(job);
    if (packed.error_number != 0) {
      return fail(ZIP_ER_READ, packed.error_number,
                  "Cannot read " + shown_name() + ": " + system_message(packed.error_number));
    }
    st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    st->size = packed.size;
    // Once closed, the bytes have been released, so their length comes from packed_size; size, CRC
    // and method are still taken from the pool's record.
    st->comp_size = released ? packed_size : packed.bytes.size();
    st->crc = packed.crc;
    st->comp_method = packed.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    // libzip stores data as it is only when the entry's method is the one
    // the data has; it asks for the stat just before it writes the entry,
    // so the method is settled here, once the pool has decided.
    if (!packed.deflated) zip_set_file_compression(shared->archive, index, ZIP_CM_STORE, 0);
    return sizeof(*st);
  }

  // Opens the file below the entry's root and fixes the size against which later changes are
  // measured. O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the file's
  // place; the check after it turns away whatever is not a regular file.
  int open_stream() {
    file = UniqueFd(open_beneath(entry->root_fd, entry->host_relative, O_RDONLY | O_NONBLOCK));
    if (!file.valid()) {
      // A failed open_beneath gives the errno negated, and UniqueFd still holds that value.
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

  // Starts a reading from the first byte. Pooled bytes and pieces are freed once handed over, and
  // a streamed file's sums are final at its end, so an open after that fails. Links and folders
  // use nothing up and can be opened again.
  zip_int64_t open() {
    offset = 0;
    if (in_pieces()) {
      if (piece > 0 || streamed_whole) return fail(ZIP_ER_INTERNAL, 0, "Internal error: " + shown_name() + " read twice");
      return 0;
    }
    if (kind == EntryKind::pooled) {
      if (released) return fail(ZIP_ER_INTERNAL, 0, "Internal error: " + shown_name() + " read twice");
      if (shared->pool->wait(job).error_number != 0) return -1;
    }
    if (kind == EntryKind::streamed) {
      if (streamed_whole) return fail(ZIP_ER_INTERNAL, 0, "Internal error: " + shown_name() + " read twice");
      if (!file.valid() && open_stream() < 0) return -1;
      const WriteSettings& settings = *shared->settings;
      if (storing()) {
        // read_stored adds to these sums, so they start from zero; the deflating path sets them in
        // one go at its end.
        streamed_sums = {};
        return 0;
      }
      // An exception must not pass through libzip's C code, so it becomes an error here.
      try {
        stream = std::make_unique<DeflateStream>(file.get(), streamed_size, settings.level, settings.threads,
                                                 settings.stream_piece, settings.memory_budget.bytes());
      } catch (const std::exception&) {
        return fail(ZIP_ER_MEMORY, ENOMEM, "Cannot read " + shown_name() + ": " + system_message(ENOMEM));
      }
    }
    return 0;
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    if (kind == EntryKind::folder) return 0;
    if (kind == EntryKind::link) {
      const std::string& target = entry->link_target;
      // At the target's end this is 0, which tells libzip that the data is over.
      const std::uint64_t count = std::min<std::uint64_t>(target.size() - offset, length);
      std::memcpy(data, target.data() + offset, count);
      offset += count;
      return static_cast<zip_int64_t>(count);
    }
    if (kind == EntryKind::streamed) return read_stream(static_cast<unsigned char*>(data), length);
    if (in_pieces()) return read_pieces(static_cast<unsigned char*>(data), length);
    const PackedFile& packed = shared->pool->wait(job);
    const std::uint64_t left = packed.bytes.size() - offset;
    const std::uint64_t count = std::min<std::uint64_t>(left, length);
    std::memcpy(data, packed.bytes.data() + offset, count);
    offset += count;
    return static_cast<zip_int64_t>(count);
  }

  // For data in pieces or streamed, the line is printed only when it was read to its end.
  // `released` makes a second close of a pooled file do nothing, so its job is released once.
  void close() {
    if (in_pieces()) {
      if (streamed_whole) report_line(!storing(), streamed_sums.size, streamed_packed);
    } else if (kind == EntryKind::pooled && !released) {
      const PackedFile& packed = shared->pool->wait(job);
      // Taken before the release, for any stat that comes after it.
      packed_size = packed.bytes.size();
      report_line(packed.deflated, packed.size, packed_size);
      shared->pool->release(job);
      released = true;
    } else if (kind == EntryKind::folder) {
      report_line(false, 0, 0);
    } else if (kind == EntryKind::link) {
      (*shared->report)("  Adding: " + shown_name() + "  Storing link, done.");
    } else if (kind == EntryKind::streamed) {
      if (streamed_whole) report_line(!storing(), streamed_sums.size, streamed_packed);
      // The stream goes first, since it works on the descriptor that `file` owns.
      stream.reset();
      file = UniqueFd();
    }
  }

  bool storing() const { return shared->settings->level == 0; }

  // A pooled file cut in pieces is handed out piece after piece, each freed
  // once copied, as a stream whose sums are known at its end.
  bool in_pieces() const { return kind == EntryKind::pooled && shared->pool->in_pieces(job); }

  // `piece` and `offset` carry the position from call to call. With a piece of 5000 bytes and
  // reads of 4096, the calls give 4096, then 904; the third finds the piece used up, adds its
  // sums, frees it and goes on to the next piece in the same call, because a 0 would end the
  // entry.
  zip_int64_t read_pieces(unsigned char* data, zip_uint64_t length) {
    DeflatePool& pool = *shared->pool;
    for (; piece < pool.piece_count(job); ++piece, offset = 0) {
      const PackedFile& part = pool.wait_piece(job, piece);
      if (part.error_number != 0) {
        return fail(ZIP_ER_READ, part.error_number,
                    "Cannot read " + shown_name() + ": " + system_message(part.error_number));
      }
      if (offset < part.bytes.size()) {
        const std::uint64_t count = std::min<std::uint64_t>(part.bytes.size() - offset, length);
        std::memcpy(data, part.bytes.data() + offset, count);
        offset += count;
        return static_cast<zip_int64_t>(count);
      }
      // Joining two CRCs takes the unpacked length of the second part; the first piece has nothing
      // before it. All of a piece's figures are read before release_piece.
      streamed_sums.crc = piece == 0 ? part.crc : combine_crc(streamed_sums.crc, part.crc, part.size);
      streamed_sums.size += part.size;
      show_progress(streamed_sums.size, entry->size);
      streamed_packed += part.bytes.size();
      if (!storing()) streamed_sums.pieces.push_back({part.bytes.size(), part.size});
      pool.release_piece(job, piece);
    }
    streamed_whole = true;
    shared->streamed[index] = streamed_sums;
    return 0;
  }

  // A stored big file is read as it is, summed on the way.
  zip_int64_t read_stored(unsigned char* data, zip_uint64_t length) {
    ssize_t got;
    do {
      // One call reads at most 1 MiB; a short count is fine, as libzip reads on until it gets 0.
      got = ::read(file.get(), data, static_cast<std::size_t>(std::min<zip_uint64_t>(length, 1 << 20)));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      // Saved at once, as building the message may change errno.
      const int error_number = errno;
      return fail(ZIP_ER_READ, error_number, "Cannot read " + shown_name() + ": " + system_message(error_number));
    }
    const auto count = static_cast<std::uint64_t>(got);
    // With 100 bytes at opening and 90 read, 20 more make 110 and fail as growth, while a 0 at 90
    // fails as shrinkage. Only a 0 at exactly 100 passes.
    if (streamed_sums.size + count > streamed_size || (count == 0 && streamed_sums.size != streamed_size)) {
      return fail(ZIP_ER_INCONS, 0, "Cannot read " + shown_name() + ": its size changed while it was packed");
    }
    streamed_sums.crc = static_cast<std::uint32_t>(libdeflate_crc32(streamed_sums.crc, data, count));
    streamed_sums.size += count;
    show_progress(streamed_sums.size, streamed_size);
    if (count > 0) return got;
    streamed_whole = true;
    streamed_packed = streamed_sums.size;
    shared->streamed[index] = streamed_sums;
    return 0;
  }

  zip_int64_t read_stream(unsigned char* data, zip_uint64_t length) {
    // open makes no DeflateStream when storing, so this comes before the check for one.
    if (storing()) return read_stored(data, length);
    if (!stream) return fail(ZIP_ER_INTERNAL, 0, "Internal error: " + shown_name() + " read before it was opened");
    const std::int64_t got = stream->read(data, static_cast<std::size_t>(length));
    show_progress(stream->size(), streamed_size);
    if (got > 0) return got;
    // A changed size also comes back as a failed read, so it is told apart before an errno is
    // looked up.
    if (got < 0 && stream->changed()) {
      return fail(ZIP_ER_INCONS, 0, "Cannot read " + shown_name() + ": its size changed while it was packed");
    }
    if (got < 0) {
      const int error_number = stream->error_number();
      return fail(ZIP_ER_READ, error_number, "Cannot read " + shown_name() + ": " + system_message(error_number));
    }
    streamed_whole = true;
    streamed_sums = {stream->size(), stream->crc(), stream->pieces()};
    streamed_packed = stream->packed_size();
    shared->streamed[index] = streamed_sums;
    return 0;
  }

  // The share of the file read so far, on the entry's line in progress.
  void show_progress(std::uint64_t done, std::uint64_t total) {
    // The sink is checked before the meter, so reach is asked only when there is somewhere to show
    // the line.
    if (shared->progress == nullptr || !*shared->progress || !progress.reach(done, total)) return;
    (*shared->progress)(tools::progress_text("  Adding: " + shown_name(),
                                             storing() ? "  Storing ... " : "  Deflating ... ", progress.percent()));
  }

  void report_line(bool deflated, std::uint64_t size, std::uint64_t packed_size) {
    // Rounded down: 1000 bytes packed into 333 give 667 * 100 / 1000 = 66. Empty files and those
    // that did not shrink show 0, which also avoids dividing by zero and wrapping the unsigned
    // subtraction.
    const std::uint64_t saved = size == 0 || packed_size >= size ? 0 : (size - packed_size) * 100 / size;
    (*shared->report)("  Adding: " + shown_name() + (deflated ? "  Deflating (" : "  Storing (") +
                      std::to_string(saved) + "%), done.");
  }
};

zip_int64_t entry_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<EntrySource*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // The list ends with -1. No seek is offered, so the data can only be read from start to end.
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
      // The object lives until this command and must not be touched after it.
      delete source;
      return 0;
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// The context and the entry are kept by address, so both must stay where they are until libzip
// frees the source. On success the EntrySource belongs to the returned source and is deleted by
// its free command.
zip_source_t* make_entry_source(SourceContext& context, EntryKind kind, const PackEntry& entry,
                                std::size_t job, zip_uint64_t index) {
  auto* source = new EntrySource;
  source->shared = &context;
  source->kind = kind;
  source->entry = &entry;
  source->job = job;
  source->index = index;
  source->progress = tools::ProgressMeter(context.settings->progress);
  zip_error_init(&source->error);
  zip_source_t* zip_source = zip_source_function(context.archive, entry_callback, source);
  if (zip_source == nullptr) {
    // Without a source no free command will come, so the object is deleted here.
    zip_error_fini(&source->error);
    delete source;
  }
  return zip_source;
}

}  // namespace pkzip
