// The one list of what keeps state across a fork of this executable: every
// library's fork hooks, in the order they must run. The executable's entry
// and every test binary set it before anything forks.
#pragma once

#include <vector>

#include "process/child_start.h"

namespace bundle {

// The memory limit and cores found and the thread stacks mapped, the
// running executable looked up, the DOS view's folder tables, the run's
// journal, the start folder's lock: lower layers first, so that a layer's
// hooks run after those of the layers it stands on, in the parent and in
// the child alike.
std::vector<process::ForkHooks> fork_hooks();

// Makes fork_hooks() the list every fork_flushed calls.
void set_fork_hooks();

}  // namespace bundle
