/*
 * Checks the DOS names given to whole host directories, the test for a plain short name, the
 * choice of a host name for a new DOS file, and the device names. Directory tests go through
 * short_names, most of them by way of a map from host name to DOS name, so they compare results
 * without regard to order. The shuffle test reads the returned vector itself, because there the
 * order matters. The tests share no state, and host and DOS names outside ASCII are spelled as
 * byte escapes.
 */
#include "dos/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Keyed by host name, so a name passed twice leaves one entry and the order of the result is lost.
std::map<std::string, std::string> dos_names_of(const std::vector<std::string>& host_names) {
  std::map<std::string, std::string> result;
  for (const dos::NameEntry& entry : dos::short_names(host_names)) {
    result[entry.host_name] = entry.dos_name;
  }
  return result;
}

// The whole map is compared, so `expected` must list every host name of the directory.
struct DirectoryCase {
  std::vector<std::string> host_names;
  std::map<std::string, std::string> expected;
};

TEST(ShortNames, PlainNamesAndAliases) {
  // With "A.TXT", "A.txt" and "a.txt", the first in byte order keeps the plain name. The others
  // have different long stems, "A" and "a", so they draw 1 and 2 from the basis "A". "a b" and
  // "a+b" both filter to "AB", and the blank sorts before "+", so "a b" gets 1.
  const DirectoryCase cases[] = {
      {{"photos.lzh", "README", "~VRN", "vornale.xq0"},
       {{"photos.lzh", "PHOTOS.LZH"},
        {"README", "README"},
        {"~VRN", "~VRN"},
        {"vornale.xq0", "VORNALE.XQ0"}}},
      {{"long name.lzh", "long name.zip", "long name"},
       {{"long name.lzh", "LONGNA~1.LZH"},
        {"long name.zip", "LONGNA~1.ZIP"},
        {"long name", "LONGNA~1"}}},
      {{"a.txt", "A.TXT", "A.txt"},
       {{"A.TXT", "A.TXT"}, {"A.txt", "A~1.TXT"}, {"a.txt", "A~2.TXT"}}},
      {{"x.tar.gz", ".profile", "100%.txt", "con.txt", "nul", "caf\xc3\xa9.lzh"},
       {{"x.tar.gz", "XTAR~1.GZ"},
        {".profile", "_~1.PRO"},
        {"100%.txt", "100~1.TXT"},
        {"con.txt", "CON~1.TXT"},
        {"nul", "NUL~1"},
        {"caf\xc3\xa9.lzh", "CAF\x90.LZH"}}},
      {{"x.jpeg1", "x.jpeg2"}, {{"x.jpeg1", "X~1.JPE"}, {"x.jpeg2", "X~2.JPE"}}},
      {{"name.", "a b", "a+b"}, {{"name.", "NAME~1"}, {"a b", "AB~1"}, {"a+b", "AB~2"}}},
      {{"ninechars.txt", "ninechar2.txt"},
       {{"ninechar2.txt", "NINECH~1.TXT"}, {"ninechars.txt", "NINECH~2.TXT"}}},
  };
  for (const DirectoryCase& c : cases) {
    // front() labels a failure, so a case needs at least one host name.
    EXPECT_EQ(dos_names_of(c.host_names), c.expected) << c.host_names.front();
  }
}

