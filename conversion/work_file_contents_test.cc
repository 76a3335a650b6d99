/*
 * Checks holds_work_file_contents against a table of file names and contents, with the answer
 * expected for each. The rows pair what a run writes, whole or cut short, with foreign text under
 * the same names. The name matters as much as the text, since it selects the format tested: "File
 * not found" passes as a raw listing but fails as a work list.
 */
#include "conversion/work_file_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace vornale {
namespace {

// Starts with the volume line, which is_listing requires first; rows cut it or put text before it
// to test that rule.
const std::string kListing =
    " Volume in drive C has no label\r\n"
    " Volume Serial Number is 9FC9-1A94\r\n"
    " Directory of C:\\ARC\r\n"
    "\r\n"
    "PHOTOS   LZH      1234 01-05-27   2:40a\r\n"
    "OLD      BAK  <DIR>     01-05-27   2:46a\r\n"
    "        1 file(s)       1234 bytes\r\n"
    "                 76925243392 bytes free\r\n";

struct Case {
  const char* what;
  const char* name;
  // A std::string, so that a row can hold a NUL: the binary row passes its length, 5, because a
  // plain literal would stop at "C:\", which is accepted as a record cut short.
  std::string text;
  bool runs;
};

TEST(WorkFileContents, TheRunsOwnFilesAreKnownByWhatTheyHold) {
  // The cut at 120 falls 27 characters into the PHOTOS line, after four whole lines of 93 bytes,
  // and that tail may be any printable text. In the row with LF ends no CR LF is found, so the
  // whole text becomes the cut line and its LF is refused as a control byte.
  const Case cases[] = {
      // What runs write, whole or cut short by a kill.
      {"an empty work list", "VORNALE.XQ0", "", true},
      {"a work list", "VORNALE.XQ0", "C:\\ARC\\PHOTOS.LZH\r\nSUB\\A.LZH\r\nREADME.\r\n", true},
      {"a work list cut short", "VORNALE.XQ0", "PHOTOS.LZH\r\nC:\\AR", true},
      {"a work list of names in code page 437", "VORNALE.XQ0", "\x90T\x90.LZH\r\n", true},
      {"a raw listing", "VORNALE.XQ1", kListing, true},
      {"a raw listing cut inside a line", "VORNALE.XQ1", kListing.substr(0, 120), true},
      {"a raw listing cut in its first line", "VORNALE.XQ1", " Volume in", true},
      {"a bare recursive listing", "VORNALE.XQ1", "C:\\ARC\\PHOTOS.LZH\r\nC:\\ARC\\SUB\r\n", true},
      {"a bare listing of nothing", "VORNALE.XQ1", "File not found\r\n", true},
      {"a listing of nothing", "VORNALE.XQ1", kListing.substr(0, kListing.find("PHOTOS")) + "File not found\r\n", true},
      {"nothing found, in a work list", "VORNALE.XQ0", "File not found\r\n", false},
      {"a level listing", "VORNALE.K7", kListing, true},
      {"the start directory", "VORNALE.K1", "C:\\WORK\\LONGNA~1\r\n", true},
      {"the start directory at a root", "VORNALE.K1", "C:\\\r\n", true},
      {"the start directory cut short", "VORNALE.K1", "D:", true},
      {"the record of ~VRN", "VORNALE.VRN", "~VRN 1234 1700000000.5\r\n", true},
      {"the record of ~VRN with its device", "VORNALE.VRN", "~VRN 1234 1700000000.5 2049\r\n", true},
      {"the record of a ~VRN being made", "VORNALE.VRN", "~VRN pending\r\n", true},
      {"the record cut short", "VORNALE.VRN", "~VR", true},
      // A user's files under those names.
      {"notes", "VORNALE.XQ0", "my notes\r\nbuy milk\r\n", false},
      {"notes with LF ends", "VORNALE.XQ0", "A.LZH\nB.LZH\n", false},
      {"a long name", "VORNALE.XQ0", "C:\\ARC\\a long name.lzh\r\n", false},
      {"a listing in a work list", "VORNALE.XQ0", kListing, false},
      {"text in a listing", "VORNALE.XQ1", " Volume in drive C\r\nhello world\r\n", false},
      {"a listing that starts otherwise", "VORNALE.K2", "hello\r\n" + kListing, false},
      {"two lines for the start directory", "VORNALE.K1", "C:\\\r\nC:\\WORK\r\n", false},
      {"no drive for the start directory", "VORNALE.K1", "WORK\r\n", false},
      {"a binary file", "VORNALE.K1", std::string("C:\\\0\x01", 5), false},
      {"another record", "VORNALE.VRN", "vrn\n", false},
      {"a record of two lines", "VORNALE.VRN", "~VRN 1 2\r\n~VRN 3 4\r\n", false},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing row by its label.
  for (const Case& c : cases) EXPECT_EQ(holds_work_file_contents(c.name, c.text), c.runs) << c.what;
}

}  // namespace
}  // namespace vornale
