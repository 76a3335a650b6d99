// The libzip source of one entry: libzip pulls each entry's data through it,
// in archive order, while it closes the archive. A pooled file hands over the
// DeflatePool's result as it is (deflated or stored), a big file is streamed
// for libzip to deflate, a folder has no data, a link's data is its target.
// Each source prints the entry's line when libzip is done with it.
#pragma once

#include <zip.h>

#include <cstddef>
#include <string>

#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/deflate_pool.h"
#include "tools/pkzip/tree_walk.h"

namespace pkzip {

enum class EntryKind { pooled, streamed, folder, link };

// What the sources of one archive share.
struct SourceContext {
  zip_t* archive = nullptr;
  DeflatePool* pool = nullptr;
  const LineSink* report = nullptr;
  std::string first_failure;  // a source's own reason, clearer than libzip's
  int failure_code = 0;
};

// The source for `entry`, which will be the archive's entry `index`; `job`
// is its place in the pool (pooled files only). Null when libzip refuses.
zip_source_t* make_entry_source(SourceContext& context, EntryKind kind, const PackEntry& entry,
                                std::size_t job, zip_uint64_t index);

}  // namespace pkzip
