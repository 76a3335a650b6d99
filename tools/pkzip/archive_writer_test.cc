#include "tools/pkzip/archive_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/support/test_support.h"
#include "tools/pkzip/archive_check.h"
#include "tools/pkzip/tree_walk.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

// A new archive at `path`, written as the packer writes it.
WriteResult write_new(const fs::path& path, const std::vector<PackEntry>& entries, const WriteSettings& settings,
                      const LineSink& report) {
  const int output = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const WriteResult written = write_archive(output, -1, entries, settings, report);
  ::close(output);
  return written;
}

// Packs TREE (its files at the top) into OUT.ZIP beside it.
WriteResult pack_tree(const fs::path& dir, const WriteSettings& settings) {
  const int root = ::open((dir / "TREE").c_str(), O_RDONLY | O_DIRECTORY);
  const WalkResult walked = walk_tree(root, WalkOptions{});
  const WriteResult written = write_new(dir / "OUT.ZIP", walked.entries, settings, [](const std::string&) {});
  ::close(root);
  return written;
}

// Packs TREE into OUT.ZIP and reads it back.
std::string pack_and_check(const fs::path& dir, const WriteSettings& settings) {
  const WriteResult written = pack_tree(dir, settings);
  if (!written.ok) return written.error;
  return check_archive(dir / "OUT.ZIP", written.written, written.entry_count, settings.threads);
}

using test_support::noise;
using test_support::text;

// Files above the streaming size are deflated in pieces as libzip writes
// them (here 700 KB against pieces of 64 KiB), their sizes and CRC filled in
// afterwards; the archive holds both kinds side by side and reads back whole.
TEST(ArchiveWriter, StreamedAndPooledFilesReadBackWhole) {
  if (!test_support::have_command("unzip") || !test_support::have_command("bsdtar")) {
    GTEST_SKIP() << "unzip or bsdtar missing";
  }
  test_support::TempDir dir;
  const fs::path tree = dir.path() / "TREE";
  fs::create_directories(tree / "SUB");
  const std::string big = text(300 * 1024) + noise(150 * 1024, 4) + text(250 * 1024 + 11);
  test_support::write_file(tree / "SUB/BIG.TXT", big);
  test_support::write_file(tree / "SMALL.TXT", "small file, small file, small file");
  const int root = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  WalkOptions walk;
  walk.recurse = walk.keep_paths = true;
  const WalkResult walked = walk_tree(root, walk);
  ASSERT_EQ(walked.entries.size(), 3u);

  const fs::path archive = dir.path() / "OUT.ZIP";
  WriteSettings settings;
  settings.level = 10;
  settings.threads = 3;
  settings.stream_above = 1000;
  settings.stream_piece = 64 * 1024;
  std::vector<std::string> lines;
  const WriteResult written =
      write_new(archive, walked.entries, settings, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("  Adding: SMALL.TXT  Deflating (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "  Adding: SUB/  Storing (0%), done.");
  EXPECT_EQ(lines[2].rfind("  Adding: SUB/BIG.TXT  Deflating (6", 0), 0u) << lines[2];  // about two thirds saved
  ASSERT_EQ(written.written.size(), 3u);
  EXPECT_TRUE(written.written[2].sizes_known);
  EXPECT_EQ(written.written[2].size, big.size());
  EXPECT_EQ(written.written[2].crc, libdeflate_crc32(0, big.data(), big.size()));
  EXPECT_EQ(check_archive(archive, written.written, written.entry_count, 2), "");

  EXPECT_EQ(test_support::run_process("/usr/bin/unzip", {"-tq", "OUT.ZIP"}, dir.path()).exit_code, 0);
  const auto unzipped = test_support::run_process("/usr/bin/unzip", {"-p", "OUT.ZIP", "SUB/BIG.TXT"}, dir.path());
  EXPECT_TRUE(unzipped.out == big);
  const auto bsdtar = test_support::run_process("/usr/bin/bsdtar", {"-xOf", "OUT.ZIP", "SUB/BIG.TXT"}, dir.path());
  EXPECT_EQ(bsdtar.exit_code, 0) << bsdtar.err;
  EXPECT_TRUE(bsdtar.out == big);
  ::close(root);
}

// Files above `stream_above` bytes streamed in pieces of 64 KiB.
WriteSettings streaming(int level, unsigned threads, std::uint64_t stream_above) {
  WriteSettings settings;
  settings.level = level;
  settings.threads = threads;
  settings.stream_above = stream_above;
  settings.stream_piece = 64 * 1024;
  return settings;
}

// A file deflated in pieces is read back piece by piece on several threads:
// damage in any piece, or pieces that do not lie where they were written,
// fail the check.
TEST(ArchiveCheck, AFileReadBackInPiecesFindsDamageInAnyPiece) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "TREE");
  const std::string big = text(400 * 1024) + noise(200 * 1024, 6);
  test_support::write_file(dir.path() / "TREE/BIG.TXT", big);
  const WriteResult written = pack_tree(dir.path(), streaming(6, 4, 1000));
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(written.written.size(), 1u);
  ASSERT_EQ(written.written[0].pieces.size(), 10u);
  const fs::path archive = dir.path() / "OUT.ZIP";
  for (const unsigned threads : {1u, 3u, 16u}) {
    EXPECT_EQ(check_archive(archive, written.written, written.entry_count, threads), "") << threads;
  }
  std::vector<WrittenEntry> moved = written.written;
  ++moved[0].pieces[3].packed;
  --moved[0].pieces[4].packed;
  EXPECT_NE(check_archive(archive, moved, written.entry_count, 3), "");

  const std::string good = test_support::read_file(archive);
  const std::size_t data_start = good.find("BIG.TXT") + 7;
  for (const double where : {0.05, 0.5, 0.9}) {
    std::string bad = good;
    bad[data_start + static_cast<std::size_t>(where * (good.size() / 2))] ^= 0x20;
    test_support::write_file(archive, bad);
    EXPECT_NE(check_archive(archive, written.written, written.entry_count, 3, 0), "") << where;
  }
}

