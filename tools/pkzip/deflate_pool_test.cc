#include "tools/pkzip/deflate_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tools/pkzip/deflate_join.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

// Some 2.5 MiB in 40 files: enough for threads to start at level 6.
std::string contents(int i) {
  std::string text;
  for (int line = 0; line < i * 400; ++line) text += "line " + std::to_string(line % (i + 3)) + "\n";
  return text;
}

std::string inflate(const PackedFile& packed) {
  if (!packed.deflated) return std::string(packed.bytes.begin(), packed.bytes.end());
  std::string out(packed.size, '\0');
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // With a null last argument libdeflate succeeds only when the output fills the buffer exactly,
  // so a stream that yields fewer or more bytes than packed.size ends up as "(corrupt)" too.
  const auto result = libdeflate_deflate_decompress(decompressor, packed.bytes.data(), packed.bytes.size(),
                                                    out.data(), out.size(), nullptr);
  libdeflate_free_decompressor(decompressor);
  return result == LIBDEFLATE_SUCCESS ? out : "(corrupt)";
}

// A budget smaller than any file: jobs must still run, one at a time, in order.
TEST(DeflatePool, EveryJobComesBackWholeInOrderWhateverTheBudget) {
  test_support::TempDir dir;
  std::vector<FileJob> jobs;
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  fs::create_directories(dir.path() / "SUB");
  for (int i = 0; i < 40; ++i) {
    // Odd indexes go into the subfolder: 1 gives "SUB/F1", 2 gives "F2".
    const std::string name = (i % 2 ? "SUB/F" : "F") + std::to_string(i);
    test_support::write_file(dir.path() / name, contents(i));
    jobs.push_back({root, name, contents(i).size()});
  }
  // The second budget, 1 GiB, is far above the 40 files together (about 300 KB), so it holds no
  // job back.
  for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{1} << 30}) {
    DeflatePool pool(jobs, 6, 4, budget);
    for (int i = 0; i < 40; ++i) {
      const PackedFile& packed = pool.wait(i);
      ASSERT_EQ(packed.error_number, 0) << i;
      EXPECT_EQ(packed.size, contents(i).size());
      EXPECT_EQ(packed.crc, libdeflate_crc32(0, contents(i).data(), contents(i).size()));
      EXPECT_EQ(packed.deflated, i > 0) << i;  // the empty file is stored
      EXPECT_EQ(inflate(packed), contents(i)) << i;
      pool.release(i);
    }
  }
  ::close(root);
}

// Files well above a thread's share are cut into pieces and come back as
// one stream: text, incompressible data (stored whole when no piece
// shrinks), and a mix of both; a small file beside them stays whole.
TEST(DeflatePool, BigFilesCutIntoPiecesComeBackAsOneStream) {
  test_support::TempDir dir;
  const std::string noise = test_support::noise(400 * 1024, 1);
  const std::string text = test_support::text(500 * 1024);
  struct Case {
    const char* name;
    std::string data;
    bool cut;
    bool deflated;
  };
  // MIXED must be deflated although its noise does not shrink: the text pieces are enough. It also
  // ends in noise, so the stream has to close properly after data that does not compress.
  const Case cases[] = {{"TEXT", text, true, true},
                        {"NOISE", noise, true, false},
                        {"MIXED", noise + text + noise.substr(0, 1000), true, true},
                        {"SMALL", text.substr(0, 1000), false, true}};
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<FileJob> jobs;
  for (const Case& c : cases) {
    test_support::write_file(dir.path() / c.name, c.data);
    jobs.push_back({root, c.name, c.data.size()});
  }
  DeflatePool pool(jobs, 10, 4, std::uint64_t{1} << 30);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Case& c = cases[i];
    // Asked before the wait: the cut must be known without the job's result.
    EXPECT_EQ(pool.piece_count(i) > 1, c.cut) << c.name;
    const PackedFile& packed = pool.wait(i);
    ASSERT_EQ(packed.error_number, 0) << c.name;
    EXPECT_EQ(packed.size, c.data.size()) << c.name;
    EXPECT_EQ(packed.crc, libdeflate_crc32(0, c.data.data(), c.data.size())) << c.name;
    EXPECT_EQ(packed.deflated, c.deflated) << c.name;
    EXPECT_TRUE(inflate(packed) == c.data) << c.name;
    pool.release(i);
  }
  ::close(root);
}

