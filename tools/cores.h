// How many cores this process may run on: the CPU affinity mask (taskset,
// cgroups), which std::thread::hardware_concurrency does not heed.
#pragma once

namespace tools {

// At least 1. Found at the first call and kept for the process and the
// children it forks.
unsigned usable_cores();

}  // namespace tools
