#include "tools/lha/adaptive_huffman.h"

#include <algorithm>

namespace lha {

AdaptiveHuffman AdaptiveHuffman::with_symbols(int symbols) {
  // Leaves from the end, symbol 0 last; inner node j joins nodes 2j+2 and
  // 2j+1. The root's count starts as the number of symbols.
  AdaptiveHuffman tree(symbols, static_cast<std::uint32_t>(symbols));
  const int count = 2 * symbols - 1;
  tree.nodes_.resize(count);
  for (int symbol = 0; symbol < symbols; ++symbol) {
    tree.nodes_[count - 1 - symbol] = {1, ~symbol, -1};
  }
  for (int j = symbols - 2; j >= 0; --j) {
    tree.nodes_[j].child = 2 * j + 2;
    tree.nodes_[j].frequency = tree.nodes_[2 * j + 1].frequency + tree.nodes_[2 * j + 2].frequency;
  }
  for (int j = 0; j < count; ++j) tree.link_children(j);
  return tree;
}

AdaptiveHuffman AdaptiveHuffman::with_first_symbol(int capacity) {
  AdaptiveHuffman tree(capacity, 0);
  tree.nodes_.push_back({1, ~0, -1});
  tree.leaf_of_[0] = 0;
  return tree;
}

int AdaptiveHuffman::decode(BitInput& input) {
  int node = 0;
  // Depth is bounded by the tree: zero bits past the end still reach a leaf.
  while (nodes_[node].child >= 0) node = nodes_[node].child - static_cast<int>(input.bit());
  const int symbol = ~nodes_[node].child;
  count(symbol);
  return symbol;
}

void AdaptiveHuffman::count(int symbol) {
  if (counted_ == kHalveAt) halve();
  // Each node on the way up first trades places with the first node of its
  // frequency, so that the order of falling frequency holds once it grows.
  // The root's own count is never looked at: it always stays ahead.
  for (int node = leaf_of_[symbol]; node > 0;) {
    const int first = first_of_same_frequency(node);
    if (first != node) swap_subtrees(node, first);
    ++nodes_[first].frequency;
    node = nodes_[first].parent;
  }
  ++counted_;
}

void AdaptiveHuffman::add(int symbol) {
  // The last node, the rarest leaf, becomes an inner node over that leaf
  // (bit 1) and the new one (bit 0), which starts at zero.
  const int last = static_cast<int>(nodes_.size()) - 1;
  const Node rarest = nodes_[last];
  nodes_.push_back({rarest.frequency, rarest.child, last});
  nodes_.push_back({0, ~symbol, last});
  nodes_[last].child = last + 2;
  leaf_of_[~rarest.child] = last + 1;
  leaf_of_[symbol] = last + 2;
  count(symbol);
}

std::vector<bool> AdaptiveHuffman::code_of(int symbol) const {
  std::vector<bool> bits;
  for (int node = leaf_of_[symbol]; node > 0; node = nodes_[node].parent) {
    bits.push_back(nodes_[nodes_[node].parent].child != node);
  }
  std::reverse(bits.begin(), bits.end());
  return bits;
}

int AdaptiveHuffman::first_of_same_frequency(int node) const {
  // Below the root the frequencies fall (or stay) from node to node.
  const std::uint32_t frequency = nodes_[node].frequency;
  const auto first = std::partition_point(nodes_.begin() + 1, nodes_.begin() + node,
                                          [&](const Node& n) { return n.frequency > frequency; });
  return static_cast<int>(first - nodes_.begin());
}

void AdaptiveHuffman::swap_subtrees(int a, int b) {
  std::swap(nodes_[a].child, nodes_[b].child);
  link_children(a);
  link_children(b);
}

void AdaptiveHuffman::link_children(int node) {
  const int child = nodes_[node].child;
  if (child < 0) {
    leaf_of_[~child] = node;
  } else {
    nodes_[child].parent = node;
    nodes_[child - 1].parent = node;
  }
}

void AdaptiveHuffman::halve() {
  // The leaves keep their order with half their counts (rounded up); the
  // tree is built again from the end: the two last nodes placed are
  // joined into an inner node, placed before every leaf left whose count
  // it does not pass.
  std::vector<Node> leaves;
  for (const Node& node : nodes_) {
    if (node.child < 0) leaves.push_back({(node.frequency + 1) / 2, node.child, -1});
  }
  int next_leaf = static_cast<int>(leaves.size()) - 1;
  int place = static_cast<int>(nodes_.size()) - 1;
  int pair = place - 1;  // the nodes joined next: pair and pair + 1
  while (place >= 0 && next_leaf >= 0) {
    while (place >= pair && next_leaf >= 0) nodes_[place--] = leaves[next_leaf--];
    if (pair < 0) break;  // a lone leaf is the whole tree
    const std::uint32_t joined = nodes_[pair].frequency + nodes_[pair + 1].frequency;
    while (next_leaf >= 0 && leaves[next_leaf].frequency <= joined) {
      nodes_[place--] = leaves[next_leaf--];
    }
    nodes_[place--] = {joined, pair + 1, -1};
    pair -= 2;
  }
  while (place >= 0) {  // the inner nodes above the last leaf
    nodes_[place] = {nodes_[pair].frequency + nodes_[pair + 1].frequency, pair + 1, -1};
    --place;
    pair -= 2;
  }
  for (int node = 0; node < static_cast<int>(nodes_.size()); ++node) link_children(node);
  counted_ = nodes_[0].frequency;
}

}  // namespace lha