// A file above twice the largest piece is handed out piece after piece, so
// no big file is ever held whole: the pieces make one deflate stream (stored
// blocks where the data does not shrink), or the data itself when storing,
// whatever the budget and the threads.
TEST(DeflatePool, BigFilesAreHandedOutPieceAfterPiece) {
  test_support::TempDir dir;
  const std::uint64_t big = 2 * DeflatePool::kLargestPiece + 300 * 1024;
  const std::string text = test_support::text(big);
  const std::string noise = test_support::noise(big, 2);
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  test_support::write_file(dir.path() / "TEXT", text);
  test_support::write_file(dir.path() / "NOISE", noise);
  test_support::write_file(dir.path() / "SMALL", text.substr(0, 5000));
  const std::vector<FileJob> jobs = {{root, "TEXT", big}, {root, "NOISE", big}, {root, "SMALL", 5000}};
  const std::string data[] = {text, noise, text.substr(0, 5000)};
  struct Setting {
    int level;
    unsigned threads;
    std::uint64_t budget;
  };
  for (const Setting setting : {Setting{6, 4, std::uint64_t{24} << 20}, Setting{10, 15, 1}, Setting{0, 2, 1 << 20}}) {
    DeflatePool pool(jobs, setting.level, setting.threads, setting.budget);
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_TRUE(pool.in_pieces(i)) << i;
      PackedFile whole;
      for (std::size_t k = 0; k < pool.piece_count(i); ++k) {
        const PackedFile& part = pool.wait_piece(i, k);
        ASSERT_EQ(part.error_number, 0) << i << " " << k;
        EXPECT_EQ(part.deflated, setting.level > 0) << i << " " << k;
        whole.crc = k == 0 ? part.crc : combine_crc(whole.crc, part.crc, part.size);
        whole.size += part.size;
        whole.bytes.insert(whole.bytes.end(), part.bytes.begin(), part.bytes.end());
        pool.release_piece(i, k);
      }
      whole.deflated = setting.level > 0;
      EXPECT_EQ(whole.size, data[i].size()) << i;
      EXPECT_EQ(whole.crc, libdeflate_crc32(0, data[i].data(), data[i].size())) << i;
      EXPECT_TRUE(inflate(whole) == data[i]) << i << " at level " << setting.level;
    }
    EXPECT_FALSE(pool.in_pieces(2));
    EXPECT_TRUE(inflate(pool.wait(2)) == data[2]);
    pool.release(2);
  }
  ::close(root);
}

// One file holding most of a small set would keep the other cores waiting
// at level 10: it goes at level 9, the rest at 10, whatever the cores. A
// file above 1 MiB is cut instead, and stays at 10. Each comes back whole.
TEST(DeflatePool, AFileTooBigToShareOutGoesAtLevelNine) {
  test_support::TempDir dir;
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  struct Set {
    std::vector<std::size_t> sizes;
    std::vector<int> levels;
  };
  // In the first set one file holds 60 of 80 KiB, three quarters, and drops to level 9. The single
  // 1200 KiB file is over 1 MiB, so it is cut and keeps 10. In the last set each file is a sixth
  // of the whole, and none drops.
  const Set sets[] = {{{60 << 10, 4 << 10, 4 << 10, 4 << 10, 4 << 10, 4 << 10}, {9, 10, 10, 10, 10, 10}},
                      {{1200 << 10}, {10}},
                      {{30 << 10, 30 << 10, 30 << 10, 30 << 10, 30 << 10, 30 << 10}, {10, 10, 10, 10, 10, 10}}};
  for (const Set& set : sets) {
    std::vector<FileJob> jobs;
    std::vector<std::string> data;
    for (std::size_t i = 0; i < set.sizes.size(); ++i) {
      data.push_back(test_support::text(set.sizes[i]));
      const std::string name = "F" + std::to_string(i);
      // Each set uses the names F0, F1 and so on again; the pools of the set before are already
      // destroyed, as they live inside the loop over threads.
      test_support::write_file(dir.path() / name, data.back());
      jobs.push_back({root, name, data.back().size()});
    }
    for (const unsigned threads : {15u, 1u}) {
      DeflatePool pool(jobs, 10, threads, std::uint64_t{1} << 30);
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(pool.level_of(i), set.levels[i]) << set.sizes[0] << ", file " << i << ", " << threads;
        EXPECT_TRUE(inflate(pool.wait(i)) == data[i]) << i;
        pool.release(i);
      }
    }
  }
  ::close(root);
}