// Characters code page 437 holds show as its letters, upper-cased as DOS
// does; any other character is left out of the alias, as are the bytes past
// ASCII of a name that is not UTF-8.
TEST(ShortNames, AccentedLetters) {
  // A lone 0x90 is not UTF-8, so the host name "CAF\x90.TXT" loses that byte and its basis is
  // "CAF". The UTF-8 name with the same letter keeps it as 0x90, which makes the basis four bytes
  // long.
  const DirectoryCase cases[] = {
      {{"\xc3\xa9t\xc3\xa9.lzh", "\xc3\x84rger.txt", "r\xc3\xa9sum\xc3\xa9 final.doc"},
       {{"\xc3\xa9t\xc3\xa9.lzh", "\x90T\x90.LZH"},
        {"\xc3\x84rger.txt", "\x8ERGER.TXT"},
        {"r\xc3\xa9sum\xc3\xa9 final.doc", "R\x90SUM\x90~1.DOC"}}},
      // No capital "Ï" or "À" in code page 437: DOS takes the plain letter.
      {{"na\xc3\xafve caf\xc3\xa9.txt", "a.txt", "\xc3\xa0.txt"},
       {{"na\xc3\xafve caf\xc3\xa9.txt", "NAIVEC~1.TXT"}, {"a.txt", "A.TXT"}, {"\xc3\xa0.txt", "A~1.TXT"}}},
      {{"\xe6\x97\xa5\xe6\x9c\xac.txt", "caf\xc3\xa9\xe6\x97\xa5.txt", "\xe2\x82\xacuro.txt", "CAF\x90.TXT"},
       {{"\xe6\x97\xa5\xe6\x9c\xac.txt", "_~1.TXT"},
        {"caf\xc3\xa9\xe6\x97\xa5.txt", "CAF\x90~1.TXT"},
        {"\xe2\x82\xacuro.txt", "URO~1.TXT"},
        {"CAF\x90.TXT", "CAF~1.TXT"}}},
  };
  for (const DirectoryCase& c : cases) {
    EXPECT_EQ(dos_names_of(c.host_names), c.expected) << c.host_names.front();
  }
}

// Both long names have the basis "LONGNA". The plain names reserve the stems ending in ~1 and ~3
// before any alias is numbered, so "long name" passes over 1 to get 2, and "long nap" passes over
// 3 to get 4.
TEST(ShortNames, NumbersSkipRealNamesOfThatForm) {
  auto names = dos_names_of({"long name.lzh", "LONGNA~1.TXT", "longna~3", "long nap.lzh"});
  EXPECT_EQ(names["LONGNA~1.TXT"], "LONGNA~1.TXT");
  EXPECT_EQ(names["longna~3"], "LONGNA~3");
  EXPECT_EQ(names["long name.lzh"], "LONGNA~2.LZH");
  EXPECT_EQ(names["long nap.lzh"], "LONGNA~4.LZH");
}

// The counter belongs to the six-letter basis "DOCUME", so it runs on from 9 to 10 although two
// digits leave room for only five letters: 8 - 1 - 2 = 5.
TEST(ShortNames, ShorterBasisPastNine) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 12; ++i) hosts.push_back("document " + std::to_string(100 + i) + ".txt");
  auto names = dos_names_of(hosts);
  EXPECT_EQ(names["document 100.txt"], "DOCUME~1.TXT");
  EXPECT_EQ(names["document 108.txt"], "DOCUME~9.TXT");
  EXPECT_EQ(names["document 109.txt"], "DOCUM~10.TXT");
  EXPECT_EQ(names["document 111.txt"], "DOCUM~12.TXT");
}

TEST(ShortNames, DependOnlyOnTheSetOfNames) {
  // "_~1.TXT" is plain and reserves "_~1", so the names whose basis is empty start at 2: ".bashrc"
  // and ".profile" share that number, and "%%%" gets 3.
  std::vector<std::string> hosts = {
      "long name.lzh", "long name.zip", "LONGNA~2.LZH", "a.txt",         "A.TXT",      "x.jpeg1",
      "x.jpeg2",       "x.jpeg",        "long nap.lzh", "Long Name.lzh", ".profile",   ".bashrc",
      "100%.txt",      "100 %.txt",     "con",          "photos.lzh",    "PHOTOS.lzh", "~vrn",
      "z.tar.gz",      "~~~.txt",       "%%%",          "\xc3\xa9.txt",  "_~1.TXT",    "a.b.c.d"};
  // These bring the long stems of basis "LONGNA" to fifteen, enough to reach two-digit numbers.
  for (int i = 0; i < 12; ++i) hosts.push_back("long name " + std::to_string(i) + ".lzh");
  auto expected = dos_names_of(hosts);
  // Every DOS name is a valid 8.3 name, unique in its directory.
  std::map<std::string, int> uses;
  for (const auto& [host, dos_name] : expected) {
    EXPECT_TRUE(dos::is_plain_short_name(dos_name)) << host << " -> " << dos_name;
    ++uses[dos_name];
  }
  for (const auto& [dos_name, count] : uses) EXPECT_EQ(count, 1) << dos_name;

  // The fixed seed makes a failing order repeatable with the same standard library.
  std::mt19937 random(20261222);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(hosts.begin(), hosts.end(), random);
    std::vector<dos::NameEntry> shuffled = dos::short_names(hosts);
    // The loop below indexes both vectors, so a size mismatch must end the test here.
    ASSERT_EQ(shuffled.size(), hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      EXPECT_EQ(shuffled[i].host_name, hosts[i]);
      EXPECT_EQ(shuffled[i].dos_name, expected[hosts[i]]) << hosts[i];
    }
  }
}

