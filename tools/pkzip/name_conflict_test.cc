#include "tools/pkzip/name_conflict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "tests/support/test_support.h"
#include "tools/pkzip/name_key.h"

namespace pkzip {
namespace {

TEST(NameKey, NamesThatAnExtractionPutsOnOneFileHaveOneKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"sub\\a.txt", "sub/a.txt"},
      {"./a.txt", "a.txt"},
      {"sub/./a.txt", "sub//a.txt"},
      {"docs/", "docs"},
      {"/docs/a.txt", "docs/a.txt"},
      {"A.TXT", "a.txt"},
      {"\xC3\xA9.TXT", "\xC3\x89.txt"},         // é against É
      {"e\xCC\x81.txt", "\xC3\xA9.txt"},        // e and a combining acute against é (NFC)
      {"E\xCC\x81.TXT", "\xC3\xA9.txt"},        // the same, upper-case
      {"\xE2\x84\xAA", "k"},                    // KELVIN SIGN folds to k
      {"STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"}, // ß stays ß (simple folding)
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"}, // Σ folds to σ, ς to σ
  };
  for (const auto& [one, other] : cases) EXPECT_EQ(name_key(one), name_key(other)) << one << " / " << other;

  const std::pair<std::string, std::string> apart[] = {
      {"a.txt", "a.txt.bak"},
      {"sub/a.txt", "suba.txt"},
      {"stra\xC3\x9F" "e", "strasse"},           // full folding only would join them
      {"CAF\x82.TXT", "caf\x82.txt"},           // bytes that are not UTF-8 stand for themselves
      {"..", "."},
  };
  for (const auto& [one, other] : apart) EXPECT_NE(name_key(one), name_key(other)) << one << " / " << other;
}

// The merge rule: which meetings of a name added with a name held are a
// conflict. Contents are taken as the same unless `other_bytes`.
TEST(NameConflict, AConflictIsAMeetingOfTwoEntriesThatAreNotTheSame) {
  using K = NameKind;
  struct Case {
    const char* what;
    std::vector<EntryName> held;
    std::vector<EntryName> added;
    bool other_bytes;
    std::optional<std::pair<std::string, std::string>> conflict;
  };
  const Case cases[] = {
      {"other names", {{"b.txt", K::file}}, {{"a.txt", K::file}}, true, std::nullopt},
      {"the same file", {{"a.txt", K::file}}, {{"a.txt", K::file}}, false, std::nullopt},
      {"the same name, other bytes", {{"a.txt", K::file}}, {{"a.txt", K::file}}, true,
       std::pair{"a.txt", "a.txt"}},
      {"another case, other bytes", {{"A.TXT", K::file}}, {{"a.txt", K::file}}, true, std::pair{"A.TXT", "a.txt"}},
      {"another case, same bytes", {{"A.TXT", K::file}}, {{"a.txt", K::file}}, false, std::nullopt},
      {"a backslash", {{"sub\\a.txt", K::file}}, {{"sub/a.txt", K::file}}, true,
       std::pair{"sub\\a.txt", "sub/a.txt"}},
      {"a leading ./", {{"./a.txt", K::file}}, {{"a.txt", K::file}}, true, std::pair{"./a.txt", "a.txt"}},
      {"accented, another case", {{"\xC3\xA9.TXT", K::file}}, {{"\xC3\x89.TXT", K::file}}, true,
       std::pair{"\xC3\xA9.TXT", "\xC3\x89.TXT"}},
      {"a folder where a file goes", {{"docs/", K::folder}}, {{"docs", K::file}}, false, std::pair{"docs/", "docs"}},
      {"a file where a folder goes", {{"docs", K::file}}, {{"docs/", K::folder}, {"docs/a.txt", K::file}}, false,
       std::pair{"docs", "docs/"}},
      {"a file where a path needs a folder", {{"docs", K::file}}, {{"docs/a.txt", K::file}}, false,
       std::pair{"docs", "docs/a.txt"}},
      {"a folder implied where a file goes", {{"Docs/a.txt", K::file}}, {{"docs", K::file}}, false,
       std::pair{"Docs/a.txt", "docs"}},
      {"a link where a folder goes", {{"sub", K::link}}, {{"sub/a.txt", K::file}}, false,
       std::pair{"sub", "sub/a.txt"}},
      {"a link where a file goes", {{"a.txt", K::link}}, {{"a.txt", K::file}}, false, std::pair{"a.txt", "a.txt"}},
      {"folders of one key", {{"DOCS/", K::folder}}, {{"docs/", K::folder}}, true, std::nullopt},
      {"a folder implied both ways", {{"docs/b.txt", K::file}}, {{"docs/", K::folder}, {"docs/a.txt", K::file}},
       true, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<NameConflict> found =
        find_name_conflict(c.held, c.added, [&](std::size_t, std::size_t) { return !c.other_bytes; });
    ASSERT_EQ(found.has_value(), c.conflict.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->held, c.conflict->first) << c.what;
      EXPECT_EQ(found->added, c.conflict->second) << c.what;
    }
  }
}

