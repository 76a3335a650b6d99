/*
 * Decides whether entries can be added to an existing archive by comparing each with the held
 * entries that land on its place. check_merge reads the held names, refuses an archive with other
 * data at its start, then walks the meetings that name_meetings reports and stops at the first
 * that is not the same entry. Contents are read only once place and kind agree.
 */
#include "tools/pkzip/merge_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dos/full_io.h"
#include "tools/pkzip/beneath.h"
#include "tools/pkzip/name_conflict.h"
#include "tools/pkzip/zip_names.h"

namespace pkzip {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The high 16 bits are taken as a Unix mode only if the entry names Unix as its system: 0xA1FF0000
// gives 0xA1FF, whose type bits 0xA000 mean a link. Attributes that cannot be read count as no
// link.
bool stored_as_link(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Reads up to `length` bytes, fewer only at the end; -1 on an error.
zip_int64_t read_entry(zip_file_t* file, char* out, std::size_t length) {
  std::size_t filled = 0;
  // zip_fread may return less than asked before the end, and entry_equals_file compares the
  // lengths of whole pieces.
  while (filled < length) {
    const zip_int64_t got = zip_fread(file, out + filled, length - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<zip_int64_t>(filled);
}

// The entry's data equals `expected` (a link's target).
bool entry_holds(zip_t* archive, zip_uint64_t index, const std::string& expected) {
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return false;
  // One byte more than expected, so that a longer entry shows: for a target of 3 bytes up to 4 are
  // asked for, and a count of 4 is no match.
  std::string data(expected.size() + 1, '\0');
  const zip_int64_t got = read_entry(file.get(), data.data(), data.size());
  return got == static_cast<zip_int64_t>(expected.size()) && data.compare(0, expected.size(), expected) == 0;
}

// The entry's data equals the host file's bytes, read to their end.
bool entry_equals_file(zip_t* archive, zip_uint64_t index, const PackEntry& entry) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return false;
  // If the path's last part is a link the open fails, and the entry counts as different instead of
  // being compared with the link's target.
  const UniqueFd host(::openat(entry.root_fd, entry.host_relative.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!host.valid() || ::fstat(host.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<zip_uint64_t>(info.st_size) != stat.size) {
    return false;
  }
  std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) return false;
  std::vector<char> held(kPiece), packed(kPiece);
  for (;;) {
    const zip_int64_t from_archive = read_entry(file.get(), held.data(), kPiece);
    const ssize_t from_host = dos::read_full(host.get(), packed.data(), kPiece);
    // This relies on both reads filling the piece unless their data ends. A file of 150,000 bytes
    // compares as 65,536, 65,536 and 18,928 bytes; then 0 from both sides is a match.
    if (from_archive < 0 || from_host < 0 || from_archive != from_host) return false;
    if (std::memcmp(held.data(), packed.data(), static_cast<std::size_t>(from_host)) != 0) return false;
    if (from_host == 0) return true;
  }
}

bool same_contents(zip_t* archive, zip_uint64_t index, const PackEntry& entry) {
  if (entry.is_directory) return true;  // the stored name ends in "/" for both
  if (stored_as_link(archive, index) != entry.is_link) return false;
  if (entry.is_link) return entry_holds(archive, index, entry.link_target);
  return entry_equals_file(archive, index, entry);
}

NameKind kind_of(const PackEntry& entry) {
  return entry.is_directory ? NameKind::folder : entry.is_link ? NameKind::link : NameKind::file;
}

}  // namespace

bool starts_with_an_entry(int fd) {
  char head[4] = {};
  if (::pread(fd, head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head))) return false;
  return std::memcmp(head, "PK\3\4", 4) == 0 || std::memcmp(head, "PK\5\6", 4) == 0;
}

MergeCheck check_merge(int original, const std::vector<PackEntry>& entries) {
  MergeCheck check;
  // Sized before any early return, so there is a flag for each entry even when a problem is
  // reported.
  check.already_held.assign(entries.size(), false);
  const std::optional<std::vector<EntryName>> held = zip_entry_names(original, check.problem);
  if (!held) return check;
  if (!starts_with_an_entry(original)) {
    check.problem = "the archive holds other data before its entries (a self-extractor?); it is not updated";
    return check;
  }
  const ZipArchive archive = open_for_reading(original, check.problem);
  if (!archive) return check;

  // Parallel to `entries`, so meeting.added indexes both. meeting.held serves as the archive's own
  // index, since zip_entry_names keeps its order and leaves no entry out.
  std::vector<EntryName> added;
  // Each compared under the name readers will give it once stored.
  for (const PackEntry& entry : entries) added.push_back({name_as_read(entry.name), kind_of(entry)});
  for (const NameMeeting& meeting : name_meetings(*held, added)) {
    const EntryName& old_entry = (*held)[meeting.held];
    const PackEntry& entry = entries[meeting.added];
    if (meeting.same_place && old_entry.kind == added[meeting.added].kind &&
        same_contents(archive.get(), meeting.held, entry)) {
      check.already_held[meeting.added] = true;
      continue;
    }
    // Names are compared as read, not by key: "A.TXT" held and "a.txt" added with other bytes are
    // a clash, while two "a.txt" differ, also when one is a link.
    if (meeting.same_place && old_entry.name == added[meeting.added].name) {
      check.differing = old_entry.name;
    } else {
      check.clash_held = old_entry.name;
      check.clash_added = entry.name;
    }
    // The first mismatch ends the walk, so the flags in already_held may be incomplete here.
    return check;
  }
  return check;
}

}  // namespace pkzip