// A thread starts only for work that pays for it: a small set is packed by
// the writer alone, a bigger one on as many threads as it has work for, the
// writer deflating beside them, and one with work for every core on every
// core. Either way each file comes back whole.
TEST(DeflatePool, ThreadsStartOnlyForWorkThatPaysForThem) {
  test_support::TempDir dir;
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  struct Case {
    std::size_t files;
    std::size_t size;
    int level;
    unsigned cores;
    std::size_t threads;
  };
  const Case cases[] = {{4, 8 << 10, 10, 15, 0},    {1, 40 << 10, 10, 15, 0}, {6, 40 << 10, 10, 15, 5},
                        {6, 40 << 10, 10, 3, 3},    {32, 128 << 10, 10, 15, 15}, {4, 32 << 10, 6, 15, 0},
                        {4, 192 << 10, 6, 15, 5},   {8, 128 << 10, 10, 1, 0}};
  for (const Case& c : cases) {
    std::vector<FileJob> jobs;
    std::vector<std::string> data;
    for (std::size_t i = 0; i < c.files; ++i) {
      data.push_back(test_support::text(c.size + i));
      const std::string name = "F" + std::to_string(i);
      test_support::write_file(dir.path() / name, data.back());
      jobs.push_back({root, name, data.back().size()});
    }
    // The budget is looked up only where threads may start.
    int asked = 0;
    const MemoryBudget budget([&] {
      ++asked;
      return std::uint64_t{1} << 30;
    });
    DeflatePool pool(jobs, c.level, c.cores, budget);
    const std::string shown = std::to_string(c.files) + " x " + std::to_string(c.size) + " at " +
                              std::to_string(c.level) + " on " + std::to_string(c.cores);
    EXPECT_EQ(pool.threads_started(), c.threads) << shown;
    EXPECT_EQ(asked, c.threads > 0 ? 1 : 0) << shown;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      ASSERT_TRUE(inflate(pool.wait(i)) == data[i]) << i;
      pool.release(i);
    }
  }
  ::close(root);
}

TEST(DeflatePool, UnreadableJobsReportTheirErrorAndNeverFollowLinks) {
  test_support::TempDir dir;
  test_support::TempDir outside;
  // This file can be read, so a link that was followed would show up as error 0.
  test_support::write_file(outside.path() / "SECRET", "secret");
  fs::create_symlink(outside.path() / "SECRET", dir.path() / "LINK");
  fs::create_directory_symlink(outside.path(), dir.path() / "DIRLINK");
  fs::create_directories(dir.path() / "FOLDER");
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  struct Case {
    const char* name;
    int error_number;
  };
  // A link as the last part of the path gives ELOOP, one in the middle ENOTDIR; a folder can be
  // opened but is no regular file, hence EINVAL.
  const Case cases[] = {{"MISSING", ENOENT}, {"LINK", ELOOP}, {"DIRLINK/SECRET", ENOTDIR}, {"FOLDER", EINVAL}};
  std::vector<FileJob> jobs;
  for (const Case& c : cases) jobs.push_back({root, c.name, 0});
  DeflatePool pool(jobs, 6, 2, 1 << 20);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // One failed job must not keep the next from reporting its own error, and it is released like
    // any other.
    EXPECT_EQ(pool.wait(i).error_number, cases[i].error_number) << cases[i].name;
    pool.release(i);
  }
  ::close(root);
}

}  // namespace
}  // namespace pkzip