// A stored ZIP archive of empty files, written by hand: each name's bytes,
// its general purpose flags and its extra field exactly as given.
struct RawEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::string extra;
};

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string raw_zip(const std::vector<RawEntry>& entries) {
  std::string local, central;
  for (const RawEntry& entry : entries) {
    const auto offset = static_cast<std::uint32_t>(local.size());
    std::string common;
    put16(common, 20);
    put16(common, entry.flags);
    put16(common, 0);  // stored
    put32(common, 0);  // time and date
    put32(common, 0);  // crc
    put32(common, 0);
    put32(common, 0);
    put16(common, static_cast<std::uint32_t>(entry.name.size()));
    put16(common, static_cast<std::uint32_t>(entry.extra.size()));
    local += "PK\3\4" + common + entry.name + entry.extra;
    central += "PK\1\2";
    put16(central, 20);
    central += common;
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += entry.name + entry.extra;
  }
  std::string end = "PK\5\6";
  put32(end, 0);
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(local.size()));
  put16(end, 0);
  return local + central + end;
}

// The Info-ZIP Unicode Path field; `crc` is that of the header's name.
std::string unicode_path_field(const std::string& utf8, std::uint32_t crc) {
  std::string field;
  put16(field, 0x7075);
  put16(field, static_cast<std::uint32_t>(5 + utf8.size()));
  field += '\1';
  put32(field, crc);
  return field + utf8;
}

// Names as readers decode them: the UTF-8 flag, else a Unicode Path field
// that belongs to the name (its CRC matches), else code page 437.
TEST(ZipEntryNames, NamesAreDecodedAsReadersDecodeThem) {
  const std::string cafe_cp437 = "CAF\x82.TXT";
  const std::string cafe = "CAF\xC3\xA9.TXT";
  // CRC-32 of "CAF\x82.TXT".
  const std::uint32_t crc = 0x075772F9;
  const std::vector<RawEntry> entries = {
      {"plain.txt", 0, ""},
      {cafe, 0x0800, ""},                                              // flagged UTF-8
      {cafe_cp437, 0, ""},                                              // code page 437
      {cafe, 0, ""},                                                    // UTF-8 bytes, unflagged: 437
      {cafe_cp437, 0, unicode_path_field("caf\xC3\xA9.txt", crc)},
      {"sub\\", 0, ""},
  };
  test_support::TempDir temp;
  test_support::write_file(temp.path() / "names.zip", raw_zip(entries));
  const int fd = ::open((temp.path() / "names.zip").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string problem;
  const std::optional<std::vector<EntryName>> names = zip_entry_names(fd, problem);
  ::close(fd);
  ASSERT_TRUE(names.has_value()) << problem;
  ASSERT_EQ(names->size(), entries.size());
  const std::string expected[] = {"plain.txt", cafe, cafe, "CAF\xE2\x94\x9C\xE2\x8C\x90.TXT", "caf\xC3\xA9.txt", "sub\\"};
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ((*names)[i].name, expected[i]) << i;
  EXPECT_EQ((*names)[5].kind, NameKind::folder);
  EXPECT_EQ((*names)[0].kind, NameKind::file);

  // What PKZIP.EXE stores under a host name reads back as that name.
  EXPECT_EQ(name_as_read(cafe), cafe);
  EXPECT_EQ(name_as_read(cafe_cp437), cafe);  // not UTF-8: stored as it is, read in 437
  EXPECT_EQ(name_as_read("\xE6\x97\xA5.txt"), "\xE6\x97\xA5.txt");

  std::string unreadable;
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(zip_entry_names(null_fd, unreadable).has_value());
  EXPECT_FALSE(unreadable.empty());
  ::close(null_fd);
}

}  // namespace
}  // namespace pkzip