TEST(PlainShortName, Table) {
  // 0x82 is a small letter that dos_upper changes, so it is refused, while its capital 0x90 maps
  // to itself and passes. "COM5" is plain because the device list ends at COM4.
  const std::pair<const char*, bool> cases[] = {
      {"PHOTOS.LZH", true}, {"~VRN", true},         {"A", true},      {"12345678.123", true},
      {"123456789", false}, {"A.1234", false},      {"A.B.C", false}, {".PROFILE", false},
      {"A.", false},        {"100%.TXT", false},    {"A B", false},   {"photos.lzh", false},
      {"CON", false},       {"LPT1.TXT", false},    {"COM5", true},   {"A+B", false},
      {"\x82T\x82", false}, {"{X}-@^_`.$#&", true}, {"\x90T\x90.LZH", true}, {"A\xFF", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(dos::is_plain_short_name(name), plain) << name;
}

TEST(HostNameForNew, Table) {
  struct Case {
    std::vector<std::string> siblings;
    const char* dos_name;
    const char* expected;
  };
  // For "B.ZIP" beside "b.lzh" and "B.txt", the model is "B.txt", the smaller in byte order: its
  // stem gives the "B" and its small extension gives "zip". "README" has no extension, so the case
  // of its stem decides instead.
  const Case cases[] = {
      {{"photos.lzh"}, "PHOTOS.ZIP", "photos.zip"},
      {{"long name.lzh"}, "LONGNA~1.ZIP", "long name.zip"},
      {{"Photos.LZH"}, "PHOTOS.ZIP", "Photos.ZIP"},
      {{"README"}, "README.TXT", "README.TXT"},
      {{"readme"}, "README.TXT", "readme.txt"},
      {{"photos.lzh"}, "PHOTOS", "photos"},
      {{"photos.lzh"}, "OTHER.ZIP", "OTHER.ZIP"},
      {{}, "VORNALE.", "VORNALE"},
      {{}, "vornale.xq0", "VORNALE.XQ0"},
      {{"b.lzh", "B.txt"}, "B.ZIP", "B.zip"},
      {{"b.lzh", "b.txt"}, "B.ZIP", "b.zip"},
      // "a.zip" would show as A.ZIP, not as the wanted A~1.ZIP.
      {{"A.TXT", "a.txt"}, "A~1.ZIP", "A~1.ZIP"},
      // DOS names in code page 437 are written in UTF-8 on the host.
      {{"\xc3\xa9t\xc3\xa9.lzh"}, "\x90T\x90.ZIP", "\xc3\xa9t\xc3\xa9.zip"},
      {{}, "\x90T\x90.ZIP", "\xc3\x89T\xc3\x89.ZIP"},
      {{"photos.lzh"}, "PHOTOS.\x90", "photos.\xc3\x89"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::host_name_for_new(c.dos_name, dos::short_names(c.siblings)), c.expected)
        << c.dos_name;
  }
}

TEST(DeviceName, AnyExtension) {
  // The name is upper-cased and cut at its first dot before the comparison, so "nul" and "NUL.TXT"
  // both match NUL.
  for (const char* name : {"CON", "nul", "NUL.TXT", "PRN", "AUX.X", "COM1", "LPT3.DOC"}) {
    EXPECT_TRUE(dos::is_device_name(name)) << name;
  }
  // The whole stem must equal a device, so a longer word that contains one, such as "XCON", does
  // not match.
  for (const char* name : {"CONS", "COM5", "LPT4", "NULL", "XCON"}) {
    EXPECT_FALSE(dos::is_device_name(name)) << name;
  }
}

}  // namespace
