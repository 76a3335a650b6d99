#include "tools/pkzip/packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "dos/directory_cache.h"
#include "dos/name_table.h"
#include "dos/names.h"
#include "run/conversion_record.h"
#include "tools/pkzip/archive_check.h"
#include "tools/pkzip/archive_placement.h"
#include "tools/pkzip/beneath.h"
#include "tools/pkzip/exit_codes.h"
#include "tools/pkzip/merge_check.h"
#include "tools/held_file.h"
#include "tools/packer_temporaries.h"
#include "tools/interruption.h"
#include "tools/pkzip/tree_walk.h"
#include "tools/pkzip/zip_lock.h"
#include "tools/printable_name.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

std::string system_message(int error_number) {
  return std::string(dos::message(dos::from_errno(error_number)));
}

// The folders and entries that the file specs name.
struct Collected {
  std::vector<UniqueFd> roots;  // the folders walked, open while the archive is written
  std::vector<UniqueFd> open_files;  // the files the walk opened, read through these
  std::vector<PackEntry> entries;
  std::vector<std::string> skipped;
  std::string error;
  int exit_code = 0;
};

Collected collect(const Options& options, const dos::View& view, const struct stat* archive) {
  Collected collected;
  std::set<std::string> names;
  for (const std::string& spec : options.specs) {
    SpecParts parts = split_spec(spec);
    if (!dos::has_wildcards(spec)) {
      const dos::Result<dos::Location> whole = view.locate(spec);
      if (whole.ok() && whole.value.exists && whole.value.is_directory) parts = {spec, "*.*"};
    }
    const dos::Result<dos::Location> folder = view.locate(parts.folder.empty() ? "." : parts.folder);
    if (!folder.ok() || !folder.value.exists || !folder.value.is_directory) {
      collected.error = tools::printable_name(spec) + ": " +
                        std::string(dos::message(folder.ok() ? dos::Error::path_not_found : folder.error));
      collected.exit_code = exit_bad_path;
      return collected;
    }
    const int fd = ::open(folder.value.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      collected.error = tools::printable_name(spec) + ": " + system_message(errno);
      collected.exit_code = exit_bad_path;
      return collected;
    }
    collected.roots.emplace_back(fd);
    WalkOptions walk_options;
    walk_options.pattern = parts.pattern;
    walk_options.recurse = options.recurse;
    walk_options.keep_paths = options.keep_paths;
    if (archive != nullptr) {
      walk_options.skip_device = archive->st_dev;
      walk_options.skip_inode = archive->st_ino;
    }
    WalkResult walked = walk_tree(fd, walk_options);
    if (!walked.error.empty()) {
      collected.error = walked.error;
      collected.exit_code = exit_read_error;
      return collected;
    }
    for (std::string& line : walked.skipped) collected.skipped.push_back(std::move(line));
    for (UniqueFd& file : walked.open_files) collected.open_files.push_back(std::move(file));
    for (PackEntry& entry : walked.entries) {
      // Two specs may name the same entry; the first one counts.
      if (names.insert(entry.name).second) collected.entries.push_back(std::move(entry));
    }
  }
  return collected;
}

// Makes a fresh name beside the archive (an 8.3 name, so the DOS view shows
// it plainly while it exists), held locked until the packer ends.
UniqueFd create_temporary(int folder_fd, const fs::path& folder, mode_t mode, fs::path& path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof(name), "~PK%05X.TMP",
                  static_cast<unsigned>((::getpid() * 131u + counter++ * 7919u + attempt) & 0xFFFFF));
    path = folder / name;
    const int fd = tools::create_held_file(folder_fd, name, O_RDWR, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (fd != -EEXIST) return UniqueFd(fd);
  }
  return UniqueFd(-EEXIST);
}

// fsync on a thread of its own, so that the caller can go on meanwhile
// (`beside`), or done at once: for a small file, whose check takes less than
// a thread costs, and when no thread can be had.
class BackgroundFlush {
 public:
  BackgroundFlush(int fd, bool beside) : fd_(fd) {
    if (!beside) {
      error_ = flush(fd_);
      return;
    }
    try {
      thread_ = std::thread([this] { error_ = flush(fd_); });
    } catch (const std::system_error&) {
      error_ = flush(fd_);
    }
  }
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;
  ~BackgroundFlush() { wait(); }

  // The flush's errno value, 0 when it succeeded.
  int result() {
    wait();
    return error_;
  }

