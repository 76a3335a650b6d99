// PKZIP.EXE's names for host files of any bytes: the tree walk turns host
// paths into ZIP names, the writer marks their encoding, and the archive
// read back holds every name exactly as the host has it. Names with a
// backslash are left out (reported); every other file is packed, with
// folders and paths or by file name alone, no name twice. An update that
// packs every other entry again merges (the same contents), and the archive
// it makes holds every name as before, the kept ones included.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/code_page.h"
#include "fuzz/scratch.h"
#include "tools/pkzip/archive_check.h"
#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/merge_check.h"
#include "tools/pkzip/tree_walk.h"
#include "tools/pkzip/zip_names.h"

namespace {

constexpr std::size_t kMaxPaths = 24;
constexpr std::size_t kMaxDepth = 4;

// The input cut at NUL into paths, each cut at "/" into host names; the
// files made below `root`, as "/"-separated relative paths.
std::set<std::string> make_tree(std::string_view input, const fuzz::fs::path& root) {
  std::set<std::string> files;
  std::size_t paths = 0;
  while (!input.empty() && paths < kMaxPaths) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    const std::string_view path = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    ++paths;
    std::vector<std::string> names = fuzz::host_names_from(
        reinterpret_cast<const std::uint8_t*>(path.data()), path.size(), kMaxDepth);
    if (names.empty()) continue;
    std::error_code error;
    fuzz::fs::path host = root;
    std::string relative;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      host /= names[i];
      relative += names[i] + "/";
      fuzz::fs::create_directory(host, error);
    }
    if (!fuzz::fs::is_directory(fuzz::fs::symlink_status(host))) continue;
    host /= names.back();
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;  // a folder or a file of that name is there
    (void)!::write(fd, path.data(), path.size());
    ::close(fd);
    files.insert(relative + names.back());
  }
  return files;
}

bool has_control_byte(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
  });
}

bool plain_ascii(std::string_view name) { return dos::is_ascii(name) && !has_control_byte(name); }

void check_archive_names(const fuzz::fs::path& zip_path, const std::vector<pkzip::PackEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &error);
  FUZZ_CHECK(archive != nullptr);
  const auto stored = pkzip::entries_by_raw_name(archive);
  FUZZ_CHECK(zip_get_num_entries(archive, 0) == static_cast<zip_int64_t>(entries.size()));
  for (const pkzip::PackEntry& entry : entries) {
    const auto found = stored.find(entry.name);
    FUZZ_CHECK(found != stored.end());
    // Read as a reader that follows the marks and the Unicode Path fields:
    // plain ASCII names as they are, UTF-8 wherever the format can say so
    // (no control byte), the others taken as code page 437 (so never the
    // same bytes).
    const char* strict = zip_get_name(archive, found->second, ZIP_FL_ENC_STRICT);
    FUZZ_CHECK(strict != nullptr);
    const bool read_as_is = plain_ascii(entry.name) ||
                            (dos::is_valid_utf8(entry.name) && !has_control_byte(entry.name));
    // libzip's own looser UTF-8 test reads some unmarked bytes that are no
    // UTF-8 ("\xC0\x9C") as they are; they are stored unmarked all the same.
    const bool loose_utf8 = !dos::is_valid_utf8(entry.name) && !has_control_byte(entry.name);
    FUZZ_CHECK((entry.name == strict) == read_as_is || loose_utf8);
  }
  zip_discard(archive);
}

