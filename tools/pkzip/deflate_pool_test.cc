/*
 * Packs small sets of files from temporary directories through a pool of threads and checks that
 * their data comes back whole. A test writes its files, opens the directory once, builds jobs from
 * names relative to that descriptor, then goes through the indexes in order: wait, compare,
 * release. The result of a wait is held by reference, so the comparisons come before that index is
 * released. Expected sizes and CRCs are worked out from data kept in memory, and the packed bytes
 * are inflated again instead of being compared with a fixed stream.
 */
#include "tools/pkzip/deflate_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

std::string contents(int i) {
  std::string text;
  for (int line = 0; line < i * 50; ++line) text += "line " + std::to_string(line % (i + 3)) + "\n";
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
