// -lh3-: the sliding window with static Huffman codes, sent in blocks. A
// block states how many codes it holds, then the code lengths of its byte
// and length codes, and those of its distance codes (the top 7 bits of a
// distance) or a flag for the fixed ones.
#pragma once

#include "tools/lha/canonical_huffman.h"
#include "tools/lha/window_decoder.h"

namespace lha {

class Lh3Decoder : public WindowDecoder {
 public:
  Lh3Decoder(ByteSource source, std::uint64_t size)
      : WindowDecoder(std::move(source), size, kWindowBits) {}

  static constexpr int kWindowBits = 13;  // 8 KB
  static constexpr int kCodes = 286;  // the last one takes 8 more bits
  static constexpr int kDistanceCodes = 128;
  // The fixed distance code: symbol 0 takes 2 bits, and one more from
  // each of these symbols on.
  static constexpr int kFixedLengthGrowsAt[] = {1, 1, 3, 6, 13, 31, 78};

 private:
  int next_code() override;
  std::int64_t next_distance(std::uint64_t counted) override;
  bool read_block_head();
  bool read_code_lengths();
  bool read_distance_lengths();

  CanonicalHuffman codes_;
  CanonicalHuffman distances_;
  std::uint32_t block_left_ = 0;  // codes left in the block
};

}  // namespace lha
