#include "tools/memory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

// `group` (a path such as "/a/b") and the groups above it, the root last.
std::vector<std::string> groups_up(std::string group) {
  std::vector<std::string> groups;
  while (true) {
    groups.push_back(group);
    if (group.empty() || group == "/") break;
    const std::size_t slash = group.rfind('/');
    group = slash == std::string::npos || slash == 0 ? "" : group.substr(0, slash);
  }
  return groups;
}

// The smallest limit of a group and the groups above it.
std::uint64_t smallest_up(const std::string& folder, const std::string& group, const char* file) {
  std::uint64_t smallest = kNoLimit;
  for (const std::string& up : groups_up(group)) smallest = std::min(smallest, limit_in(folder + up + "/" + file));
  return smallest;
}

// The number after `key` on its own line of a file ("oom_kill 3"); 0 when none.
std::uint64_t counter_in(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > key.size() && line.compare(0, key.size() + 1, key + " ") == 0) {
      return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

// The counter added up over a group and the groups above it, the root's left
// out: it counts the whole machine.
std::uint64_t counted_up(const std::string& folder, const std::string& group, const char* file) {
  std::uint64_t count = 0;
  for (const std::string& up : groups_up(group)) {
    if (up.empty() || up == "/") continue;
    count += counter_in(folder + up + "/" + file, "oom_kill");
  }
  return count;
}

// Calls `each(controllers, group)` for every line of a /proc/PID/cgroup file.
template <typename Each>
void for_each_group(std::string_view cgroup_lines, const Each& each) {
  std::istringstream lines{std::string(cgroup_lines)};
  for (std::string line; std::getline(lines, line);) {
    // "ID:CONTROLLERS:PATH"; v2 is "0::PATH".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    each(line.substr(first + 1, second - first - 1), line.substr(second + 1));
  }
}

bool has_memory_controller(const std::string& controllers) {
  return ("," + controllers + ",").find(",memory,") != std::string::npos;
}

std::string own_cgroup_lines() {
  std::ifstream in("/proc/self/cgroup");
  std::stringstream lines;
  lines << in.rdbuf();
  return lines.str();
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
  const std::string base(root);
  for_each_group(cgroup_lines, [&](const std::string& controllers, const std::string& group) {
    if (controllers.empty()) {
      smallest = std::min({smallest, smallest_up(base, group, "memory.max"),
                           smallest_up(base + "/unified", group, "memory.max")});
    } else if (has_memory_controller(controllers)) {
      smallest = std::min(smallest, smallest_up(base + "/memory", group, "memory.limit_in_bytes"));
    }
  });
  return smallest;
}

std::uint64_t cgroup_out_of_memory_kills(std::string_view cgroup_lines, std::string_view root) {
  std::uint64_t count = 0;
  const std::string base(root);
  for_each_group(cgroup_lines, [&](const std::string& controllers, const std::string& group) {
    if (controllers.empty()) {
      count += counted_up(base, group, "memory.events") + counted_up(base + "/unified", group, "memory.events");
    } else if (has_memory_controller(controllers)) {
      count += counted_up(base + "/memory", group, "memory.oom_control");
    }
  });
  return count;
}

std::uint64_t memory_limit() {
  // Found once per process tree: a program started by a fork of the run
  // inherits the value its parent found, so only a process started anew
  // reads the control groups. A value found at the run's start is the one
  // to size by: a limit changed while the run goes on is taken at the next.
  static const std::uint64_t limit =
      std::min(machine_memory(), cgroup_memory_limit(own_cgroup_lines(), "/sys/fs/cgroup"));
  return limit;
}

std::uint64_t out_of_memory_kills() { return cgroup_out_of_memory_kills(own_cgroup_lines(), "/sys/fs/cgroup"); }

}  // namespace tools
