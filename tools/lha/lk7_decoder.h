// LHARK's own -lh7- (told apart by a level 1 header with system ' '): the
// block layout of -lh5- to -lh7-, with a 64 KB window, copies of up to 514
// bytes (the longer ones with low bits after their code) and distances
// coded as a count of low bits below a top of 2 or 3.
#pragma once

#include "tools/lha/canonical_huffman.h"
#include "tools/lha/window_decoder.h"

namespace lha {

class Lk7Decoder : public WindowDecoder {
 public:
  Lk7Decoder(ByteSource source, std::uint64_t size)
      : WindowDecoder(std::move(source), size, kWindowBits) {}

  static constexpr int kWindowBits = 16;
  static constexpr int kCodes = 289;

 private:
  int next_code() override;
  int copy_length(int code) override;
  std::int64_t next_distance(std::uint64_t counted) override;
  bool read_block_head();
  bool read_code_table(const CanonicalHuffman& lengths);
  bool read_distance_table();
  // A code length: 3 bits; a 7 grows by one for each 1 bit after it.
  int read_length();

  CanonicalHuffman codes_;
  CanonicalHuffman distances_;
  std::uint32_t block_left_ = 0;  // codes left in the block
};

}  // namespace lha
