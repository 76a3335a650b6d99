// The libzip source of one entry: libzip pulls each entry's data through it,
// in archive order, while it closes the archive. A pooled file hands over the
// DeflatePool's result as it is (deflated or stored), a big file comes from a
// DeflateStream as it is deflated (or from the file itself when storing), a
// folder has no data, a link's data is its target.
// Each source prints the entry's line when libzip is done with it; a big
// file's line shows how far it is while it is read.
#pragma once

#include <zip.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "tools/pkzip/archive_writer.h"
#include "tools/pkzip/deflate_pool.h"
#include "tools/pkzip/tree_walk.h"

namespace pkzip {

enum class EntryKind { pooled, streamed, folder, link };

// The size and CRC-32 of a streamed file, once libzip has written it.
struct StreamedFile {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::vector<StreamPiece> pieces;  // when deflated
};

// What the sources of one archive share.
struct SourceContext {
  zip_t* archive = nullptr;
  DeflatePool* pool = nullptr;
  const LineSink* report = nullptr;
  const LineSink* progress = nullptr;  // a long entry's line in progress, or null
  std::string first_failure;  // a source's own reason, clearer than libzip's
  int failure_code = 0;
  const WriteSettings* settings = nullptr;                  // level, threads, piece size of streamed files
  std::unordered_map<zip_uint64_t, StreamedFile> streamed;  // by archive index
};

// The source for `entry`, which will be the archive's entry `index`; `job`
// is its place in the pool (pooled files only). Null when libzip refuses.
zip_source_t* make_entry_source(SourceContext& context, EntryKind kind, const PackEntry& entry,
                                std::size_t job, zip_uint64_t index);

}  // namespace pkzip
