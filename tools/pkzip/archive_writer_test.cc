#include "tools/pkzip/archive_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// Files above the streaming size go through libzip's own deflate; the
// archive holds both kinds side by side and reads back whole.
TEST(ArchiveWriter, StreamedAndPooledFilesReadBackWhole) {
  test_support::TempDir dir;
  const fs::path tree = dir.path() / "TREE";
  fs::create_directories(tree / "SUB");
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "streamed line " + std::to_string(i) + "\n";
  test_support::write_file(tree / "SUB/BIG.TXT", big);
  test_support::write_file(tree / "SMALL.TXT", "small file, small file, small file");
  const int root = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  WalkOptions walk;
  walk.recurse = walk.keep_paths = true;
  const WalkResult walked = walk_tree(root, walk);
  ASSERT_EQ(walked.entries.size(), 3u);

  const fs::path archive = dir.path() / "OUT.ZIP";
  WriteSettings settings;
  settings.threads = 2;
  settings.stream_above = 1000;
  std::vector<std::string> lines;
  const WriteResult written =
      write_new(archive, walked.entries, settings, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("  Adding: SMALL.TXT  Deflating (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "  Adding: SUB/  Storing (0%), done.");
  EXPECT_EQ(lines[2], "  Adding: SUB/BIG.TXT  Deflating, done.");
  EXPECT_EQ(check_archive(archive, written.written, written.entry_count, 2), "");
  const auto unzipped = test_support::run_process("/usr/bin/unzip", {"-p", "OUT.ZIP", "SUB/BIG.TXT"}, dir.path());
  EXPECT_EQ(unzipped.out, big);
  ::close(root);
}

// The check refuses an archive that lacks what was written or holds a damaged entry.
TEST(ArchiveCheck, FindsMissingAndDamagedEntries) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "TREE");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  test_support::write_file(dir.path() / "TREE/A.TXT", text);
  const int root = ::open((dir.path() / "TREE").c_str(), O_RDONLY | O_DIRECTORY);
  const WalkResult walked = walk_tree(root, WalkOptions{});
  const fs::path archive = dir.path() / "OUT.ZIP";
  const WriteResult written = write_new(archive, walked.entries, WriteSettings{}, [](const std::string&) {});
  ASSERT_TRUE(written.ok) << written.error;
  ::close(root);

  EXPECT_NE(check_archive(archive, written.written, written.entry_count + 1, 1), "");
  std::vector<WrittenEntry> other = written.written;
  other[0].crc ^= 1;
  EXPECT_NE(check_archive(archive, other, written.entry_count, 1), "");
  other[0].name = "B.TXT";
  EXPECT_NE(check_archive(archive, other, written.entry_count, 1), "");

  std::string bytes = test_support::read_file(archive);
  bytes[60] = static_cast<char>(bytes[60] ^ 0x55);  // inside the deflate stream
  test_support::write_file(archive, bytes);
  EXPECT_NE(check_archive(archive, written.written, written.entry_count, 1), "");
}

// A stored entry (data that does not shrink) damaged in the middle fails too.
TEST(ArchiveCheck, FindsADamagedStoredEntry) {
  test_support::TempDir dir;
  fs::create_directories(dir.path() / "TREE");
  std::string noise(5000, '\0');
  std::uint32_t state = 3;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245 + 12345) >> 23);
  test_support::write_file(dir.path() / "TREE/N.BIN", noise);
  const int root = ::open((dir.path() / "TREE").c_str(), O_RDONLY | O_DIRECTORY);
  const WalkResult walked = walk_tree(root, WalkOptions{});
  const fs::path archive = dir.path() / "OUT.ZIP";
  const WriteResult written = write_new(archive, walked.entries, WriteSettings{}, [](const std::string&) {});
  ASSERT_TRUE(written.ok) << written.error;
  ::close(root);
  EXPECT_EQ(check_archive(archive, written.written, written.entry_count, 1), "");

  std::string bytes = test_support::read_file(archive);
  const std::size_t at = bytes.find(noise.substr(2000, 64));
  ASSERT_NE(at, std::string::npos);  // stored as it is
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  test_support::write_file(archive, bytes);
  EXPECT_NE(check_archive(archive, written.written, written.entry_count, 1), "");
}

}  // namespace
}  // namespace pkzip
