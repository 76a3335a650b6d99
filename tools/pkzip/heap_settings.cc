#include "tools/pkzip/heap_settings.h"

#include <malloc.h>

namespace pkzip {

void keep_freed_memory() {
  // 32 MiB is the most glibc takes from a thread's heap; a setting it
  // refuses leaves its defaults, which work as well, only slower.
  constexpr int kMostFromHeap = 32 << 20;
  constexpr int kNeverTrim = 1 << 30;
  // A thread's heap starts with room for its compressor and its first
  // files, rather than growing by a system call for every block.
  constexpr int kHeapRoom = 16 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMostFromHeap);
  ::mallopt(M_TRIM_THRESHOLD, kNeverTrim);
  ::mallopt(M_TOP_PAD, kHeapRoom);
}

}  // namespace pkzip
