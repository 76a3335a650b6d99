/*
 * Checks the indexed table of a folder's names against simpler ways to the same answer: a table
 * built afresh from the changed names, or a walk over all the entries. Host names are sorted and
 * go through short_names before they reach a table, except where a test needs entries that step
 * would not produce. The last test checks only the prefix a pattern hands to the lookup.
 */
#include "dos/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

dos::NameTable table_of(std::vector<std::string> names) {
  // Until the first change entries() hands back the vector given to the constructor, and
  // short_names keeps the order of its input, so byte order must be made here.
  std::sort(names.begin(), names.end());
  return dos::NameTable(dos::short_names(names));
}

bool same_entries(const std::vector<dos::NameEntry>& a, const std::vector<dos::NameEntry>& b) {
  // Passing both ends makes lists of different lengths unequal instead of reading past the shorter
  // one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.host_name == y.host_name && x.dos_name == y.dos_name;
  });
}

// A name is taken or dropped in place only where no other alias changes;
// then the table is the one built afresh.
TEST(NameTable, ChangesInPlaceOnlyWhatStandsAlone) {
  const std::vector<std::string> folder = {"photos.lzh", "long name.lzh", "LONGNA~2.TXT",
                                           "readme", "A.TXT", "a.txt", "~VRN"};
  struct Case {
    const char* name;
    bool add;
    bool in_place;
  };
  // "~VRN2" stands alone because what follows its "~" is not all digits, while "LONGNA~1.LZH" has
  // a stem an alias could need. Removing "A.TXT" is refused because "a.txt", shown as A~1.TXT,
  // would then take the plain name.
  const Case cases[] = {
      {"games.zip", true, true},    {"~VRN2", true, true},        {"PHOTOS.LZH", true, false},
      {"LONGNA~1.LZH", true, false}, {"long name.zip", true, false}, {"con.txt", true, false},
      {"readme", false, true},      {"~VRN", false, true},        {"A.TXT", false, false},
      {"a.txt", false, false},      {"LONGNA~2.TXT", false, false}, {"long name.lzh", false, false},
  };
  for (const Case& c : cases) {
    dos::NameTable table = table_of(folder);
    std::vector<std::string> after = folder;
    if (c.add) {
      after.push_back(c.name);
    } else {
      // A removal case must name an entry of the folder: erasing at end() is undefined.
      after.erase(std::find(after.begin(), after.end(), c.name));
    }
    const std::vector<dos::NameEntry> before = table.entries();
    const bool in_place = c.add ? table.add_alone(c.name) : table.remove_alone(c.name);
    EXPECT_EQ(in_place, c.in_place) << c.name;
    if (in_place) {
      EXPECT_TRUE(same_entries(table.entries(), table_of(after).entries())) << c.name;
      EXPECT_EQ(table.find(c.name) != nullptr, c.add) << c.name;
    } else {
      EXPECT_TRUE(same_entries(table.entries(), before)) << c.name << " left as it was";
    }
  }
}

// The entries that match, found through the prefix index, are those a walk
// of every entry finds, in the same order, as names come and go.
TEST(NameTable, PrefixLookupsFindWhatAWalkFinds) {
  dos::NameTable table = table_of({"VORNALE.K1", "vornale.k2", "VORNALE.XQ1", "long name.lzh", "long name.zip",
                                   "~PK1A2B3.TMP", "~pk00000.tmp", "photos.lzh", "PHOTOS.LZH", "readme", "~VRN"});
  const char* const patterns[] = {"VORNALE.K??", "VORN*.*", "LONGNA~?.LZH", "PHOTOS.*", "~PK*.TMP",
                                  "P?OTOS.LZH", "README", "VORNALE", "*.LZH"};
  auto check = [&](const std::string& step) {
    for (const char* pattern : patterns) {
      const dos::DosPattern wanted(pattern);
      std::vector<dos::NameEntry> walked, indexed;
      for (const dos::NameEntry& entry : table.entries())
        if (wanted.matches(entry.dos_name)) walked.push_back(entry);
      const std::optional<std::vector<dos::NameEntry>> some = table.with_dos_prefix(wanted.literal_start());
      ASSERT_TRUE(some.has_value()) << pattern << ", " << step;
      for (const dos::NameEntry& entry : *some)
        if (wanted.matches(entry.dos_name)) indexed.push_back(entry);
      EXPECT_TRUE(same_entries(indexed, walked)) << pattern << ", " << step;
    }
    std::vector<dos::NameEntry> temporaries;
    for (const dos::NameEntry& entry : table.entries())
      if (entry.host_name.starts_with("~PK")) temporaries.push_back(entry);
    EXPECT_TRUE(same_entries(table.with_host_prefix("~PK"), temporaries)) << step;
  };
  check("as built");
  table.add({"VORNALE.K3", "VORNALE.K3"});
  table.add({"~PKFFFFF.TMP", "~PKFFFFF.TMP"});
  table.remove("VORNALE.K1");
  // Shown as PHOTOS~1.LZH, so remove_alone would refuse it; remove makes no such check.
  table.remove("photos.lzh");
  check("after changes");
  EXPECT_TRUE(table.add_alone("VORNALE.KEY"));
  EXPECT_TRUE(table.remove_alone("readme"));
  check("after changes alone");
}

// Where a DOS name is held twice or is not in upper case the index cannot
// answer, until that entry is gone; the second holder of a DOS name whose
// first one went stays outside it.
TEST(NameTable, PrefixIndexStandsAsideForNamesItCannotTell) {
  struct Case {
    const char* name;
    std::vector<dos::NameEntry> entries;
    const char* removed;
    bool answers_after;
  };
  // In the first case a.txt is counted as unindexed, and its removal takes the count from 1 to 0.
  // In the second, A.TXT leaves the index but the count stays 1, so there is still no answer.
  const Case cases[] = {
      {"held twice", {{"A.TXT", "A.TXT"}, {"a.txt", "A.TXT"}}, "a.txt", true},
      {"held twice, the first one gone", {{"A.TXT", "A.TXT"}, {"a.txt", "A.TXT"}}, "A.TXT", false},
      {"lower case", {{"A.TXT", "A.TXT"}, {"b.txt", "b.txt"}}, "b.txt", true},
  };
  for (const Case& c : cases) {
    dos::NameTable table(c.entries);
    EXPECT_FALSE(table.with_dos_prefix("A").has_value()) << c.name;
    table.remove(c.removed);
    const std::optional<std::vector<dos::NameEntry>> some = table.with_dos_prefix("A");
    ASSERT_EQ(some.has_value(), c.answers_after) << c.name;
    if (some) {
      ASSERT_EQ(some->size(), 1u) << c.name;
      EXPECT_EQ(some->front().host_name, "A.TXT") << c.name;
    }
  }
}

// The extension is left out, and the stem is cut at eight characters, as no 8.3 name could start
// with a longer one.
TEST(DosPattern, LiteralStartIsTheStemBeforeAnyWildcard) {
  const std::pair<const char*, const char*> cases[] = {
      {"VORNALE.K??", "VORNALE"}, {"VORN*.*", "VORN"}, {"*.LZH", ""}, {"?A.TXT", ""},
      {"LONGNA~?.LZH", "LONGNA~"}, {"vornale.xq?", "VORNALE"}, {"VERYLONGNAME.TXT", "VERYLONG"}, {".TXT", ""},
  };
  for (const auto& [pattern, start] : cases) EXPECT_EQ(dos::DosPattern(pattern).literal_start(), start) << pattern;
}

}  // namespace
