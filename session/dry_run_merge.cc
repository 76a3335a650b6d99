#include "session/dry_run_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "dos/names.h"
#include "tools/pkzip/merge_check.h"
#include "tools/pkzip/zip_names.h"
#include "tools/unique_fd.h"

namespace vornale {
namespace {

using pkzip::NameKind;

constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
constexpr char kUnreadable[] = "the existing ZIP cannot be read";

NameKind kind_of(const lha::Entry& entry) {
  switch (entry.kind) {
    case lha::EntryKind::folder: return NameKind::folder;
    case lha::EntryKind::link: return NameKind::link;
    default: return NameKind::file;
  }
}

// One entry PKZIP.EXE would collect from the extracted tree.
struct Collected {
  std::string name;  // relative to the tree, "/" between folders, a folder's ending in "/"
  NameKind kind = NameKind::file;
  const lha::Entry* entry = nullptr;  // none for a folder made only to hold others
};

// The tree an extraction leaves: a name equal to one there already but for
// ASCII case goes into that folder, or is refused when either is no folder.
class ExtractedTree {
 public:
  ExtractedTree() : nodes_(1) {}

  void add(const lha::Entry& entry) {
    std::string_view rest = entry.name;
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::size_t node = 0;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
      node = child(node, std::string(rest.substr(0, slash)), NameKind::folder, nullptr);
      if (node == kRefused) return;
    }
    child(node, std::string(rest), kind_of(entry), &entry);
  }

  // What the packer's walk collects, in its order: each folder's names
  // sorted by their bytes, a folder before what it holds. A name with a
  // backslash is left out, as the walk leaves it out.
  std::vector<Collected> collected() const {
    std::vector<Collected> out;
    collect(0, "", out);
    return out;
  }

 private:
  struct Node {
    NameKind kind = NameKind::folder;
    const lha::Entry* entry = nullptr;
    std::map<std::string, std::size_t> children;                 // by host name
    std::unordered_map<std::string, std::size_t> by_upper_case;  // the same, by DOS comparison
  };

  std::size_t child(std::size_t parent, const std::string& name, NameKind kind, const lha::Entry* entry) {
    const std::string upper = dos::to_upper_ascii(name);
    if (const auto there = nodes_[parent].by_upper_case.find(upper); there != nodes_[parent].by_upper_case.end()) {
      const bool both_folders = kind == NameKind::folder && nodes_[there->second].kind == NameKind::folder;
      return both_folders ? there->second : kRefused;
    }
    nodes_.push_back(Node{kind, entry, {}, {}});
    const std::size_t made = nodes_.size() - 1;
    nodes_[parent].children.emplace(name, made);
    nodes_[parent].by_upper_case.emplace(upper, made);
    return made;
  }

  void collect(std::size_t node, const std::string& prefix, std::vector<Collected>& out) const {
    for (const auto& [name, index] : nodes_[node].children) {
      if (name.find('\\') != std::string::npos) continue;
      const Node& below = nodes_[index];
      if (below.kind != NameKind::folder) {
        out.push_back({prefix + name, below.kind, below.entry});
        continue;
      }
      out.push_back({prefix + name + "/", NameKind::folder, below.entry});
      collect(index, prefix + name + "/", out);
    }
  }

