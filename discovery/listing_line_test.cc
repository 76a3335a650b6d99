#include "discovery/listing_line.h"

#include <gtest/gtest.h>

namespace vornale {
namespace {

struct Case {
  const char* line;
  bool file_entry;
  bool work_file;
  bool subdirectory;
  const char* name;  // nullptr where the name is not used
};

// The lines of a C:\ARC listing as the default DIR layout writes them.
const Case kWorkedExample[] = {
    {" Volume in drive C is WORKDISK", false, false, false, nullptr},
    {" Volume Serial Number is 1A2B-3C4D", false, false, false, nullptr},
    {" Directory of C:\\ARC", false, false, false, nullptr},
    {"", false, false, false, nullptr},
    {".            <DIR>     12-21-91  10:02a", false, false, false, nullptr},
    {"..           <DIR>     12-21-91  10:02a", false, false, false, nullptr},
    {"GAMES        <DIR>     12-21-91  10:05a", false, false, true, "GAMES."},
    {"OLD      BAK <DIR>     11-30-91   4:12p", false, false, true, "OLD.BAK"},
    {"PHOTOS   LZH       482 12-20-91   9:41p", true, false, false, "PHOTOS.LZH"},
    {"NOTES    LZH        51 11-02-91   3:07p", true, false, false, "NOTES.LZH"},
    {"README              12 12-01-91  12:00p", true, false, false, "README."},
    {"VORNALE  XQ1         0 12-21-91  10:30a", true, true, false, "VORNALE.XQ1"},
    {"        8 file(s)        545 bytes", false, false, false, nullptr},
    {"                          99 bytes free", false, false, false, nullptr},
};

void check(const Case& c) {
  ListingLine line{c.line};
  SCOPED_TRACE(c.line);
  EXPECT_EQ(is_file_entry(line), c.file_entry);
  EXPECT_EQ(is_work_file_line(line), c.work_file);
  EXPECT_EQ(is_subdirectory_entry(line), c.subdirectory);
  if (c.name) {
    EXPECT_EQ(entry_name(line), c.name);
  }
}

TEST(ListingLine, ClassifiesTheLinesOfADefaultListing) {
  for (const Case& c : kWorkedExample) check(c);
}

TEST(ListingLine, EdgeCasesOfTheColumnTests) {
  const Case cases[] = {
      // A bare full path of the /S /B listing: column 36 is not ":".
      {"C:\\ARC\\GAMES\\LEVELS.LZH", false, false, false, nullptr},
      // The bare form of a work file shows a "." where the listing has blanks.
      {"C:\\ARC\\VORNALE.XQ1", false, false, false, nullptr},
      // Any XQ extension of the base name VORNALE is a work-file line.
      {"VORNALE  XQZ        10 12-21-91  10:30a", true, true, false, "VORNALE.XQZ"},
      // The directory marker counts only in capitals.
      {"GAMES        <dir>     12-21-91  10:05a", true, false, false, "GAMES."},
      // A date written with dots hides every subdirectory.
      {"GAMES        <DIR>     12.21.91  10:05a", false, false, false, nullptr},
      // A time without ":" in column 36 hides every file.
      {"PHOTOS   LZH       482 12-20-91  9:41p", false, false, false, nullptr},
      // A line that stops at column 35.
      {"PHOTOS   LZH       482 12-20-91   9", false, false, false, nullptr},
      // A base name of eight characters: the first space is column 9.
      {"LONGNAME TXT       100 12-20-91   9:41p", true, false, false, "LONGNAME.TXT"},
      // A two-letter extension keeps only its letters.
      {"DOC      LZ        100 12-20-91   9:41p", true, false, false, "DOC.LZ"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ListingLine, EntryNameOfShortAndSpacelessLines) {
  EXPECT_EQ(entry_name(ListingLine{"A B"}), "A.");
  EXPECT_EQ(entry_name(ListingLine{"NOSPACE"}), "NOSPACE.");
  EXPECT_EQ(entry_name(ListingLine{""}), ".");
}

}  // namespace
}  // namespace vornale
