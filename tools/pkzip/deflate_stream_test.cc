#include "tools/pkzip/deflate_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPiece = 64 * 1024;

std::string noise(std::size_t size) { return test_support::noise(size, 7); }
using test_support::text;

// Reads the whole stream in small bites; "(failed)" when a read fails.
std::string read_all(DeflateStream& stream) {
  std::string out;
  unsigned char buffer[5000];
  while (true) {
    const std::int64_t got = stream.read(buffer, sizeof(buffer));
    if (got < 0) return "(failed)";
    if (got == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
}

std::string inflate(const std::string& stream, std::size_t size) {
  std::string out(size, '\0');
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::size_t used_in = 0;
  const auto result = libdeflate_deflate_decompress_ex(decompressor, stream.data(), stream.size(), out.data(),
                                                       out.size(), &used_in, nullptr);
  libdeflate_free_decompressor(decompressor);
  return result == LIBDEFLATE_SUCCESS && used_in == stream.size() ? out : "(corrupt)";
}

// Whatever the data and the number of threads, the pieces' streams join into
// one stream of the whole file, whose size and CRC come out at its end.
TEST(DeflateStream, PiecesJoinIntoOneStreamOfTheWholeFile) {
  test_support::TempDir dir;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {{"EMPTY", ""},
                        {"ONE", "x"},
                        {"ONE_PIECE", text(kPiece)},
                        {"TEXT", text(10 * kPiece + 17)},
                        {"NOISE", noise(3 * kPiece + 5)},
                        {"MIXED", text(2 * kPiece) + noise(kPiece) + text(kPiece / 2)}};
  for (const Case& c : cases) {
    test_support::write_file(dir.path() / c.name, c.data);
    const int fd = ::open((dir.path() / c.name).c_str(), O_RDONLY);
    for (const unsigned threads : {1u, 4u}) {
      DeflateStream stream(fd, c.data.size(), 10, threads, kPiece);
      const std::string packed = read_all(stream);
      ASSERT_TRUE(stream.finished()) << c.name << threads;
      EXPECT_EQ(stream.size(), c.data.size()) << c.name;
      EXPECT_EQ(stream.crc(), libdeflate_crc32(0, c.data.data(), c.data.size())) << c.name;
      EXPECT_EQ(stream.packed_size(), packed.size()) << c.name;
      EXPECT_TRUE(inflate(packed, c.data.size()) == c.data) << c.name << threads;
      if (c.data.size() > 4 * kPiece) {
        EXPECT_EQ(stream.thread_count(), threads > 1 ? threads : 0u) << c.name;
      }
    }
    ::close(fd);
  }
}

// A file that grows or shrinks once its stream has begun fails it; no more
// than a window of pieces is read ahead, so the change is always seen.
TEST(DeflateStream, AFileThatChangesSizeWhileReadFailsTheStream) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "FILE";
  const std::string data = text(40 * kPiece);
  for (const bool grow : {false, true}) {
    test_support::write_file(path, data);
    const int fd = ::open(path.c_str(), O_RDWR);
    DeflateStream stream(fd, data.size(), 6, 2, kPiece);
    unsigned char first[100];
    ASSERT_GT(stream.read(first, sizeof(first)), 0);
    if (grow) {
      ASSERT_EQ(::pwrite(fd, "more", 4, static_cast<off_t>(data.size())), 4);
    } else {
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(data.size() / 2)), 0);
    }
    EXPECT_EQ(read_all(stream), "(failed)") << grow;
    EXPECT_TRUE(stream.changed()) << grow;
    EXPECT_FALSE(stream.finished()) << grow;
    ::close(fd);
  }
}

// A read error is the stream's error.
TEST(DeflateStream, AReadErrorFailsTheStream) {
  test_support::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  DeflateStream stream(fd, 10, 6, 1, kPiece);
  unsigned char buffer[10];
  EXPECT_EQ(stream.read(buffer, sizeof(buffer)), -1);
  EXPECT_EQ(stream.error_number(), EISDIR);
  EXPECT_FALSE(stream.changed());
  ::close(fd);
}

}  // namespace
}  // namespace pkzip
