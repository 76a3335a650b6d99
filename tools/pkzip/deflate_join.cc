#include "tools/pkzip/deflate_join.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace pkzip {
namespace {

struct Inflater {
  z_stream stream{};
  bool ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

}  // namespace

bool make_joinable(std::vector<unsigned char>& stream, const unsigned char* original, std::size_t length) {
  Inflater inflater;
  if (!inflater.ready) return false;
  z_stream& z = inflater.stream;
  std::vector<unsigned char> out(length + 1);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_BLOCK stops after each block; data_type then tells the unused bits of
  // the last byte read (128: at a block's end; 64: that block was the last).
  std::uint64_t block_start = 0;
  std::uint64_t last_start = 0;
  std::uint64_t end = 0;
  while (true) {
    const int status = inflate(&z, Z_BLOCK);
    if (status != Z_OK) return false;  // damaged, or ended without our stop at its last block
    if ((z.data_type & 128) == 0) {
      if (z.avail_in == 0) return false;
      continue;
    }
    const std::uint64_t here = std::uint64_t{z.total_in} * 8 - static_cast<unsigned>(z.data_type & 7);
    if ((z.data_type & 64) != 0) {
      last_start = block_start;
      end = here;
      break;
    }
    block_start = here;
  }
  if (z.total_out != length || std::memcmp(out.data(), original, length) != 0) return false;
  if ((end + 7) / 8 != stream.size()) return false;  // bytes after the end: not one stream

  stream[last_start / 8] &= static_cast<unsigned char>(~(1u << (last_start % 8)));  // not final
  if (end % 8 != 0) stream.back() &= static_cast<unsigned char>((1u << (end % 8)) - 1);
  // The empty stored block: three zero header bits at `end`, zeros to the
  // byte's end, then its length 0 and the length's complement.
  stream.resize((end + 3 + 7) / 8, 0);
  stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
  return true;
}

void append_stored_blocks(std::vector<unsigned char>& stream, const unsigned char* data, std::size_t length,
                          bool final) {
  constexpr std::size_t kMostPerBlock = 0xFFFF;
  std::size_t at = 0;
  do {
    const std::size_t count = std::min(kMostPerBlock, length - at);
    const bool last_block = at + count == length;
    stream.push_back(final && last_block ? 0x01 : 0x00);  // BFINAL, then type 00 and padding
    stream.push_back(static_cast<unsigned char>(count));
    stream.push_back(static_cast<unsigned char>(count >> 8));
    stream.push_back(static_cast<unsigned char>(~count));
    stream.push_back(static_cast<unsigned char>(~count >> 8));
    stream.insert(stream.end(), data + at, data + at + count);
    at += count;
  } while (at < length);
}

std::uint32_t combine_crc(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

}  // namespace pkzip