 private:
  static int flush(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  int fd_;
  int error_ = 0;
  std::thread thread_;
};

// Temporary files a killed packer left beside the archive go first. The
// folder's names come from the view's folder tables, so that a folder of
// thousands of archives is not read again for every one, nor its table
// walked: only the names that start as a temporary's do. Without a table
// the folder is read.
void clear_abandoned_temporaries(const dos::View& view, int folder_fd, const fs::path& folder) {
  const dos::Result<std::shared_ptr<const dos::NameTable>> table = view.folder_names(folder);
  if (!table.ok()) {
    tools::remove_abandoned_packer_temporaries(folder_fd);
    return;
  }
  std::vector<std::string> names;
  for (const dos::NameEntry& entry : table.value->with_host_prefix(tools::kPackerTemporaryPrefix)) {
    if (tools::is_packer_temporary_name(entry.host_name)) names.push_back(entry.host_name);
  }
  tools::remove_abandoned_packer_temporaries(folder_fd, names);
}

// An archive up to this size is flushed before it is read back, rather than
// while it is.
constexpr std::uint64_t kFlushFirstUpTo = std::uint64_t{4} << 20;

// For the run's delete of the archive: which ZIP is in place, and what it
// packed.
void record_packed(const fs::path& zip_path, int zip_fd, const std::vector<UniqueFd>& roots) {
  struct stat zip {};
  if (::fstat(zip_fd, &zip) != 0) return;
  std::vector<dos::FolderIdentity> folders;
  for (const UniqueFd& root : roots) {
    if (const std::optional<dos::FolderIdentity> folder = dos::folder_identity(root.get(), "", AT_EMPTY_PATH))
      folders.push_back(*folder);
  }
  run::record_zip_packed(zip_path, zip, folders);
}

}  // namespace

