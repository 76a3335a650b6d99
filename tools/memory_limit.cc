#include "tools/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace tools {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A limit file's number; "max", a missing file or anything else: no limit.
std::uint64_t limit_in(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return kNoLimit;
  return std::strtoull(word.c_str(), nullptr, 10);
}

// The smallest limit of `group` (a path such as "/a/b") and the groups above it.
std::uint64_t smallest_up(const std::string& folder, std::string group, const char* file) {
  std::uint64_t smallest = kNoLimit;
  while (true) {
    smallest = std::min(smallest, limit_in(folder + group + "/" + file));
    if (group.empty() || group == "/") break;
    const std::size_t slash = group.rfind('/');
    group = slash == std::string::npos || slash == 0 ? "" : group.substr(0, slash);
  }
  return smallest;
}

std::uint64_t machine_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kNoLimit;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace

std::uint64_t cgroup_memory_limit(std::string_view cgroup_lines, std::string_view root) {
  std::uint64_t smallest = kNoLimit;
  std::istringstream lines{std::string(cgroup_lines)};
  for (std::string line; std::getline(lines, line);) {
    // "ID:CONTROLLERS:PATH"; v2 is "0::PATH".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    const std::string base(root);
    if (controllers.empty()) {
      smallest = std::min({smallest, smallest_up(base, group, "memory.max"),
                           smallest_up(base + "/unified", group, "memory.max")});
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      smallest = std::min(smallest, smallest_up(base + "/memory", group, "memory.limit_in_bytes"));
    }
  }
  return smallest;
}

std::uint64_t memory_limit() {
  std::ifstream in("/proc/self/cgroup");
  std::stringstream lines;
  lines << in.rdbuf();
  return std::min(machine_memory(), cgroup_memory_limit(lines.str(), "/sys/fs/cgroup"));
}

}  // namespace tools