// Storing puts every file in as it is, a streamed one too, its sizes and
// CRC summed on the way.
TEST(ArchiveWriter, StoringPutsEveryFileInByteForByte) {
  if (!test_support::have_command("unzip")) GTEST_SKIP() << "unzip missing";
  test_support::TempDir dir;
  const fs::path tree = dir.path() / "TREE";
  fs::create_directories(tree);
  const std::string big = text(200 * 1024) + noise(100 * 1024, 5);
  const std::string small = text(20 * 1024);
  test_support::write_file(tree / "BIG.TXT", big);
  test_support::write_file(tree / "SMALL.TXT", small);
  const WriteResult written = pack_tree(dir.path(), streaming(0, 3, 100 * 1024));
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(written.written.size(), 2u);
  for (const WrittenEntry& entry : written.written) EXPECT_TRUE(entry.sizes_known) << entry.name;
  EXPECT_EQ(written.written[0].crc, libdeflate_crc32(0, big.data(), big.size()));
  EXPECT_EQ(check_archive(dir.path() / "OUT.ZIP", written.written, written.entry_count, 2), "");
  const std::string archive = test_support::read_file(dir.path() / "OUT.ZIP");
  EXPECT_NE(archive.find(big), std::string::npos);
  EXPECT_NE(archive.find(small), std::string::npos);
  const auto listed = test_support::run_process("/usr/bin/unzip", {"-Zs", "OUT.ZIP"}, dir.path());
  EXPECT_EQ(listed.out.find(" def"), std::string::npos) << listed.out;
  EXPECT_EQ(test_support::run_process("/usr/bin/unzip", {"-tq", "OUT.ZIP"}, dir.path()).exit_code, 0);
}

// Small archives are checked in memory, others from their file: both ways
// are tried below (a limit of 0 reads none whole).
constexpr std::uint64_t kCheckWays[] = {kReadWholeUpTo, 0};

// The check refuses an archive that lacks what was written or holds a damaged entry.
TEST(ArchiveCheck, FindsMissingAndDamagedEntries) {
  for (const std::uint64_t whole : kCheckWays) {
    test_support::TempDir dir;
    fs::create_directories(dir.path() / "TREE");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    test_support::write_file(dir.path() / "TREE/A.TXT", text);
    const fs::path archive = dir.path() / "OUT.ZIP";
    const WriteResult written = pack_tree(dir.path(), WriteSettings{});
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(check_archive(archive, written.written, written.entry_count, 1, whole), "") << whole;

    EXPECT_NE(check_archive(archive, written.written, written.entry_count + 1, 1, whole), "") << whole;
    std::vector<WrittenEntry> other = written.written;
    other[0].crc ^= 1;
    EXPECT_NE(check_archive(archive, other, written.entry_count, 1, whole), "") << whole;
    other[0].name = "B.TXT";
    EXPECT_NE(check_archive(archive, other, written.entry_count, 1, whole), "") << whole;

    std::string bytes = test_support::read_file(archive);
    bytes[60] = static_cast<char>(bytes[60] ^ 0x55);  // inside the deflate stream
    test_support::write_file(archive, bytes);
    EXPECT_NE(check_archive(archive, written.written, written.entry_count, 1, whole), "") << whole;
    bytes.resize(bytes.size() - 10);  // the directory's end cut off
    test_support::write_file(archive, bytes);
    EXPECT_NE(check_archive(archive, written.written, written.entry_count, 1, whole), "") << whole;
  }
}

