/*
 * Checks that DOS names stay put while a folder's contents change, and that new files get fitting
 * host names. A small Folder fixture plays the part of the journal: whatever records a listing or
 * a creation yields are applied to the same memory at once, so each call sees the choices of those
 * before it. The tests then compare whole listings, or one created name, with values written out
 * by hand or taken from dos::short_names.
 */
#include "run/alias_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::map<std::string, std::string>;  // host name -> DOS name

// One folder as a run sees it: each listing goes through the memory, and
// the records it gives are taken back, as the journal hands them round.
class Folder {
 public:
  // Sorted here because name() expects sorted input, so the tests may write their names in any
  // order.
  Names list(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::vector<run::JournalRecord> records;
    Names shown;
    for (const dos::NameEntry& entry : memory_.name(id_, names, records)) shown[entry.host_name] = entry.dos_name;
    take(records);
    return shown;
  }
  std::string create(const std::string& dos_name) {
    std::vector<run::JournalRecord> records;
    std::string host = memory_.host_name_for_new(id_, dos_name, records);
    take(records);
    return host;
  }
  void take(const std::vector<run::JournalRecord>& records) {
    for (const run::JournalRecord& record : records) memory_.apply(record);
  }
  run::AliasMemory memory_;
  // Any fixed identity will do, as long as every call on one fixture uses the same one.
  dos::FolderId id_{3, 42};
};

Names short_names_of(const std::vector<std::string>& names) {
  Names shown;
  for (const dos::NameEntry& entry : dos::short_names(names)) shown[entry.host_name] = entry.dos_name;
  return shown;
}

TEST(AliasMemory, AFolderSeenForTheFirstTimeIsNamedAsOutsideARun) {
  // The set mixes long stems, names that differ only in case, a name that already looks like an
  // alias, and extensions that are too long.
  const std::vector<std::string> names = {"long name.lzh", "long name.zip", "Long Name 2.lzh", "A.LZH",
                                          "a.lzh", "FOO~1.LZH", "foo.lzh~", "x.jpeg1", "x.jpeg2"};
  Folder folder;
  EXPECT_EQ(folder.list(names), short_names_of(names));
  // Listed again unchanged, nothing moves.
  EXPECT_EQ(folder.list(names), short_names_of(names));
}

// Each step lists the folder as it is then; the expected names are those
// of that listing, and every name listed before must keep its DOS name.
struct Step {
  std::vector<std::string> names;
  // The whole listing is compared, so a missing or an extra name fails the step as well.
  Names expected;
};

struct Course {
  const char* what;
  std::vector<Step> steps;
};

TEST(AliasMemory, EveryNameKeepsItsDosNameWhateverComesOrGoesBesideIt) {
  // In the case twins course, "a.lzh" alone gets A.LZH; when "A.LZH" arrives that name is held, so
  // it gets A~1.LZH, and it keeps that alias in the third step although "a.lzh" has gone and the
  // plain name looks free.
  const std::vector<Course> courses = {
      {"an arrival that sorts first",
       {{{"Game Disk 2.lzh"}, {{"Game Disk 2.lzh", "GAMEDI~1.LZH"}}},
        {{"Game Disk 1.lzh", "Game Disk 2.lzh"},
         {{"Game Disk 1.lzh", "GAMEDI~2.LZH"}, {"Game Disk 2.lzh", "GAMEDI~1.LZH"}}}}},
      {"a departure does not move the others, nor does a return",
       {{{"report 1.lzh", "report 2.lzh"}, {{"report 1.lzh", "REPORT~1.LZH"}, {"report 2.lzh", "REPORT~2.LZH"}}},
        {{"report 2.lzh"}, {{"report 2.lzh", "REPORT~2.LZH"}}},
        {{"report 1.lzh", "report 2.lzh"}, {{"report 1.lzh", "REPORT~1.LZH"}, {"report 2.lzh", "REPORT~2.LZH"}}}}},
      {"a newcomer never takes a DOS name a departed name had",
       {{{"long name 1.txt"}, {{"long name 1.txt", "LONGNA~1.TXT"}}},
        {{}, {}},
        {{"long name 2.txt"}, {{"long name 2.txt", "LONGNA~2.TXT"}}}}},
      {"case twins: the first one keeps the plain name",
       {{{"a.lzh"}, {{"a.lzh", "A.LZH"}}},
        {{"A.LZH", "a.lzh"}, {{"A.LZH", "A~1.LZH"}, {"a.lzh", "A.LZH"}}},
        {{"A.LZH"}, {{"A.LZH", "A~1.LZH"}}}}},
      {"a plain newcomer whose name an alias holds",
       {{{"foo.lzh~"}, {{"foo.lzh~", "FOO~1.LZH"}}},
        {{"FOO~1.LZH", "foo.lzh~"}, {{"FOO~1.LZH", "FOO1~1.LZH"}, {"foo.lzh~", "FOO~1.LZH"}}}}},
      {"a newcomer of a long stem that has an alias shares its number",
       {{{"long name.lzh", "long nam.lzh"}, {{"long nam.lzh", "LONGNA~1.LZH"}, {"long name.lzh", "LONGNA~2.LZH"}}},
        {{"long name.zip", "long name.lzh", "long nam.lzh"},
         {{"long nam.lzh", "LONGNA~1.LZH"}, {"long name.lzh", "LONGNA~2.LZH"}, {"long name.zip", "LONGNA~2.ZIP"}}}}},
      {"a rename is a departure and an arrival",
       {{{"old name.txt", "other name.txt"}, {{"old name.txt", "OLDNAM~1.TXT"}, {"other name.txt", "OTHERN~1.TXT"}}},
        {{"old name.txt", "other nam2.txt"}, {{"old name.txt", "OLDNAM~1.TXT"}, {"other nam2.txt", "OTHERN~2.TXT"}}}}},
  };
  for (const Course& course : courses) {
    SCOPED_TRACE(course.what);
    // One memory lasts through all steps of a course, and the next course starts with an empty
    // one.
    Folder folder;
    for (std::size_t i = 0; i < course.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      EXPECT_EQ(folder.list(course.steps[i].names), course.steps[i].expected);
    }
  }
}

