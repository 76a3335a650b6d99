/*
 * Tests the LHA archive reader by building small .LZH files in memory with build_lzh, writing them
 * to a temporary folder and comparing what the reader returns with what was put in. Tests list an
 * archive through read_all, which steps next until it stops returning entries, or fetch one
 * entry's data through decoded, which opens the file again and walks up to that entry. Damaged
 * archives are made by changing bytes, cutting the end off or stating false sizes and checksums.
 * The last test reads a real archive from the corpus instead.
 */
#include "tools/lha/archive.h"

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"
#include "tests/support/lzh_builder.h"

namespace lha {
namespace {

using lha_test::BuiltEntry;
using lha_test::build_lzh;
using test_support::TempDir;
using test_support::write_file;

// The outcome of one walk through an archive: the entries in order, the status that ended the
// walk, and the reader's text about the problem. A damaged archive still keeps the entries read
// before the damage.
struct Read {
  std::vector<Entry> entries;
  NextStatus last = NextStatus::end;
  std::string problem;
};

Read read_all(const std::filesystem::path& path) {
  int error_number = 0;
  std::optional<Archive> archive = Archive::open(path, error_number);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. When the open fails,
  // the test is already marked failed and the caller gets an empty Read whose last is still end.
  EXPECT_TRUE(archive) << error_number;
  Read read;
  if (!archive) return read;
  Entry entry;
  // Every entry takes bytes: more entries than bytes is a loop.
  while ((read.last = archive->next(entry, read.problem)) == NextStatus::entry &&
         read.entries.size() <= archive->size()) {
    // Copied, because next fills the same Entry again. If the size limit ends the loop, last is
    // still NextStatus::entry, which matches neither end nor damaged, so the caller's check fails
    // instead of the test hanging.
    read.entries.push_back(entry);
  }
  return read;
}

// Gives the bytes of entry number index, counted from 0, and sets status to the result of
// decoding. The path must open and the entry must exist. Each call starts with a fresh Archive, so
// the calls don't depend on each other's read position.
std::string decoded(const std::filesystem::path& path, std::size_t index, DecodeStatus& status) {
  int error_number = 0;
  std::optional<Archive> archive = Archive::open(path, error_number);
  Entry entry;
  std::string problem;
  // One call more than index: index 0 takes one next, index 2 takes three, and entry is left
  // holding the last one returned.
  for (std::size_t i = 0; i <= index; ++i) archive->next(entry, problem);
  std::string data;
  status = archive->decode(entry, [&](const std::uint8_t* bytes, std::size_t length) {
    // Appends, since the data may arrive in several pieces.
    data.append(reinterpret_cast<const char*>(bytes), length);
    return true;
  });
  return data;
}

TEST(LhaArchive, KeepsNamesInTheirStoredCase) {
  TempDir dir;
  const auto path = dir.path() / "CASE.LZH";
  write_file(path, build_lzh({{.name = "SUB\\README.TXT", .data = "a", .level = 0},
                              {.name = "DOCS\\NOTES.TXT", .data = "b", .level = 2},
                              {.name = "Mixed\\Case.Txt", .data = "c", .level = 2},
                              {.name = "FOLDER", .folder = true, .level = 2}}));
  const Read read = read_all(path);
  ASSERT_EQ(read.last, NextStatus::end) << read.problem;
  // ASSERT stops the test here when the count is wrong, so that the indexing below stays in range.
  ASSERT_EQ(read.entries.size(), 4u);
  EXPECT_EQ(read.entries[0].name, "SUB/README.TXT");
  EXPECT_EQ(read.entries[1].name, "DOCS/NOTES.TXT");
  EXPECT_EQ(read.entries[2].name, "Mixed/Case.Txt");
  // A folder is told apart by its kind; its name carries no trailing separator.
  EXPECT_EQ(read.entries[3].name, "FOLDER");
  EXPECT_EQ(read.entries[3].kind, EntryKind::folder);
  EXPECT_EQ(read.entries[1].modified, 803219400);
}

// Byte FF is a character of a file name (a DOS name typed with Alt+255);
// only the folder field of level 1 and 2 headers separates folders by it.
TEST(LhaArchive, ByteFFSeparatesFoldersOnlyInTheFolderField) {
  TempDir dir;
  const auto path = dir.path() / "FF.LZH";
  // The data of each entry is its own index, which the last loop compares with std::to_string(i),
  // so keep the order when adding entries. A \x escape takes in as many hex digits as follow it;
  // here the dot ends it, but a name with a letter such as A after FF would need its literal
  // split.
  write_file(path, build_lzh({{.name = "SECRET\xFF.TXT", .data = "0", .level = 0},
                              {.name = "SECRET\xFF.TXT", .data = "1", .level = 1},
                              {.name = "SECRET\xFF.TXT", .data = "2", .level = 2},
                              {.name = "DIR\\SUB\\A\xFF.TXT", .data = "3", .level = 1},
                              {.name = "DIR\\SUB\\A\xFF.TXT", .data = "4", .level = 2},
                              {.name = "OLD\\B\xFF\xFF.TXT", .data = "5", .level = 0}}));
  const Read read = read_all(path);
  ASSERT_EQ(read.last, NextStatus::end) << read.problem;
  ASSERT_EQ(read.entries.size(), 6u);
  // The first three entries have levels 0, 1 and 2 in that order, so the index is also the header
  // level.
  for (int level = 0; level < 3; ++level) EXPECT_EQ(read.entries[level].name, "SECRET\xFF.TXT") << level;
  // The builder stores the folders DIR and SUB as "DIR\xFFSUB\xFF".
  EXPECT_EQ(read.entries[3].name, "DIR/SUB/A\xFF.TXT");
  EXPECT_EQ(read.entries[4].name, "DIR/SUB/A\xFF.TXT");
  EXPECT_EQ(read.entries[5].name, "OLD/B\xFF\xFF.TXT");
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    DecodeStatus status{};
    EXPECT_EQ(decoded(path, i, status), std::to_string(i));
  }
}

TEST(LhaArchive, TellsTheEndFromDamage) {
  const std::string one = build_lzh({{.name = "A.TXT", .data = "hello"}});
  // The end mark is the single last byte.
  const std::string without_end_mark = one.substr(0, one.size() - 1);
  struct Case {
    const char* what;
    std::string bytes;
    NextStatus last;
    std::size_t entries;
  };
  std::string bad_checksum = one;
  bad_checksum[30] ^= 0x01;  // a byte of the name, covered by the header CRC
  const std::string two = build_lzh({{.name = "A.TXT", .data = "first"},
                                     {.name = "B.TXT", .data = "second"}});
  // The method name takes bytes 2 to 6 of a header, so index 3 is its letter l.
  std::string bad_first_method = two;
  bad_first_method[3] = 'L';  // "-Lh0-": the library would look on for the second header
  const std::string three = build_lzh({{.name = "A.TXT", .data = "first"},
                                       {.name = "B.TXT", .data = "second"},
                                       {.name = "C.TXT", .data = "third"}});
  // Searching from offset 10 passes over the first header's method name at offset 2. The match
  // lies 2 bytes into the second header, hence the subtraction.
  const std::size_t second = three.find("-lh0-", 10) - 2;
  std::string bad_second_method = three;
  bad_second_method[second + 2] = 'x';
  // 256 bytes of header: the low byte of its size is 0, like an end mark.
  const std::string long_name = std::string(218, 'L') + ".TXT";
  // The case depends on the name's 222 characters: the header has to come to 256, or 0x100, for
  // its low byte to be 0. Unlike the zeroed size below, this must read as an ordinary entry.
  const std::string zero_low_byte =
      build_lzh({{.name = long_name, .data = "x"}, {.name = "B.TXT", .data = "y"}});
  std::string zeroed_second_size = three;
  zeroed_second_size[second] = '\0';
  // Junk that looks like a level 0 header every 21 bytes (dashes, level
  // byte) but fails its checksum: each is judged without a search.
  std::string false_header(21, 'Q');
  // Byte 20, the last of the 21, is the level byte, so each copy is just long enough to be taken
  // for a header.
  false_header[0] = 40;
  false_header[2] = false_header[6] = '-';
  false_header[20] = 0;
  std::string false_headers;
  // 50000 copies of 21 bytes make 1050000 bytes, so a real header placed after them lies more than
  // a megabyte into the file.
  for (int i = 0; i < 50000; ++i) false_headers += false_header;
  const std::size_t first_end = two.find("-lh0-", 10) - 2;
  // Keeps the first entry whole plus the given number of bytes of the second header: 0 cuts
  // exactly between the entries, 5 leaves a stub of a header.
  auto cut_two = [&](std::size_t past) { return two.substr(0, first_end + past); };
  const std::string lz_only = build_lzh({{.name = "A.TXT", .data = "first", .level = 0, .method = "-lz4-"},
                                         {.name = "B.TXT", .data = "second", .level = 0, .method = "-lz4-"}});
  const std::string lz_and_lh = build_lzh({{.name = "A.TXT", .data = "first", .level = 0, .method = "-lz4-"},
                                           {.name = "B.TXT", .data = "second", .level = 0}});
  // Each row gives the expected final status and how many entries come before it. After an end
  // mark, text or false headers still count as a proper end, but a real header further on means
  // damage, even behind 1300000 bytes of junk. Junk before the first header is skipped for a
  // self-extractor, whereas a damaged first method name gives no entries rather than just the
  // second one.
  const Case cases[] = {
      {"end mark", one, NextStatus::end, 1},
      {"transfer padding", one + std::string(100, '\x1a'), NextStatus::end, 1},
      {"junk without a header after the end mark", one + "some trailing text", NextStatus::end, 1},
      // A copy cut at an entry's end, or a few bytes into the next header.
      {"no end mark", without_end_mark, NextStatus::damaged, 1},
      {"cut after the first of two entries", cut_two(0), NextStatus::damaged, 1},
      {"cut one byte past it", cut_two(1), NextStatus::damaged, 1},
      {"cut five bytes past it", cut_two(5), NextStatus::damaged, 1},
      {"junk without a header and no end mark", without_end_mark + "some trailing text",
       NextStatus::damaged, 1},
      // LArc and PMarc end their archives with the last entry.
      {"LArc entries without an end mark", lz_only.substr(0, lz_only.size() - 1), NextStatus::end, 2},
      {"LArc and LHA entries without an end mark", lz_and_lh.substr(0, lz_and_lh.size() - 1),
       NextStatus::damaged, 2},
      {"a broken second header", without_end_mark + one.substr(0, 20), NextStatus::damaged, 1},
      {"bad header CRC", bad_checksum, NextStatus::damaged, 0},
      {"not an archive", "Just some text, not an archive at all.", NextStatus::damaged, 0},
      {"a damaged first method name", bad_first_method, NextStatus::damaged, 0},
      {"a damaged later method name", bad_second_method, NextStatus::damaged, 1},
      {"a header size of zero before more entries", zeroed_second_size, NextStatus::damaged, 1},
      {"a header size ending in a zero byte", zero_low_byte, NextStatus::end, 2},
      {"a self-extractor in front", "MZ" + std::string(3000, '\x90') + two, NextStatus::end, 2},
      {"false headers after the end", one + false_headers, NextStatus::end, 1},
      {"a header after false headers", one + false_headers + two, NextStatus::damaged, 1},
      {"a header after 70000 bytes of junk", one + std::string(70000, 'U') + two,
       NextStatus::damaged, 1},
      {"a header in the last bytes after junk", one + std::string(65536 * 3 - 10, 'U') + two,
       NextStatus::damaged, 1},
      {"a header after more than a megabyte of junk", one + std::string(1300000, 'U') + two,
       NextStatus::damaged, 1},
  };
  // Each case gets its own folder and uses EXPECT, so one failing row doesn't hide the others;
  // c.what names the row.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.path() / "X.LZH", c.bytes);
    const Read read = read_all(dir.path() / "X.LZH");
    EXPECT_EQ(read.last, c.last) << c.what;
    EXPECT_EQ(read.entries.size(), c.entries) << c.what;
    if (c.last == NextStatus::damaged) {
      EXPECT_FALSE(read.problem.empty()) << c.what;
    }
  }
}

