#include "tools/pkzip/heap_settings.h"

#include <malloc.h>

namespace pkzip {

void keep_freed_memory() {
  // Blocks of a MiB and more (a piece of a file, its stream, a compressor)
  // are mapped and given back when freed, so what the process holds follows
  // the memory budget; their page faults cost little beside deflating them.
  // A setting glibc refuses leaves its defaults, which work as well.
  constexpr int kMostFromHeap = 1 << 20;
  constexpr int kNeverTrim = 1 << 30;
  // A thread's heap starts with room for its compressor and its first
  // files, rather than growing by a system call for every block.
  constexpr int kHeapRoom = 16 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMostFromHeap);
  ::mallopt(M_TRIM_THRESHOLD, kNeverTrim);
  ::mallopt(M_TOP_PAD, kHeapRoom);
}

}  // namespace pkzip