TEST(AliasMemory, ANewFileTakesItsSiblingsSpellingAndNeverOneThatLooksLikeAnAlias) {
  struct Case {
    std::vector<std::string> names;
    std::string dos_name;
    std::string host_name;
  };
  // "Photos.LZH" is held as PHOTOS.LZH, so PHOTOS.ZIP finds it by the stem PHOTOS and takes its
  // spelling, "Photos.ZIP". The last case has no sibling, so the DOS name itself becomes the host
  // name.
  const std::vector<Case> cases = {
      {{"foo.lzh~"}, "FOO~1.ZIP", "foo.zip"},
      {{"long name.lzh"}, "LONGNA~1.ZIP", "long name.zip"},
      {{"Photos.LZH"}, "PHOTOS.ZIP", "Photos.ZIP"},
      {{"foo.lzh~", "foo.zip"}, "FOO~1.ZIP", "foo (2).zip"},
      {{"foo.lzh~", "foo.zip", "foo (2).zip"}, "FOO~1.ZIP", "foo (3).zip"},
      {{}, "VORNALE.K1", "VORNALE.K1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    Folder folder;
    // Listed only to fill the memory; the names shown are not needed here.
    folder.list(c.names);
    EXPECT_EQ(folder.create(c.dos_name), c.host_name);
    // Once there, it shows under the name it was made as.
    std::vector<std::string> after = c.names;
    after.push_back(c.host_name);
    // If the new name were absent from the listing, the map's operator[] would give an empty
    // string, which matches none of the DOS names here.
    EXPECT_EQ(folder.list(after)[c.host_name], c.dos_name);
  }
}

TEST(AliasMemory, ANameMadeAgainAfterItWentTakesItsHostNameBack) {
  Folder folder;
  folder.list({"long name.lzh"});
  EXPECT_EQ(folder.create("LONGNA~1.ZIP"), "long name.zip");
  folder.list({"long name.lzh", "long name.zip"});
  folder.list({"long name.lzh"});  // moved away
  // The name comes from the record of the first creation. Without that look-up "long name.zip"
  // would count as taken, since departed names stay in the memory, and the answer would be "long
  // name (2).zip".
  EXPECT_EQ(folder.create("LONGNA~1.ZIP"), "long name.zip");
}

TEST(AliasMemory, AFolderThatWentIsNamedAfreshIfItsIdentityComesBack) {
  Folder folder;
  folder.list({"old one.txt"});
  // Applied directly, as no listing or creation yields an 'F' record.
  folder.take({run::AliasMemory::folder_gone(folder.id_)});
  EXPECT_EQ(folder.list({"new one.txt"}), (Names{{"new one.txt", "NEWONE~1.TXT"}}));
  // "old one.txt" is an arrival here, because its first record went with the folder.
  EXPECT_EQ(folder.list({"old one.txt", "new one.txt"}),
            (Names{{"new one.txt", "NEWONE~1.TXT"}, {"old one.txt", "OLDONE~1.TXT"}}));
}

}  // namespace
