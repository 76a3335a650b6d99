#include "bundle/fork_hooks.h"

#include "dos/bundled_programs.h"
#include "dos/directory_cache.h"
#include "platform/folder_lock.h"
#include "run/run.h"
#include "tools/cores.h"
#include "tools/memory_limit.h"
#include "tools/thread.h"

namespace bundle {

std::vector<process::ForkHooks> fork_hooks() {
  return {
      // The process's memory limit and usable cores found and the tools'
      // thread stacks mapped, once here before the first program starts,
      // so that every tool it starts has them unasked.
      {[] {
         tools::memory_limit();
         tools::usable_cores();
         tools::map_thread_stacks();
       },
       nullptr, nullptr},
      // The parent's look-up of its own executable, before anything is
      // handed over.
      dos::bundled_programs_fork_hooks(),
      // The DOS view's tables, handed over with notices of the child's own.
      dos::folder_cache_fork_hooks(),
      // The run's journal, kept open; the run stands on the view.
      run::fork_hooks(),
      // The start folder's lock, which the program over the run holds.
      platform::folder_lock_fork_hooks(),
  };
}

void set_fork_hooks() { process::set_fork_hooks(fork_hooks()); }

}  // namespace bundle
