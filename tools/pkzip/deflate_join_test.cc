/*
 * Joins deflate pieces made by libdeflate and inflates the result with libdeflate again, a decoder
 * other than the zlib one make_joinable checks with. Streams that make_joinable must refuse are
 * compared with a copy taken before the call. Combined CRCs are held against the CRC of the whole
 * text.
 */
#include "tools/pkzip/deflate_join.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>
#include <string>

namespace pkzip {
namespace {

std::vector<unsigned char> deflated(const std::string& text, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  // The bound is the worst case for this length, so the compressor cannot run out of room and
  // return 0.
  std::vector<unsigned char> out(libdeflate_deflate_compress_bound(compressor, text.size()));
  out.resize(libdeflate_deflate_compress(compressor, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// "" when `stream` is one whole deflate stream of `expected` and nothing more.
std::string inflate_problem(const std::vector<unsigned char>& stream, const std::string& expected) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // One spare byte lets a stream that is one byte too long come out as "other data"; a longer one
  // does not fit and counts as damaged.
  std::string out(expected.size() + 1, '\0');
  std::size_t used_in = 0;
  std::size_t used_out = 0;
  const auto result = libdeflate_deflate_decompress_ex(decompressor, stream.data(), stream.size(), out.data(),
                                                       out.size(), &used_in, &used_out);
  libdeflate_free_decompressor(decompressor);
  if (result != LIBDEFLATE_SUCCESS) return "damaged stream";
  // Decoding stops at the first final block, so a piece that kept its end mark in the middle shows
  // up here.
  if (used_in != stream.size()) return "stream ends early";
  out.resize(used_out);
  return out == expected ? "" : "other data";
}

std::string piece_text(std::mt19937& random, std::size_t length) {
  static const char* const words[] = {"archive ", "disque ", "the ", "fichier\r\n", "9", "level "};
  std::string text;
  while (text.size() < length) text += words[random() % 6];
  text.resize(length);
  // About one text in four gets a random byte at every third place, which makes it much harder to
  // compress.
  if (random() % 4 == 0) {
    for (std::size_t i = 0; i < length; i += 3) text[i] = static_cast<char>(random());
  }
  return text;
}

// Pieces of every kind and length, joined in one stream: stored pieces
// between and at the end, pieces whose last block ends at every bit of a byte.
TEST(DeflateJoin, PiecesMadeApartInflateAsOneStream) {
  // The fixed seed repeats the same pieces on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const int level : {1, 6, 10, 12}) {
    std::vector<unsigned char> stream;
    std::string expected;
    for (int piece = 0; piece < 60; ++piece) {
      const bool last = piece == 59;
      // Every seventh piece has 0 to 15 bytes, so empty ones can occur. The others may pass 65535
      // bytes, the most one stored block holds: 70000 would take blocks of 65535 and 4465.
      const std::string text = piece_text(random, piece % 7 == 0 ? random() % 16 : 1 + random() % 70000);
      // Pieces 5, 16, 27, 38 and 49 are stored. The last is stored at level 6 only, so both kinds
      // of ending are tried.
      if (piece % 11 == 5 || (last && level == 6)) {
        append_stored_blocks(stream, reinterpret_cast<const unsigned char*>(text.data()), text.size(), last);
      } else {
        std::vector<unsigned char> part = deflated(text, level);
        // The last piece keeps its final block, which ends the joined stream.
        if (!last) {
          ASSERT_TRUE(make_joinable(part, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        }
        stream.insert(stream.end(), part.begin(), part.end());
      }
      expected += text;
    }
    EXPECT_EQ(inflate_problem(stream, expected), "") << "level " << level;
  }
  std::vector<unsigned char> empty_end;
  append_stored_blocks(empty_end, nullptr, 0, true);
  EXPECT_EQ(inflate_problem(empty_end, ""), "");
}

TEST(DeflateJoin, AStreamThatDoesNotGiveBackTheDataIsLeftAsItIs) {
  const std::string text(5000, 'a');
  const std::vector<unsigned char> sound = deflated(text + "b", 10);
  struct Case {
    const char* what;
    std::vector<unsigned char> stream;
  };
  // The first stream inflates to 5001 bytes but is checked against 5000, so the lengths differ.
  std::vector<Case> cases = {
      {"other data", sound},
      {"truncated", std::vector<unsigned char>(sound.begin(), sound.end() - 1)},
      {"bytes after the end", sound},
  };
  cases[2].stream.push_back(0);
  for (Case& c : cases) {
    const std::vector<unsigned char> before = c.stream;
    // The reference keeps the temporary `text + "b"` alive until the end of the loop's body.
    const std::string& original = std::string(c.what) == "other data" ? text : text + "b";
    EXPECT_FALSE(make_joinable(c.stream, reinterpret_cast<const unsigned char*>(original.data()), original.size()))
        << c.what;
    EXPECT_EQ(c.stream, before) << c.what;
  }
}

TEST(DeflateJoin, CombinedCrcIsTheCrcOfBothPieces) {
  const std::string first = "premier morceau ";
  const std::string second = "et le second, plus long que le premier";
  const auto crc = [](const std::string& text) {
    return static_cast<std::uint32_t>(libdeflate_crc32(0, text.data(), text.size()));
  };
  EXPECT_EQ(combine_crc(crc(first), crc(second), second.size()), crc(first + second));
  // An empty second piece must leave the first CRC as it was.
  EXPECT_EQ(combine_crc(crc(first), crc(""), 0), crc(first));
}

}  // namespace
}  // namespace pkzip