pkzip::WriteResult write_zip(const fuzz::fs::path& zip_path, int original,
                             const std::vector<pkzip::PackEntry>& entries) {
  pkzip::WriteSettings settings;
  settings.threads = 1;
  const int output = ::open(zip_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(output >= 0);
  const pkzip::WriteResult written =
      pkzip::write_archive(output, original, entries, settings, [](const std::string&) {});
  ::close(output);
  return written;
}

// The archive reads back whole and holds `entries` by their names.
void check_written(const fuzz::fs::path& zip_path, const pkzip::WriteResult& written,
                   const std::vector<pkzip::PackEntry>& entries) {
  const std::string problem = pkzip::check_archive(zip_path, written.written, written.entry_count, 1);
  if (!problem.empty()) std::fprintf(stderr, "check: %s\n", problem.c_str());
  FUZZ_CHECK(problem.empty());
  check_archive_names(zip_path, entries);
}

void pack_and_check(int root_fd, bool keep_paths, const std::set<std::string>& files,
                    const fuzz::fs::path& zip_path) {
  pkzip::WalkOptions options;
  options.recurse = true;
  options.keep_paths = keep_paths;
  const pkzip::WalkResult walked = pkzip::walk_tree(root_fd, options);
  FUZZ_CHECK(walked.error.empty());
  std::set<std::string> names;
  std::set<std::string> packed_files;
  for (const pkzip::PackEntry& entry : walked.entries) {
    FUZZ_CHECK(names.insert(entry.name).second);
    FUZZ_CHECK(entry.name.find('\\') == std::string::npos);
    if (entry.is_directory) {
      FUZZ_CHECK(keep_paths && entry.name == entry.host_relative + "/");
      continue;
    }
    packed_files.insert(entry.host_relative);
    const std::size_t slash = entry.host_relative.rfind('/');
    FUZZ_CHECK(entry.name == (keep_paths ? entry.host_relative
                                         : entry.host_relative.substr(slash + 1)));
  }
  for (const std::string& file : files) {
    if (file.find('\\') != std::string::npos) {
      FUZZ_CHECK(!packed_files.count(file));
    } else if (keep_paths) {
      FUZZ_CHECK(packed_files.count(file));
    }
  }

  if (walked.entries.empty()) return;  // PKZIP.EXE writes no archive then
  const pkzip::WriteResult written = write_zip(zip_path, -1, walked.entries);
  if (!written.ok) {
    // Two host names that store alike ("\x82" as it is, and "\xC3\xA9" as
    // its code page 437 byte 0x82) or that libzip reads alike ("\x01" and
    // "\xE2\x98\xBA", both a smiling face in code page 437) make no
    // archive, and a line that names the file.
    FUZZ_CHECK(written.error.rfind("Cannot add ", 0) == 0);
    FUZZ_CHECK(written.error.find("File already exists") != std::string::npos);
    fuzz::fs::remove(zip_path);
    return;
  }
  check_written(zip_path, written, walked.entries);

  std::vector<pkzip::PackEntry> again;
  for (std::size_t i = 0; i < walked.entries.size(); i += 2) again.push_back(walked.entries[i]);
  const fuzz::fs::path updated_path = zip_path.string() + ".NEW";
  const int original = ::open(zip_path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(original >= 0);
  const pkzip::MergeCheck merge = pkzip::check_merge(original, again);
  FUZZ_CHECK(merge.problem.empty() && merge.differing.empty());
  const pkzip::WriteResult updated = write_zip(updated_path, original, again);
  ::close(original);
  if (!updated.ok) std::fprintf(stderr, "update: %s\n", updated.error.c_str());
  FUZZ_CHECK(updated.ok);
  check_written(updated_path, updated, walked.entries);
  fuzz::fs::remove(zip_path);
  fuzz::fs::remove(updated_path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Scratch& scratch = fuzz::Scratch::instance();
  scratch.clear_drive();
  const fuzz::fs::path root = scratch.drive() / "T";
  fuzz::fs::create_directory(root);
  const std::set<std::string> files =
      make_tree(std::string_view(reinterpret_cast<const char*>(data), size), root);
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(root_fd >= 0);
  pack_and_check(root_fd, true, files, scratch.drive() / "PATHS.ZIP");
  pack_and_check(root_fd, false, files, scratch.drive() / "NAMES.ZIP");
  ::close(root_fd);
  scratch.check_outside_untouched();
  return 0;
}
