#include "session/dry_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/conversion_script.h"
#include "dos/code_page.h"
#include "session/command_line.h"
#include "session/dry_run_listing.h"
#include "tools/lha/archive.h"
#include "tools/lha/entry_names.h"
#include "tools/lha/entry_path.h"
#include "tools/pkzip/zip_names.h"
#include "tools/printable_name.h"

namespace vornale {
namespace {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// What the run would make of one archive.
struct Plan {
  std::string archive;     // host path
  std::string zip;         // host path; "" when no ZIP would be made
  bool merge = false;      // into a ZIP that is there already
  std::string conflict;    // a name the merge would refuse
  std::string not_converted;  // why the run would keep it unconverted
  bool deleted = false;
};

// The entries of an LZH archive with their names as extracted (UTF-8, "/"
// between folders, a folder ending in "/"); `problem` when a header does
// not read (`first` when it is the first one), or a name the extractor
// refuses.
struct ReadArchive {
  std::vector<lha::Entry> entries;
  std::string problem;
  bool first_unreadable = false;
};

// The name as the packer finds it in the extracted tree; "" with `refusal`
// set when the extractor refuses it.
std::string extracted_name(const lha::Entry& entry, std::string& refusal) {
  const lha::EntryPath path = lha::make_entry_path(entry.name);
  if (!path.accepted()) {
    refusal = lha::display_name(entry.name) + " refused: " + path.refusal;
    return "";
  }
  std::string name;
  for (const std::string& component : path.components) name += (name.empty() ? "" : "/") + component;
  return entry.kind == lha::EntryKind::folder ? name + "/" : name;
}

ReadArchive read_archive(const std::string& host_path, const dos::CodePageSetting& setting) {
  ReadArchive read;
  int error = 0;
  std::optional<lha::Archive> archive = lha::Archive::open(host_path, error);
  if (!archive) {
    read.problem = std::strerror(error);
    read.first_unreadable = true;
    return read;
  }
  for (;;) {
    lha::Entry entry;
    const lha::NextStatus status = archive->next(entry, read.problem);
    if (status == lha::NextStatus::end) break;
    if (status == lha::NextStatus::damaged) {
      read.first_unreadable = read.entries.empty();
      return read;
    }
    read.entries.push_back(entry);
  }
  read.problem.clear();
  const dos::CodePage code_page = lha::choose_code_page(read.entries, setting).code_page;
  for (lha::Entry& entry : read.entries) {
    lha::read_names_in_unicode(entry, code_page);
    entry.name = extracted_name(entry, read.problem);
    if (!read.problem.empty()) return read;
  }
  return read;
}

// The CRC-32 of a file entry's data, decoded in memory; none when it does
// not decode.
std::optional<std::uint32_t> crc32_of(const std::string& host_path, const lha::Entry& entry) {
  int error = 0;
  std::optional<lha::Archive> archive = lha::Archive::open(host_path, error);
  if (!archive) return std::nullopt;
  uLong crc = ::crc32(0, nullptr, 0);
  const lha::DecodeStatus status = archive->decode(entry, [&](const std::uint8_t* data, std::size_t length) {
    crc = ::crc32(crc, data, static_cast<uInt>(length));
    return true;
  });
  if (status != lha::DecodeStatus::ok) return std::nullopt;
  return static_cast<std::uint32_t>(crc);
}

// Whether the held entry may be the same as the archive's entry: a folder
// for a folder, and for a file or link the same size and CRC-32.
bool may_be_same(zip_t* zip, zip_uint64_t index, const std::string& host_path, const lha::Entry& entry) {
  if (entry.kind == lha::EntryKind::folder) return true;
  zip_stat_t held;
  zip_stat_init(&held);
  if (zip_stat_index(zip, index, 0, &held) != 0) return false;
  if (entry.kind == lha::EntryKind::link) return held.size == entry.link_target.size();
  if (held.size != entry.original_size || (held.valid & ZIP_STAT_CRC) == 0) return false;
  const std::optional<std::uint32_t> crc = crc32_of(host_path, entry);
  return crc && *crc == held.crc;
}

// The first entry name the merge into `zip` would refuse: one the ZIP
// holds, under the names the packer compares, with other contents. "" when
// none would clash.
std::string first_merge_conflict(zip_t* zip, const std::string& host_path, const std::vector<lha::Entry>& entries) {
  const std::unordered_map<std::string, zip_uint64_t> held = pkzip::entries_by_raw_name(zip);
  for (const lha::Entry& entry : entries) {
    const auto found = held.find(entry.name);
    if (found != held.end() && !may_be_same(zip, found->second, host_path, entry)) return entry.name;
  }
  return "";
}

// The ZIP archive there already, only read; none when it is no file (a
// folder, a pipe, which is never waited on) or does not read as a ZIP.
std::unique_ptr<zip_t, ZipCloser> open_zip(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0) return nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int error = 0;
  zip_t* opened = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (opened == nullptr) ::close(fd);
  return std::unique_ptr<zip_t, ZipCloser>(opened);
}

Plan plan_for(const dos::View& view, const std::string& dos_path, bool keep_archives,
              const dos::CodePageSetting& setting) {
  Plan plan;
  const dos::Result<dos::Location> archive = view.locate(dos_path);
  plan.archive = archive.ok() ? archive.value.host_path.string() : dos_path;
  if (!archive.ok() || !archive.value.exists) {
    plan.not_converted = "not found";
    return plan;
  }
  if (!extension_dot(dos_path)) {
    plan.not_converted = "a name without extension stops the run";
    return plan;
  }
  const dos::Result<dos::Location> zip = view.locate(zip_path_of(dos_path));
  if (zip.ok()) {
    plan.zip = zip.value.host_path.string();
    plan.merge = zip.value.exists;
  }
  const ReadArchive read = archive.value.is_directory ? ReadArchive{{}, "a folder", true}
                                                      : read_archive(plan.archive, setting);
  if (read.first_unreadable) {
    plan.zip.clear();
    plan.not_converted = "not an LZH archive";
    return plan;
  }
  if (!read.problem.empty()) {
    plan.zip.clear();
    plan.not_converted = "not converted: " + read.problem;
    return plan;
  }
  if (plan.merge) {
    std::unique_ptr<zip_t, ZipCloser> held = open_zip(plan.zip);
    if (!held) {
      plan.not_converted = "the existing ZIP cannot be read";
      return plan;
    }
    plan.conflict = first_merge_conflict(held.get(), plan.archive, read.entries);
  }
  plan.deleted = plan.conflict.empty() && !keep_archives && !archive.value.read_only;
  return plan;
}

// Names are shown with their control bytes as "?": a name never steers the
// terminal.
std::string plan_line(const Plan& plan, bool keep_archives) {
  std::string line = tools::printable_name(plan.archive);
  if (!plan.zip.empty())
    line += " -> " + tools::printable_name(plan.zip) + (plan.merge ? " (merged into the existing ZIP" : " (new");
  if (!plan.conflict.empty()) line += ", conflict: " + tools::printable_name(plan.conflict);
  if (!plan.zip.empty()) line += ")";
  if (!plan.not_converted.empty()) line += (plan.zip.empty() ? ": " : ", ") + plan.not_converted;
  if (plan.deleted) return line + ", LZH deleted";
  if (!plan.not_converted.empty() || !plan.conflict.empty()) return line + ", LZH kept";
  return line + (keep_archives ? ", LZH kept (/N)" : ", LZH kept (read-only)");
}

// The specs as the run lists them: each on its own, or the one tail.
std::vector<ListedSpec> specs_of(const SessionState& state) {
  if (!state.listed_specs.empty()) return state.listed_specs;
  ListedSpec spec;
  spec.shown = state.command_text;
  spec.file_spec = state.file_spec;
  spec.directory_prefix = state.directory_prefix;
  spec.recursive_search = state.recursive_search;
  return {spec};
}

std::string utf8_of(const std::string& cp437) { return dos::to_utf8(cp437, dos::CodePage::cp437).value_or(cp437); }

std::string archives_counted(int count) { return std::to_string(count) + (count == 1 ? " archive" : " archives"); }

}  // namespace

