#include "tools/cores.h"

#include <sched.h>

#include <thread>

namespace tools {
namespace {

unsigned cores_of_affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace

unsigned usable_cores() {
  // Found once per process tree, as the memory limit: a program forked by
  // the run inherits its affinity with the count, and one changed while the
  // run goes on is taken at the next.
  static const unsigned cores = cores_of_affinity();
  return cores;
}

}  // namespace tools
