#include "tools/memory_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "tests/support/test_support.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// A control group tree as the kernel shows it: v1's memory controller and v2's
// unified hierarchy, limits at two depths; the smallest on the way up counts.
TEST(MemoryLimit, TheSmallestLimitOfTheGroupAndTheGroupsAboveIt) {
  test_support::TempDir root;
  const fs::path v1 = root.path() / "memory" / "box" / "job";
  const fs::path v2 = root.path() / "unified" / "slice" / "run";
  fs::create_directories(v1);
  fs::create_directories(v2);
  test_support::write_file(root.path() / "memory" / "box" / "memory.limit_in_bytes", "300000000\n");
  test_support::write_file(v1 / "memory.limit_in_bytes", "9223372036854771712\n");
  test_support::write_file(root.path() / "unified" / "slice" / "memory.max", "max\n");
  test_support::write_file(v2 / "memory.max", "209715200\n");
  struct Case {
    const char* lines;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"4:memory:/box/job\n0::/\n", 300000000},
      {"0::/slice/run\n", 209715200},
      {"0::/slice\n", kNone},
      {"7:cpu,memory:/box\n", 300000000},
      {"4:memory:/box/job\n0::/slice/run\n", 209715200},
      {"3:cpuset:/box/job\n", kNone},
      {"", kNone},
      {"not a cgroup line\n", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(cgroup_memory_limit(c.lines, root.path().string()), c.limit) << c.lines;
}

// The kernel's count of processes it stopped for want of memory, added up
// over the group and those above it (the root's counts the whole machine).
TEST(MemoryLimit, OutOfMemoryKillsOfTheGroupAndTheGroupsAboveIt) {
  test_support::TempDir root;
  const fs::path v1 = root.path() / "memory" / "box" / "job";
  const fs::path v2 = root.path() / "slice" / "run";
  fs::create_directories(v1);
  fs::create_directories(v2);
  test_support::write_file(root.path() / "memory" / "memory.oom_control", "oom_kill_disable 0\nunder_oom 0\noom_kill 40\n");
  test_support::write_file(root.path() / "memory" / "box" / "memory.oom_control",
                           "oom_kill_disable 0\nunder_oom 0\noom_kill 2\n");
  test_support::write_file(v1 / "memory.oom_control", "oom_kill_disable 0\nunder_oom 1\noom_kill 1\n");
  test_support::write_file(v2 / "memory.events", "low 0\nhigh 0\nmax 7\noom 3\noom_kill 3\noom_group_kill 0\n");
  struct Case {
    const char* lines;
    std::uint64_t kills;
  };
  const Case cases[] = {
      {"4:memory:/box/job\n", 3},
      {"4:memory:/box\n", 2},
      {"0::/slice/run\n", 3},
      {"0::/slice\n", 0},
      {"4:memory:/\n0::/\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cgroup_out_of_memory_kills(c.lines, root.path().string()), c.kills) << c.lines;
  }
}

TEST(MemoryLimit, NeverMoreThanTheMachineHas) {
  const std::uint64_t limit = memory_limit();
  EXPECT_GT(limit, std::uint64_t{0});
  EXPECT_LT(limit, kNone);
}

}  // namespace
}  // namespace tools