int run_packer(const Options& options, const dos::View& view, const WriteSettings& settings,
               const Console& console) {
  const std::string archive_name = archive_path_with_extension(options.archive);
  // The looks for the archive, the walk and the look for temporaries take
  // the folders' notices once: nothing is changed between them but by a
  // packer this one waits for.
  std::optional<dos::DirectoryCache::Moment> walk_moment;
  walk_moment.emplace(view.folder_cache());
  const dos::Result<dos::Location> located = view.locate(archive_name);
  if (!located.ok()) {
    console.error(tools::printable_name(archive_name) + ": " + std::string(dos::message(located.error)));
    return exit_bad_path;
  }
  const dos::Location& archive = located.value;
  const std::string shown = tools::printable_name(archive.dos_path);
  const fs::path folder = archive.host_path.parent_path();
  const std::string file_name = archive.host_path.filename().string();
  const UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) {
    console.error(shown + ": cannot create a file beside it: " + system_message(errno));
    return exit_write_error;
  }
  // One packer at a time writes an archive; what the name holds is read
  // once the lock is taken.
  const ZipLock lock = take_zip_lock(folder_fd.get(), file_name, settings.lock_wait, [&] {
    view.folder_cache().changed();  // the lookups after the wait take that packer's changes
    console.line("Waiting for another PKZIP.EXE writing " + shown + "...");
    console.flush();
  });
  if (!lock.taken()) {
    run::record_kept_reason(file_name + (lock.timed_out ? ": another PKZIP.EXE is still writing it"
                                                        : " cannot be locked: " + lock.problem));
    console.error(shown + ": " +
                  (lock.timed_out ? "another PKZIP.EXE is still writing it" : "cannot be locked: " + lock.problem) +
                  "; nothing written");
    return lock.timed_out ? exit_archive_changed : exit_write_error;
  }
  struct stat existing {};
  const bool updating = ::fstatat(folder_fd.get(), file_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (updating && !S_ISREG(existing.st_mode)) {
    console.error(shown + ": not a plain file; no archive written");
    return exit_bad_path;
  }
  if (updating && (existing.st_mode & S_IWUSR) == 0) {
    console.error(shown + ": " + std::string(dos::message(dos::Error::access_denied)) + "; the archive is unchanged");
    return exit_write_error;
  }
  std::optional<FileIdentity> read;
  if (updating) read = identity_of(existing);

  Collected collected = collect(options, view, updating ? &existing : nullptr);
  for (const std::string& line : collected.skipped) console.line(line);
  if (!collected.error.empty()) {
    console.error(collected.error + "; no archive written");
    return collected.exit_code;
  }
  if (collected.entries.empty()) {
    console.error("Nothing to pack: no file or folder matches; no archive written");
    return exit_nothing_to_pack;
  }
  clear_abandoned_temporaries(view, folder_fd.get(), folder);
  walk_moment.reset();

  const mode_t mode = updating ? (existing.st_mode & 07777) : 0666;
  // An empty file holds no entry to keep: it is replaced like a new archive.
  const bool keep_entries = updating && existing.st_size > 0;
  UniqueFd original;
  std::vector<PackEntry> to_pack;
  if (keep_entries) {
    original = UniqueFd(::openat(folder_fd.get(), file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!original.valid() || ::fstat(original.get(), &opened) != 0) {
      console.error(shown + ": " + system_message(errno) + "; the archive is unchanged");
      return exit_write_error;
    }
    if (opened.st_dev != existing.st_dev || opened.st_ino != existing.st_ino) {
      console.error(shown + " changed while it was read; the archive is left as it is");
      return exit_archive_changed;
    }
    // Nothing the archive holds is replaced, nor met where an extraction puts it.
    const MergeCheck merge = check_merge(original.get(), collected.entries);
    const auto unchanged = [&](int code, const std::string& why) {
      console.error(why + "; the archive is unchanged");
      return code;
    };
    if (!merge.problem.empty()) return unchanged(exit_bad_archive, shown + ": " + merge.problem);
    if (!merge.differing.empty()) {
      run::record_kept_reason(file_name + " already holds " + merge.differing + " with other contents");
      return unchanged(exit_entry_differs, shown + " already holds " + tools::printable_host_name(merge.differing) +
                                               " with other contents");
    }
    if (!merge.clash_held.empty()) {
      run::record_kept_reason(file_name + " holds " + merge.clash_held + " where " + merge.clash_added +
                              " would be extracted");
      return unchanged(exit_name_clash, shown + " holds " + tools::printable_host_name(merge.clash_held) +
                                            " where " + tools::printable_host_name(merge.clash_added) +
                                            " would be extracted");
    }
    // What it holds as it is stays as it is: its time and comment with it.
    for (std::size_t i = 0; i < collected.entries.size(); ++i) {
      if (!merge.already_held[i]) to_pack.push_back(std::move(collected.entries[i]));
    }
    if (to_pack.empty()) {
      record_packed(archive.host_path, original.get(), collected.roots);
      console.line("Nothing to add: " + shown + " holds every entry as it is.");
      return collected.skipped.empty() ? exit_ok : exit_skipped;
    }
  } else {
    to_pack = std::move(collected.entries);
  }

  fs::path temp_path;
  // Read and write: the check reads the archive back through it.
  const UniqueFd temp = create_temporary(folder_fd.get(), folder, mode, temp_path);
  if (!temp.valid()) {
    console.error(shown + ": cannot create a file beside it: " + system_message(-temp.get()));
    return exit_write_error;
  }
  auto fail = [&](int code, const std::string& why) {
    ::unlink(temp_path.c_str());
    console.error(why + (updating ? "; the archive is unchanged" : "; no archive written"));
    return code;
  };
  if (keep_entries) ::fchmod(temp.get(), mode);

  console.line((updating ? "Updating ZIP: " : "Creating ZIP: ") + shown);
  const WriteResult written =
      write_archive(temp.get(), original.valid() ? original.get() : -1, to_pack, settings, console.line,
                    console.progress);
  if (!written.ok) return fail(written.exit_code, written.error);
  // A big archive is read back while it is being flushed: the check reads
  // what the flush writes out, and both must pass before it is renamed.
  const bool big = written.archive_size > kFlushFirstUpTo;
  if (big) console.flush();
  BackgroundFlush flush(temp.get(), big);
  const std::string problem = check_archive(temp_path, written.written, written.entry_count, settings.threads,
                                              kReadWholeUpTo, settings.memory_budget, temp.get());
  if (const int error = flush.result()) return fail(exit_write_error, shown + ": " + system_message(error));
  if (!problem.empty()) return fail(exit_check_failed, "Check failed: " + problem);
  if (tools::termination_requested()) return fail(exit_write_error, "Interrupted");
  const PlacementResult placed =
      place_archive(folder_fd.get(), temp_path.filename().string(), file_name, read);
  if (placed.outcome == Placement::conflict) {
    ::unlink(temp_path.c_str());
    run::record_kept_reason(file_name + (updating ? " was changed by another program meanwhile"
                                                  : " was made by another program meanwhile"));
    console.error(shown + (updating ? " was changed by another program meanwhile"
                                    : " was made by another program meanwhile") +
                  "; it is left as that program wrote it, nothing added");
    return exit_archive_changed;
  }
  if (placed.other_file_at_temporary) {
    console.error(shown + ": " + system_message(placed.error) + "; the file another program put there is now " +
                  tools::printable_host_name(temp_path.filename().string()));
    return exit_archive_changed;
  }
  if (placed.outcome == Placement::failed) return fail(exit_write_error, shown + ": " + system_message(placed.error));
  // The folder renamed in is the one held open.
  if (::fsync(folder_fd.get()) != 0) {
    console.error(shown + ": the folder could not be flushed: " + system_message(errno));
    return exit_write_error;
  }
  record_packed(archive.host_path, temp.get(), collected.roots);
  const std::string entries = written.entry_count == 1 ? " entry" : " entries";
  console.line("Checked: " + std::to_string(written.entry_count) + entries + " read back whole.");
  return collected.skipped.empty() ? exit_ok : exit_skipped;
}

}  // namespace pkzip
