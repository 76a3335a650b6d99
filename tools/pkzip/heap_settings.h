// How PKZIP.EXE's process keeps the memory it frees. One run packs one
// archive and ends, and its big blocks (a compressor for every thread, the
// files read and their deflate streams) are freed and taken again all the
// while: kept in the process they cost neither a new mapping nor fresh pages
// each time, and the kernel takes them back at once when the process ends.
#pragma once

namespace pkzip {

// Blocks under 1 MiB come from the heap and stay there once freed; bigger
// ones (a piece of a file's bytes) are mapped and given back when freed, so
// the memory budget of the packing bounds what the process holds.
// Called once, before any thread starts.
void keep_freed_memory();

}  // namespace pkzip
