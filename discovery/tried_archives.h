// The archives a run has taken into a work list, known by what they are on
// the host (device, inode, birth time), so that a later round of listing
// takes only the archives no round took: one that was kept, or every one
// under /N, is never tried twice in a run.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace vornale {

struct ArchiveIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t born_ns = 0;  // birth time; the change time where the host keeps none
  bool operator==(const ArchiveIdentity&) const = default;
};

// The identity of the file at `host_path`, following a link; false when
// there is none.
bool archive_identity(const std::string& host_path, ArchiveIdentity& identity);

// The archives a run took, as a set of 24-byte identities: a file is known
// by its identity, any other work-list line (a message of a recursive
// listing, a name given exactly whose file is gone since) by its text,
// which the set keeps for the files too. The ZIP archives the run made go
// in as well, so that no later round takes them for archives.
class TriedArchives {
 public:
  // Whether an earlier round took the entry; `identity` null for a line
  // that names no file.
  bool contains(const ArchiveIdentity* identity, const std::string& line) const {
    return identity ? files_.contains(*identity) : lines_.contains(line);
  }
  // One place of a round's work list: another name of a file taken in the
  // same round is a place of its own.
  void add(const ArchiveIdentity* identity, const std::string& line) {
    if (identity) files_.insert(*identity);
    lines_.insert(line);
    ++taken_;
  }
  // A file the run made, never to be taken.
  void add_made(const ArchiveIdentity& identity) { files_.insert(identity); }
  // The places of every round's work list so far.
  std::size_t taken() const { return taken_; }

 private:
  struct Hash {
    std::size_t operator()(const ArchiveIdentity& identity) const {
      std::uint64_t h = identity.inode * 0x9E3779B97F4A7C15ULL;
      h ^= identity.device + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
      h ^= static_cast<std::uint64_t>(identity.born_ns) + (h << 6) + (h >> 2);
      return static_cast<std::size_t>(h);
    }
  };
  std::unordered_set<ArchiveIdentity, Hash> files_;
  std::unordered_set<std::string> lines_;
  std::size_t taken_ = 0;
};

}  // namespace vornale
