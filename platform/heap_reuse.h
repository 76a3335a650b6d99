// How the program's heap takes back the blocks it frees. A run forks a tool
// or two for every archive, and after each fork every page that the program
// or the tool writes is copied. Blocks taken again last-freed-first stay on
// the same few pages however many archives came before; glibc keeps only
// seven freed blocks of a size so, and hands out the others from bins that
// spread over the whole heap as the run's tables grow through it.
#pragma once

namespace platform {

// Starts the program again, once, with glibc's cache of freed blocks
// holding up to 256 of each size, unless GLIBC_TUNABLES already sets that.
// In the program started again it puts GLIBC_TUNABLES back as it was at the
// first start (the programs of the run see the same environment) and
// returns; it also returns, changing nothing, when it cannot start again.
void reuse_freed_blocks_first(char** argv);

}  // namespace platform