TEST(LhaArchive, DecodesAndChecksTheData) {
  TempDir dir;
  const auto path = dir.path() / "X.LZH";
  write_file(path, build_lzh({{.name = "GOOD.TXT", .data = "good data"},
                              {.name = "LONGER.TXT", .data = "short", .stated_original_size = 5000},
                              {.name = "EMPTY.TXT", .data = ""}}));
  DecodeStatus status{};
  EXPECT_EQ(decoded(path, 0, status), "good data");
  EXPECT_EQ(status, DecodeStatus::ok);
  decoded(path, 1, status);
  // All 5 stored bytes are present, so the false size of 5000 shows up as a checksum error and not
  // as truncation.
  EXPECT_EQ(status, DecodeStatus::crc_error);
  EXPECT_EQ(decoded(path, 2, status), "");
  EXPECT_EQ(status, DecodeStatus::ok);
}

// The start of an archive is held in memory, the rest read as needed:
// headers and data before, across and after that point read alike.
TEST(LhaArchive, ReadsEntriesOnBothSidesOfItsFirstMegabyte) {
  // The term i * 7 repeats every 256 bytes, and i / 251 shifts it: with seed 'a' (97), byte 0 is
  // 97 and byte 4096 is 97 + 16 = 113. Data taken from the wrong block therefore doesn't match.
  auto bytes = [](std::size_t length, char seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(seed + i * 7 + i / 251);
    return data;
  };
  // The sizes place the entries around 1048576 bytes: the first ends a little past 1000000, the
  // second runs on past 1100000 and so spans that point, and the last two lie wholly beyond it.
  // Keep this when changing them.
  const std::vector<BuiltEntry> built = {
      {.name = "BEFORE.BIN", .data = bytes(1000000, 'a')},
      {.name = "ACROSS.BIN", .data = bytes(100000, 'b')},
      {.name = "BAD.BIN", .data = bytes(20000, 'c'), .stated_crc = 1},
      {.name = "AFTER.TXT", .data = "after"},
  };
  TempDir dir;
  const auto path = dir.path() / "BIG.LZH";
  write_file(path, build_lzh(built));
  const Read read = read_all(path);
  ASSERT_EQ(read.last, NextStatus::end) << read.problem;
  ASSERT_EQ(read.entries.size(), built.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(read.entries[i].name, built[i].name);
    DecodeStatus status{};
    const std::string data = decoded(path, i, status);
    EXPECT_EQ(status, built[i].stated_crc ? DecodeStatus::crc_error : DecodeStatus::ok) << built[i].name;
    // A wrong checksum changes the status only; the bytes must still arrive complete. Comparing
    // inside EXPECT_TRUE keeps a failure from printing up to a million bytes.
    EXPECT_TRUE(data == built[i].data) << built[i].name;
  }
}

