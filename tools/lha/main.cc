// LHA.EXE: extracts, lists and tests LZH archives on DOS paths.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/interruption.h"
#include "tools/lha/lha_exe.h"
#include "tools/lha/lha_main.h"

namespace lha {
namespace {

// A decoding thread's heap starts with room for its decoder's window (up to
// 256 KiB) and its output buffers, which then come from the heap instead of
// a mapping of their own, nor does the heap grow a system call at a time.
// A setting glibc refuses leaves its defaults, which work as well.
void give_heaps_room() {
  constexpr int kMostFromHeap = 1 << 20;
  constexpr int kHeapRoom = 1 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMostFromHeap);
  ::mallopt(M_TOP_PAD, kHeapRoom);
}

}  // namespace

int lha_exe_main(int argc, char** argv) {
  tools::hold_termination_signals();
  give_heaps_room();
  int code = 2;
  try {
    code = lha_main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // Out of memory or another host failure: a clear line, never a crash.
    std::fprintf(stderr, "LHA: %s\r\n", error.what());
  }
  // A stop asked for while extracting ends the process now, its temporary
  // files gone.
  tools::release_termination_signals();
  return code;
}

}  // namespace lha
