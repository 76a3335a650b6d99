// How much memory this process may take: the machine's, or less where a
// control group (v1 or v2, this one's or any above it) sets a limit, as
// systemd-run -p MemoryMax= or a container does. The tools size their
// buffers and threads to it, so that a limit slows them down instead of
// having them killed.
#pragma once

#include <cstdint>
#include <string_view>

namespace tools {

// In bytes; the machine's memory when no limit applies. Found at the first
// call and kept for the process and the children it forks.
std::uint64_t memory_limit();

// The smallest limit that the lines of a /proc/PID/cgroup file name, read
// below `root` (/sys/fs/cgroup): for v1 the memory controller's
// memory.limit_in_bytes, for v2 memory.max, in the group and every group
// above it. No limit: UINT64_MAX.
std::uint64_t cgroup_memory_limit(std::string_view cgroup_lines, std::string_view root);

// How many processes the kernel has stopped for want of memory in this
// process's control group and the groups above it (v2 memory.events, v1
// memory.oom_control); a count that grows while a tool runs tells that
// memory ran out. 0 where no group counts them.
std::uint64_t out_of_memory_kills();

// The same count from the lines of a /proc/PID/cgroup file, read below `root`.
std::uint64_t cgroup_out_of_memory_kills(std::string_view cgroup_lines, std::string_view root);

}  // namespace tools
