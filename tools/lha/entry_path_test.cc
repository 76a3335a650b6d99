/*
 * Checks how a stored name is split into components or refused, and how it reads on an output
 * line. One test runs a table of names through make_entry_path; the others compare the texts of
 * shown_name and display_name, so no file is touched.
 */
#include "tools/lha/entry_path.h"

#include <gtest/gtest.h>

namespace lha {
namespace {

struct PathCase {
  const char* name;
  // Read only for accepted names, so the refused rows leave it empty.
  std::vector<std::string> components;  // expected when accepted
  const char* refusal;                  // expected reason, "" when accepted
};

TEST(LhaEntryPath, NormalisesOrRefuses) {
  const PathCase cases[] = {
      {"README.TXT", {"README.TXT"}, ""},
      {"SUB/DEEP/A.TXT", {"SUB", "DEEP", "A.TXT"}, ""},
      {"SUB//./A.TXT", {"SUB", "A.TXT"}, ""},
      {"SUB/", {"SUB"}, ""},
      {"./A.TXT", {"A.TXT"}, ""},
      {"CONFIG.SYS", {"CONFIG.SYS"}, ""},  // a device name only as a whole stem
      {"NOTE:1.TXT", {"NOTE:1.TXT"}, ""},  // a colon that names no drive
      {"/etc/passwd", {"etc", "passwd"}, ""},  // stored from the root: taken below
      {"//SUB/A.TXT", {"SUB", "A.TXT"}, ""},
      {"/", {}, "the name is only separators"},
      {"///", {}, "the name is only separators"},
      {"/C:/AUTOEXEC.BAT", {}, "names a drive"},
      {"/../EVIL.TXT", {}, "climbs out of the destination"},
      {"/SUB/NUL", {}, "DOS device name"},
      {"C:/AUTOEXEC.BAT", {}, "names a drive"},
      {"c:EVIL.TXT", {}, "names a drive"},
      {"../EVIL.TXT", {}, "climbs out of the destination"},
      {"SUB/../../EVIL.TXT", {}, "climbs out of the destination"},
      {"CON", {}, "DOS device name"},
      {"SUB/aux.txt", {}, "DOS device name"},
      {"LPT1.DOC", {}, "DOS device name"},
      {"A\x1b]2;X", {}, "control character in the name"},
      {"TAB\tNAME", {}, "control character in the name"},
      {"DEL\x7f", {}, "control character in the name"},
      {"", {}, "empty name"},
      {"./.", {}, "empty name"},
  };
  for (const PathCase& c : cases) {
    const EntryPath path = make_entry_path(c.name);
    EXPECT_EQ(path.refusal, c.refusal) << c.name;
    // A name refused by mistake fails on its reason above, without a second failure about its
    // components.
    if (path.accepted()) {
      EXPECT_EQ(path.components, c.components) << c.name;
    }
  }
}

TEST(LhaEntryPath, ANameFromTheRootIsShownAsStoredWithANote) {
  // A name from the root keeps its doubled separator. The same name without the leading one is
  // joined from its components, so the empty part is gone. A refused "/" is shown as stored, with
  // no note.
  EXPECT_EQ(shown_name("/SUB//A.TXT", make_entry_path("/SUB//A.TXT")),
            "\\SUB\\\\A.TXT (taken as relative)");
  EXPECT_EQ(shown_name("SUB//A.TXT", make_entry_path("SUB//A.TXT")), "SUB\\A.TXT");
  EXPECT_EQ(shown_name("/", make_entry_path("/")), "\\");
}

TEST(LhaEntryPath, DisplayUsesBackslashesAndHidesControlBytes) {
  EXPECT_EQ(display_name(std::vector<std::string>{"SUB", "A.TXT"}), "SUB\\A.TXT");
  EXPECT_EQ(display_name("/tmp/\x1b]2;x\a"), "\\tmp\\?]2;x?");
  // The letter t is no hex digit, so each escape ends at 82.
  EXPECT_EQ(display_name("\x82t\x82.TXT"), "\x82t\x82.TXT");  // CP437 accents stay
}

}  // namespace
}  // namespace lha