// Stated sizes past the end, up to ones that wrap around to the entry's
// own header or to a byte before its data.
TEST(LhaArchive, DataPastTheEndIsTruncation) {
  // Built only to measure the header: stating a large size here as well gives it the same length
  // as in the archives below.
  const std::string probe = build_lzh({{.name = "A.TXT", .data = "abc",
                                        .stated_large_compressed_size = 0}});
  const std::uint64_t header_length = probe.size() - 3 - 1;  // less the data and the end mark
  // The first size simply runs past the end. With H as the header length, data starts at H, so a
  // size of 2^64 - H puts the entry's end at 0, its own header, and UINT64_MAX puts it at H - 1.
  // An end computed without an overflow check would look valid, and the walk could return the same
  // entry again and again.
  const std::string archives[] = {
      build_lzh({{.name = "A.TXT", .data = "abc", .stated_compressed_size = 1u << 30}}),
      build_lzh({{.name = "A.TXT", .data = "abc", .stated_large_compressed_size = 0 - header_length}}),
      build_lzh({{.name = "A.TXT", .data = "abc", .stated_large_compressed_size = UINT64_MAX}}),
  };
  for (const std::string& bytes : archives) {
    TempDir dir;
    const auto path = dir.path() / "X.LZH";
    write_file(path, bytes);
    DecodeStatus status{};
    decoded(path, 0, status);
    EXPECT_EQ(status, DecodeStatus::truncated);
    const Read read = read_all(path);
    // The entry is still listed, as its header is sound; the damage is reported by the next step.
    EXPECT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.last, NextStatus::damaged);
  }
}

TEST(LhaArchive, ReadsSixtyFourBitSizes) {
  const auto path = test_support::corpus_dir() / "morphos_lha_2717" / "h2_huge.lzh";
  VORNALE_REQUIRE_CORPUS(path);
  const Read read = read_all(path);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.last, NextStatus::end) << read.problem;
  // Larger than 32 bits can hold: cut to 32 bits it would read as 423624704.
  EXPECT_EQ(read.entries[0].original_size, 4718592000u);
  EXPECT_EQ(read.entries[0].name, "zero.bin");
}

}  // namespace
}  // namespace lha
