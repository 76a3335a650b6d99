// The libzip source the packer writes through: it reads the archive being
// updated from one descriptor and writes the new archive into another, the
// temporary file the packer made and holds locked. libzip thus never makes a
// file of its own, which nothing would hold locked and which a kill would
// leave behind under a name no tool knows.
#pragma once

#include <zip.h>

#include <cstdint>

namespace pkzip {

// `original`: the archive being updated, read from (not owned; -1 for a new
// archive, which reads as empty). `output`: the file receiving the archive
// (not owned), emptied when libzip begins to write. Null with `error` set
// when libzip refuses the source. `size`, when given, is set to the size of
// the archive once libzip has written it all. `output_is_empty`: the file
// was just made, and needs no emptying before the first write.
zip_source_t* make_output_source(int original, int output, zip_error_t* error, std::uint64_t* size = nullptr,
                                 bool output_is_empty = false);

}  // namespace pkzip