int dry_run(SessionState& state, const dos::View& view, std::string_view command_tail, std::FILE* out) {
  read_command_line(state, command_tail);
  std::string problem;
  const dos::CodePageSetting setting = dos::code_page_setting_from_environment(problem).value_or(dos::CodePageSetting{});
  std::vector<std::string> lines;
  std::set<std::pair<dev_t, ino_t>> seen;
  int found = 0, converted = 0;
  for (const ListedSpec& spec : specs_of(state)) {
    int given = 0;
    for (const std::string& path : spec.names_nothing ? std::vector<std::string>{} : listed_archives(view, spec)) {
      ++given;
      const dos::Result<dos::Location> located = view.locate(path);
      struct stat info {};
      if (located.ok() && ::stat(located.value.host_path.c_str(), &info) == 0 &&
          !seen.insert({info.st_dev, info.st_ino}).second)
        continue;
      const Plan plan = plan_for(view, path, state.keep_archives == 1, setting);
      ++found;
      if (plan.not_converted.empty() && plan.conflict.empty()) ++converted;
      lines.push_back(plan_line(plan, state.keep_archives == 1));
    }
    if (given == 0) lines.push_back("Fichier  " + tools::printable_name(utf8_of(spec.shown)) + "  absent.");
  }
  lines.push_back(archives_counted(found) + ": " + std::to_string(converted) + " would be converted, " +
                  std::to_string(found - converted) + " kept as they are.");
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "vornale: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 5;
  }
  return 0;
}

}  // namespace vornale