// A stored entry (data that does not shrink) damaged in the middle fails too.
TEST(ArchiveCheck, FindsADamagedStoredEntry) {
  for (const std::uint64_t whole : kCheckWays) {
    test_support::TempDir dir;
    fs::create_directories(dir.path() / "TREE");
    const std::string data = noise(5000, 3);
    test_support::write_file(dir.path() / "TREE/N.BIN", data);
    const fs::path archive = dir.path() / "OUT.ZIP";
    const WriteResult written = pack_tree(dir.path(), WriteSettings{});
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(check_archive(archive, written.written, written.entry_count, 1, whole), "") << whole;

    std::string bytes = test_support::read_file(archive);
    const std::size_t at = bytes.find(data.substr(2000, 64));
    ASSERT_NE(at, std::string::npos);  // stored as it is
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    test_support::write_file(archive, bytes);
    EXPECT_NE(check_archive(archive, written.written, written.entry_count, 1, whole), "") << whole;
  }
}

// A file far above a thread's share (here 1.5 MB against pieces of 192 KiB)
// is deflated in pieces joined into one stream: other unzip programs read it.
TEST(ArchiveWriter, AFileDeflatedInPiecesReadsBackWithUnzipAndBsdtar) {
  if (!test_support::have_command("unzip") || !test_support::have_command("bsdtar")) {
    GTEST_SKIP() << "unzip or bsdtar missing";
  }
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "TREE");
  const std::string big = text(600 * 1024) + noise(300 * 1024, 5) + text(600 * 1024);
  test_support::write_file(dir.path() / "TREE/BIG.BIN", big);
  test_support::write_file(dir.path() / "TREE/SMALL.TXT", text(3000));
  WriteSettings settings;
  settings.level = 10;
  settings.threads = 4;
  ASSERT_EQ(pack_and_check(dir.path(), settings), "");

  EXPECT_EQ(test_support::run_process("/usr/bin/unzip", {"-tq", "OUT.ZIP"}, dir.path()).exit_code, 0);
  EXPECT_TRUE(test_support::run_process("/usr/bin/unzip", {"-p", "OUT.ZIP", "BIG.BIN"}, dir.path()).out == big);
  const auto bsdtar = test_support::run_process("/usr/bin/bsdtar", {"-xOf", "OUT.ZIP", "BIG.BIN"}, dir.path());
  EXPECT_EQ(bsdtar.exit_code, 0) << bsdtar.err;
  EXPECT_TRUE(bsdtar.out == big);
}

long address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7) * 1024;
  }
  return 0;
}

// Where the system gives no thread (here: no room for a thread's stack), the
// files, a streamed one too, are deflated and read back on the calling
// thread, and the archive is whole.
TEST(ArchiveWriter, WithNoThreadToBeHadTheCallingThreadDoesTheWork) {
  pthread_attr_t attr;
  std::size_t stack = 0;
  ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  if (stack < (std::size_t{4} << 20)) GTEST_SKIP() << "thread stacks too small to be refused";
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "TREE");
  for (int i = 0; i < 6; ++i) test_support::write_file(dir.path() / "TREE" / ("F" + std::to_string(i)), text(200 * 1024));
  test_support::write_file(dir.path() / "TREE/NOISE", noise(500 * 1024, 9));
  test_support::write_file(dir.path() / "TREE/STREAMED", text(700 * 1024));
  WriteSettings settings;
  settings.threads = 4;
  settings.stream_above = 600 * 1024;
  settings.stream_piece = 64 * 1024;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{static_cast<rlim_t>(address_space_in_use() + stack / 2), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    // Stacks of threads ended earlier are kept for reuse: threads that wait
    // hold them, until no more start.
    std::atomic<bool> done{false};
    std::vector<std::thread> holders;
    try {
      while (holders.size() < 1000) holders.emplace_back([&] { while (!done) ::usleep(1000); });
    } catch (const std::system_error&) {
    }
    if (holders.size() == 1000) ::_exit(3);  // the limit did not keep threads from starting
    const bool whole = pack_and_check(dir.path(), settings).empty();
    done = true;
    for (std::thread& holder : holders) holder.join();
    ::_exit(whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 3) << "a thread started under the limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test_support::run_process("/usr/bin/unzip", {"-tq", "OUT.ZIP"}, dir.path()).exit_code, 0);
}

}  // namespace
}  // namespace pkzip