  std::vector<Node> nodes_;
};

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntry = std::unique_ptr<zip_file_t, EntryCloser>;

// Reads `length` bytes, fewer only at the entry's end; false on an error
// (libzip checks the CRC-32 once the end is read).
bool read_entry(zip_file_t* file, char* out, std::size_t length, std::size_t& filled) {
  filled = 0;
  while (filled < length) {
    const zip_int64_t got = zip_fread(file, out + filled, length - filled);
    if (got < 0) return false;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool held_size_is(zip_t* zip, zip_uint64_t index, std::uint64_t size) {
  zip_stat_t held;
  zip_stat_init(&held);
  return zip_stat_index(zip, index, 0, &held) == 0 && (held.valid & ZIP_STAT_SIZE) != 0 && held.size == size;
}

// The held entry's data are `expected` (a link's target).
bool held_data_is(zip_t* zip, zip_uint64_t index, const std::string& expected) {
  if (!held_size_is(zip, index, expected.size())) return false;
  const ZipEntry file(zip_fopen_index(zip, index, 0));
  std::string data(expected.size() + 1, '\0');
  std::size_t filled = 0;
  return file && read_entry(file.get(), data.data(), data.size(), filled) && filled == expected.size() &&
         data.compare(0, filled, expected) == 0;
}

// The held entry's data are the bytes the archive's entry decodes to, which
// the extraction would write: both are read side by side to their ends.
bool held_data_decode_from(zip_t* zip, zip_uint64_t index, const lha::Archive& archive, const lha::Entry& entry) {
  if (!held_size_is(zip, index, entry.original_size)) return false;
  const ZipEntry file(zip_fopen_index(zip, index, 0));
  if (!file) return false;
  std::vector<char> held;
  const lha::DecodeStatus status = archive.decode(entry, [&](const std::uint8_t* data, std::size_t length) {
    held.resize(length);
    std::size_t filled = 0;
    return read_entry(file.get(), held.data(), length, filled) && filled == length &&
           std::memcmp(held.data(), data, length) == 0;
  });
  char beyond = 0;
  std::size_t filled = 0;
  return status == lha::DecodeStatus::ok && read_entry(file.get(), &beyond, 1, filled) && filled == 0;
}

bool same_contents(zip_t* zip, zip_uint64_t index, const lha::Archive& archive, const Collected& collected) {
  if (collected.entry == nullptr) return false;
  if (collected.kind == NameKind::link) return held_data_is(zip, index, collected.entry->link_target);
  return held_data_decode_from(zip, index, archive, *collected.entry);
}

MergeForecast not_updated(std::string why) {
  MergeForecast forecast;
  forecast.not_updated = std::move(why);
  return forecast;
}

}  // namespace

MergeForecast forecast_merge(const std::string& zip_host_path, const lha::Archive& archive,
                             const std::vector<lha::Entry>& entries) {
  // Opened as the packer opens it: never through a link, never waiting on a pipe.
  const tools::UniqueFd fd(::open(zip_host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() && errno == ELOOP) return not_updated("not updated: the existing ZIP is not a plain file");
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return not_updated(kUnreadable);
  if (!S_ISREG(info.st_mode)) return not_updated("not updated: the existing ZIP is not a plain file");
  if ((info.st_mode & S_IWUSR) == 0) return not_updated("not updated: the existing ZIP is read-only");
  // An empty file holds nothing to keep: the packer writes it anew.
  if (info.st_size == 0) return {};

  std::string problem;
  const std::optional<std::vector<pkzip::EntryName>> held = pkzip::zip_entry_names(fd.get(), problem);
  if (!held) return not_updated(kUnreadable);
  if (!pkzip::starts_with_an_entry(fd.get()))
    return not_updated("not updated: the existing ZIP holds other data before its entries (a self-extractor?)");
  const pkzip::ZipArchive zip = pkzip::open_for_reading(fd.get(), problem);
  if (!zip) return not_updated(kUnreadable);

  ExtractedTree tree;
  for (const lha::Entry& entry : entries) tree.add(entry);
  const std::vector<Collected> collected = tree.collected();
  std::vector<pkzip::EntryName> added;
  for (const Collected& entry : collected) added.push_back({pkzip::name_as_read(entry.name), entry.kind});
  MergeForecast forecast;
  forecast.conflict = pkzip::find_name_conflict(*held, added, [&](std::size_t held_index, std::size_t added_index) {
    return same_contents(zip.get(), held_index, archive, collected[added_index]);
  });
  return forecast;
}

}  // namespace vornale
