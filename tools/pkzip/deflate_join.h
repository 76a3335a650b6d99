// Joins raw deflate streams made apart (by libdeflate, which always ends its
// stream) into one: every stream but the last loses its end mark and gains an
// empty stored block, so the next one starts on a byte of its own, as a
// flush would leave it. Each piece must not refer back before its own start,
// which holds for streams made from separate buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pkzip {

// Rewrites `stream`, a complete raw deflate stream of `original`, so that
// more data may follow it. Inflates it on the way: false, with `stream`
// unchanged, when it does not give back `original` exactly.
bool make_joinable(std::vector<unsigned char>& stream, const unsigned char* original, std::size_t length);

// Appends `data` as stored blocks, starting on a byte; the last one ends the
// data when `final` (an empty final block when there is no data).
void append_stored_blocks(std::vector<unsigned char>& stream, const unsigned char* data, std::size_t length,
                          bool final);

// The CRC-32 of two pieces, from their CRCs and the second one's length.
std::uint32_t combine_crc(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

}  // namespace pkzip
