// The DOS view of host names of any bytes. Every DOS name is a valid 8.3
// name, no two are the same, each depends only on the set of names (never
// on their order), and each leads back to its own host file, both through
// the pure name functions and through the view over a real folder. A new
// DOS name gets a host name that shows as it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/directory_cache.h"
#include "dos/host_directory.h"
#include "dos/names.h"
#include "dos/view.h"
#include "fuzz/scratch.h"
#include "run/run_names.h"

namespace {

constexpr std::size_t kMaxNames = 48;

std::map<std::string, std::string> by_host_name(const std::vector<dos::NameEntry>& entries) {
  std::map<std::string, std::string> map;
  for (const dos::NameEntry& entry : entries) map.emplace(entry.host_name, entry.dos_name);
  return map;
}

std::string to_lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void check_names(const std::vector<std::string>& names) {
  const std::vector<dos::NameEntry> entries = dos::short_names(names);
  FUZZ_CHECK(entries.size() == names.size());
  std::set<std::string> dos_names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const dos::NameEntry& entry = entries[i];
    FUZZ_CHECK(entry.host_name == names[i]);
    FUZZ_CHECK(dos::is_plain_short_name(entry.dos_name));
    FUZZ_CHECK(dos::to_upper_ascii(entry.dos_name) == entry.dos_name);
    FUZZ_CHECK(dos_names.insert(entry.dos_name).second);
    for (const std::string& typed : {entry.dos_name, to_lower_ascii(entry.dos_name)}) {
      const dos::NameEntry* found = dos::find_name(entries, typed);
      FUZZ_CHECK(found != nullptr && found->host_name == entry.host_name);
    }
  }

  // The same names in other orders give the same DOS names.
  const auto expected = by_host_name(entries);
  std::vector<std::string> reordered(names.rbegin(), names.rend());
  FUZZ_CHECK(by_host_name(dos::short_names(reordered)) == expected);
  std::sort(reordered.begin(), reordered.end());
  FUZZ_CHECK(by_host_name(dos::short_names(reordered)) == expected);

  // A file made under a new DOS name beside a sibling shows as that name.
  for (std::size_t i = 0; i < entries.size() && i < 4; ++i) {
    const std::string wanted =
        entries[i].dos_name.substr(0, entries[i].dos_name.find('.')) + ".Z~9";
    if (dos_names.count(wanted)) continue;
    const std::string host = dos::host_name_for_new(wanted, entries);
    FUZZ_CHECK(std::find(names.begin(), names.end(), host) == names.end());
    std::vector<std::string> grown = names;
    grown.push_back(host);
    FUZZ_CHECK(by_host_name(dos::short_names(grown)).at(host) == wanted);
  }
}

// The view over a folder holding the names as empty files.
void check_view(const std::vector<std::string>& names) {
  const fuzz::Scratch& scratch = fuzz::Scratch::instance();
  scratch.clear_drive();
  const fuzz::fs::path folder = scratch.drive() / "D";
  fuzz::fs::create_directory(folder);
  for (const std::string& name : names) {
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
  }
  std::string problem;
  const auto drives = dos::DriveMap::parse(scratch.drive_spec(), problem);
  FUZZ_CHECK(drives.has_value());
  const dos::Result<dos::View> view = dos::View::create(*drives, scratch.drive(),
                                                        dos::directory_cache(run::process_run_names()));
  FUZZ_CHECK(view.ok());

  const auto expected = by_host_name(dos::short_names(names));
  const auto listed = view.value.list_directory(folder);
  FUZZ_CHECK(listed.ok() && listed.value.size() == names.size());
  for (const dos::DirEntry& entry : listed.value) {
    FUZZ_CHECK(expected.at(entry.host_name) == entry.dos_name);
    for (const std::string& typed : {entry.dos_name, to_lower_ascii(entry.dos_name)}) {
      const auto located = view.value.locate("C:\\D\\" + typed);
      FUZZ_CHECK(located.ok() && located.value.exists);
      FUZZ_CHECK(located.value.host_path == folder / entry.host_name);
    }
  }
  scratch.check_outside_untouched();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> names = fuzz::host_names_from(data, size, kMaxNames);
  check_names(names);
  check_view(names);
  return 0;
}
