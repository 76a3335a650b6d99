// The adaptive Huffman code of -lh2-: a code tree whose nodes are kept in
// order of falling frequency and updated after every symbol, so that the
// decoder changes its code exactly as the encoder did; when the counts grow
// large they are halved and the tree rebuilt.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lha/bit_input.h"

namespace lha {

class AdaptiveHuffman {
 public:
  // A tree of `symbols` leaves, each counted once, in a balanced tree.
  static AdaptiveHuffman with_symbols(int symbols);
  // A tree holding only symbol 0, which does not need a bit; `capacity`
  // symbols in all may be added.
  static AdaptiveHuffman with_first_symbol(int capacity);

  // Reads one symbol's bits and counts the symbol.
  int decode(BitInput& input);
  // Counts a symbol: the code of the next one reflects it.
  void count(int symbol);
  // Adds a symbol, split off the rarest leaf, and counts it.
  void add(int symbol);

  // The bits of a symbol's code, the first one read first (for encoders).
  std::vector<bool> code_of(int symbol) const;
  bool has(int symbol) const {
    return symbol >= 0 && symbol < static_cast<int>(leaf_of_.size()) && leaf_of_[symbol] >= 0;
  }

 private:
  // A leaf holds ~symbol in `child`; an inner node the index of its child
  // for bit 0, the child for bit 1 being just before it.
  struct Node {
    std::uint32_t frequency = 0;
    int child = 0;
    int parent = -1;
  };
  static constexpr std::uint32_t kHalveAt = 0x8000;

  AdaptiveHuffman(int symbols, std::uint32_t counted) : leaf_of_(symbols, -1), counted_(counted) {}
  int first_of_same_frequency(int node) const;
  void swap_subtrees(int a, int b);
  void link_children(int node);
  void halve();

  std::vector<Node> nodes_;   // the root first
  std::vector<int> leaf_of_;  // node of each symbol, -1 while absent
  std::uint32_t counted_;     // symbols counted since the last halving
};

}  // namespace lha
