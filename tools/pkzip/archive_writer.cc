/*
 * Turns a list of files, folders and links into a ZIP through libzip. The first loop sorts the
 * entries into kinds and hands the pooled ones to the DeflatePool, and the second queues each
 * entry with a source. The data moves only in zip_close, which pulls from those sources in turn.
 * The sources, the cancel callback and the final gathering of sizes and CRCs share one
 * SourceContext, so the archive is closed or discarded before that goes out of scope. Pool jobs
 * follow the order of the entries, and both later passes count on it.
 */
#include "tools/pkzip/archive_writer.h"

#include <sys/stat.h>
#include <zip.h>


#include "dos/error.h"
#include "tools/pkzip/deflate_pool.h"
#include "tools/pkzip/entry_source.h"
#include "tools/pkzip/exit_codes.h"
#include "tools/pkzip/output_source.h"
#include "tools/interruption.h"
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

// The extended timestamp field: the modification time in UTC seconds, which
// the DOS time of the directory (local, two-second steps) cannot hold exactly.
void add_timestamp_field(zip_t* archive, zip_uint64_t index, std::time_t modified) {
  // The field holds signed 32-bit seconds: a time before 1970 or after January 2038 gets no field
  // and keeps only its DOS time.
  if (modified < 0 || modified > 0x7FFFFFFF) return;
  const auto seconds = static_cast<std::uint32_t>(modified);
  // The leading 1 says that only the modification time follows, low byte first: 0x01020304 gives
  // 1, 4, 3, 2, 1.
  const zip_uint8_t field[5] = {1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
                                static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  zip_file_extra_field_set(archive, index, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field, sizeof(field),
                           ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

std::uint32_t external_attributes(const PackEntry& entry) {
  const std::uint32_t type = entry.is_directory ? S_IFDIR : entry.is_link ? S_IFLNK : S_IFREG;
  // The Unix mode sits in the high half, the DOS attributes in the low one: a file of mode 0644
  // gives 0x81A40000, one of 0444 gives 0x81240001, a folder of 0755 gives 0x41ED0010.
  std::uint32_t attributes = (type | entry.mode) << 16;
  if (entry.is_directory) attributes |= kDosDirectory;
  if ((entry.mode & S_IWUSR) == 0) attributes |= kDosReadOnly;
  return attributes;
}

// libzip calls this while zip_close runs, and a nonzero answer makes the close fail. A failure
// noted earlier keeps its message and code.
int cancel_when_asked(zip_t*, void* user) {
  auto* shared = static_cast<SourceContext*>(user);
  if (!tools::termination_requested()) return 0;
  if (shared->first_failure.empty()) {
    shared->first_failure = "Interrupted";
    shared->failure_code = exit_write_error;
  }
  return 1;
}

// Prefers the system's reason when libzip carries an errno. The text is copied out, as libzip's
// own string goes with the error.
std::string libzip_reason(zip_error_t* error) {
  const int system = zip_error_code_system(error);
  if (zip_error_system_type(error) == ZIP_ET_SYS && system != 0) return system_message(system);
  return zip_error_strerror(error);
}

}  // namespace

WriteResult write_archive(int output, int original, const std::vector<PackEntry>& entries,
                          const WriteSettings& settings, const LineSink& report,
                          const LineSink& progress) {
  WriteResult result;
  const bool updating = original >= 0;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = make_output_source(original, output, &error, &result.archive_size, true);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_CREATE, &error) : nullptr;
  if (archive == nullptr) {
    // libzip owns the source only once the open has succeeded.
    if (source != nullptr) zip_source_free(source);
    const int open_error = zip_error_code_zip(&error);
    result.exit_code = open_error == ZIP_ER_NOZIP || open_error == ZIP_ER_INCONS ? exit_bad_archive : exit_write_error;
    result.error = updating ? "Cannot read the archive to update: " + libzip_reason(&error)
                            : "Cannot create the archive: " + libzip_reason(&error);
    zip_error_fini(&error);
    return result;
  }
  zip_error_fini(&error);

  // Files small enough go through the pool, in the order they are added.
  std::vector<FileJob> jobs;
  std::vector<EntryKind> kinds;
  for (const PackEntry& entry : entries) {
    // Folders and links are settled before size is looked at, so neither is streamed. A file of
    // exactly `stream_above` bytes is still pooled.
    EntryKind kind = entry.is_directory ? EntryKind::folder
                   : entry.is_link ? EntryKind::link
                   : entry.size > settings.stream_above ? EntryKind::streamed : EntryKind::pooled;
    if (kind == EntryKind::pooled) jobs.push_back({entry.root_fd, entry.host_relative, entry.size, entry.fd});
    kinds.push_back(kind);
  }
  DeflatePool pool(std::move(jobs), settings.level, settings.threads, settings.memory_budget,
                   settings.critical_level);
  pool.call_before_waiting(settings.before_waiting);
  SourceContext shared;
  shared.archive = archive;
  shared.pool = &pool;
  shared.report = &report;
  shared.progress = &progress;
  shared.settings = &settings;

  std::uint64_t count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
  const std::unordered_map<std::string, zip_uint64_t> kept = entries_by_raw_name(archive);
  std::size_t job = 0;
  std::vector<zip_uint64_t> indexes;
  bool unicode_paths = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& entry = entries[i];
    // An entry of the same name is replaced; adding anew keeps the archive's
    // order of writing the order the pool works in.
    const auto old = kept.find(entry.name);
    // Deletion only marks the slot, so the indexes in `kept` stay valid: with five old entries and
    // number 2 deleted, the next new one still gets 5.
    if (old != kept.end() && zip_delete(archive, old->second) == 0) --count;

    // libzip appends a new entry at the end of its table.
    const auto index = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    indexes.push_back(index);
    // The source needs its index before libzip has given one out; the check after zip_file_add
    // confirms the two agree.
    zip_source_t* zip_source =
        make_entry_source(shared, kinds[i], entry, kinds[i] == EntryKind::pooled ? job++ : 0, index);
    if (zip_source == nullptr) {
      result.exit_code = exit_write_error;
      result.error = "Cannot add " + tools::printable_host_name(entry.name) + ": " + zip_strerror(archive);
      zip_discard(archive);
      return result;
    }
    const ZipName name = zip_name(entry.name);
    const zip_int64_t added = zip_file_add(archive, name.stored.c_str(), zip_source, name.flags);
    if (added < 0 || static_cast<zip_uint64_t>(added) != index || !add_unicode_path(archive, index, name)) {
      result.exit_code = exit_write_error;
      result.error = "Cannot add " + tools::printable_host_name(entry.name) + ": " + zip_strerror(archive);
      // A refused source is still ours to free; an accepted one goes with the archive in
      // zip_discard.
      if (added < 0) zip_source_free(zip_source);
      zip_discard(archive);
      return result;
    }
    if (kinds[i] == EntryKind::folder || kinds[i] == EntryKind::link || settings.level == 0) {
      zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    zip_file_set_mtime(archive, index, entry.modified, 0);
    // ZIP_OPSYS_UNIX tells readers to take the high half as a Unix mode.
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, external_attributes(entry));
    add_timestamp_field(archive, index, entry.modified);
    unicode_paths = unicode_paths || !name.unicode_path.empty();
  }
  for (const auto& [name, index] : kept) {
    // Not replaced, and by its own name, not its code page 437 reading.
    const char* own = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    // A replaced entry has no name any more and is skipped. The call stands left of || so that it
    // runs for each kept entry, even once the flag is set.
    if (own != nullptr && name == own) unicode_paths = restore_zip_name(archive, index, name) || unicode_paths;
  }
  // Five old entries and three new ones, one of them a replacement: 4 + 3 = 7.
  result.entry_count = count + entries.size();
  zip_register_cancel_callback_with_state(archive, cancel_when_asked, nullptr, &shared);

  if (zip_close(archive) != 0) {
    // What a source or the cancel callback noted comes first, since libzip's own error would tell
    // only that the close failed. A failed close leaves the archive open, hence the discard, after
    // its message is read.
    result.exit_code = shared.failure_code != 0 ? shared.failure_code : exit_write_error;
    result.error = !shared.first_failure.empty()
                       ? shared.first_failure
                       : "Cannot write the archive: " + libzip_reason(zip_get_error(archive));
    zip_discard(archive);
    return result;
  }
  if (unicode_paths) {
    // Works on the finished file, so it has to come after zip_close.
    result.error = mark_unicode_paths(output);
    if (!result.error.empty()) {
      result.exit_code = exit_write_error;
      return result;
    }
  }
  // Counts the pooled entries again as the adding loop did, so `job` meets the same file.
  job = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    WrittenEntry written{entries[i].name, entries[i].is_directory,
                         kinds[i] == EntryKind::pooled || kinds[i] == EntryKind::folder, 0, 0, {}};
    // Keyed by libzip's index, not by `i`: in an update of five entries, the first new one is 5.
    const auto streamed = shared.streamed.find(indexes[i]);
    if (kinds[i] == EntryKind::pooled && !pool.in_pieces(job)) {
      const PackedFile& packed = pool.wait(job);
      written.size = packed.size;
      written.crc = packed.crc;
    }
    if (kinds[i] == EntryKind::pooled) ++job;
    // Covers streamed files and pooled ones deflated in pieces, whose figures were noted while
    // libzip read them.
    if (kinds[i] != EntryKind::folder && streamed != shared.streamed.end()) {
      written.sizes_known = true;
      written.size = streamed->second.size;
      written.crc = streamed->second.crc;
      written.pieces = streamed->second.pieces;
    }
    result.written.push_back(std::move(written));
  }
  result.ok = true;
  return result;
}

}  // namespace pkzip
