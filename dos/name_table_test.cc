/*
 * Checks that NameTable changes in place only when the result equals a table built from scratch,
 * and otherwise refuses and stays as it was. Each case adds or removes one name in a table made
 * from the same folder, then compares entries with same_entries.
 */
#include "dos/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

dos::NameTable table_of(std::vector<std::string> names) {
  // NameTable searches by halves, so its entries must be sorted by host name.
  std::sort(names.begin(), names.end());
  return dos::NameTable(dos::short_names(names));
}

bool same_entries(const std::vector<dos::NameEntry>& a, const std::vector<dos::NameEntry>& b) {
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
  // "~VRN2" passes because no digits alone follow its "~", unlike "LONGNA~1". "con.txt" has no "~"
  // and clashes with nothing, so is_plain_short_name must refuse it. A.TXT and a.txt share one
  // upper case, so neither can be dropped in place.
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
      after.erase(std::find(after.begin(), after.end(), c.name));
    }
    // A copy, since entries() refers to the vector that the next call may change.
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

}  // namespace
