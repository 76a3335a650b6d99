// DIR over a fixture folder: the default listing's columns, the bare and
// bare recursive forms, options in their spellings, and "File not found".
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <gtest/gtest.h>

#include "command/dir_format.h"
#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

using command::entry_line;
using command::free_line;
using command::ListedEntry;
using command::totals_line;
using command::wide_rows;

// struct tm counts years from 1900 and months from 0, so December 1991 is stored as 91 and 11.
std::time_t local_time(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative tm_isdst lets mktime work out daylight saving for that date. The hour given here
  // then comes back from localtime_r in date_and_time, so the expected lines hold in the host's
  // own time zone.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Access and modification time get the same whole second. The ASSERT leaves just this helper when
// it fails: the test is marked as failed, but the caller goes on.
void set_mtime(const fs::path& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The times cover both ends of the 12-hour clock: 0:05 must print as 12:05a and 12:00 as 12:00p.
// README checks that a missing extension still takes its three columns, and "." that it stays in
// the name field.
TEST(DirFormat, EntryLinesInTheirColumns) {
  struct Case {
    ListedEntry entry;
    std::string line;
  } cases[] = {
      {{".", true, 0, local_time(1991, 12, 21, 10, 2)}, ".            <DIR>     12-21-91  10:02a"},
      {{"OLD.BAK", true, 0, local_time(1991, 11, 30, 16, 12)},
       "OLD      BAK <DIR>     11-30-91   4:12p"},
      {{"PHOTOS.LZH", false, 482, local_time(1991, 12, 20, 21, 41)},
       "PHOTOS   LZH       482 12-20-91   9:41p"},
      {{"README", false, 12, local_time(1991, 12, 1, 12, 0)},
       "README              12 12-01-91  12:00p"},
      // Ten digits fill columns 13-22 up to the extension.
      {{"LONGNAME.TXT", false, 1234567890, local_time(2026, 1, 2, 0, 5)},
       "LONGNAME TXT1234567890 01-02-26  12:05a"},
      // A larger host file is shown at the largest size that fits.
      {{"HUGE.LZH", false, 12345678901u, local_time(2026, 1, 2, 13, 5)},
       "HUGE     LZH9999999999 01-02-26   1:05p"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_line(c.entry), c.line);
  // The count is right-aligned in 9 columns and the bytes in 11, so 8 gets eight blanks before it
  // and 545 gets eight. The free-space number has 28 columns to itself.
  EXPECT_EQ(totals_line(8, 545), "        8 file(s)        545 bytes");
  EXPECT_EQ(free_line(99), "                          99 bytes free");
}

// Six names make one full row and a second with a single name. D.D is fifth, so it ends its row
// without padding, and E loses the 15 blanks that padding gave it.
TEST(DirFormat, WideRowsOfFive) {
  std::vector<ListedEntry> entries;
  for (const char* name : {"A.TXT", "GAMES", "B", "CCCCCCCC.ZIP", "D.D", "E"}) {
    // GAMES alone is a directory. Its brackets count towards the 16 columns: "[GAMES]" is 7
    // characters and gets 9 blanks.
    entries.push_back({name, std::string(name) == "GAMES", 0, 0});
  }
  auto rows = wide_rows(entries);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "A.TXT           [GAMES]         B               CCCCCCCC.ZIP    D.D");
  EXPECT_EQ(rows[1], "E");
}

// The files directly in ARC hold 51, 482, 12 and 7 bytes, 552 together, and those under GAMES hold
// 1, 2 and 2. The expected totals below are worked out from these sizes, so a changed or added
// file changes them too.
class DirListing : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.write("ARC/notes.lzh", std::string(51, 'n'));
    sandbox_.write("ARC/PHOTOS.LZH", std::string(482, 'p'));
    sandbox_.write("ARC/README", "hello world!");
    sandbox_.write("ARC/a long name.lzh", "1234567");
    sandbox_.write("ARC/GAMES/LEVELS.LZH", "x");
    sandbox_.write("ARC/GAMES/DEEP/MORE.LZH", "xy");
    sandbox_.write("ARC/GAMES/DEEP/MORE.TXT", "xy");
    fs::create_directories(sandbox_.host("ARC/OLD.BAK"));
    // Times are set after everything has been created, because adding an entry to a directory
    // updates that directory's own modification time. Setting them earlier would lose the dates
    // expected for GAMES, "." and "..".
    set_mtime(sandbox_.host("ARC/notes.lzh"), local_time(1991, 11, 2, 15, 7));
    set_mtime(sandbox_.host("ARC/PHOTOS.LZH"), local_time(1991, 12, 20, 21, 41));
    set_mtime(sandbox_.host("ARC/README"), local_time(1991, 12, 1, 12, 0));
    set_mtime(sandbox_.host("ARC/a long name.lzh"), local_time(2001, 7, 4, 0, 59));
    set_mtime(sandbox_.host("ARC/OLD.BAK"), local_time(1991, 11, 30, 16, 12));
    set_mtime(sandbox_.host("ARC/GAMES"), local_time(1991, 12, 21, 10, 5));
    set_mtime(sandbox_.host("ARC"), local_time(1991, 12, 21, 10, 2));
    // The root is the parent of ARC, so this is the date the ".." line of C:\ARC shows.
    set_mtime(sandbox_.root(), local_time(1990, 1, 1, 23, 0));
  }

  // Label and serial are asked of the view instead of being fixed in the tests. The serial prints
  // as two halves of four hex digits: 0x1A2B3C4D gives 1A2B-3C4D.
  std::string header() {
    std::string label = sandbox_.view().volume_label('C');
    char serial[16];
    std::uint32_t number = sandbox_.view().volume_serial('C');
    std::snprintf(serial, sizeof serial, "%04X-%04X", number >> 16, number & 0xFFFF);
    return (label.empty() ? std::string(" Volume in drive C has no label\r\n")
                          : " Volume in drive C is " + label + "\r\n") +
           " Volume Serial Number is " + serial + "\r\n";
  }

  // The output less its last line, which must be the free-space line (its
  // number changes as other programs write to the disk).
  std::string without_free_line(const std::string& out) {
    // The search starts at size - 3 to pass over the line end that closes the output, which begins
    // at size - 2. It finds the line end before the last line, so the output must have at least
    // two lines.
    std::size_t end = out.rfind("\r\n", out.size() - 3);
    std::string last = out.substr(end + 2);
    EXPECT_EQ(last.substr(28), " bytes free\r\n") << last;
    // The first character that is not a blank must also be the first digit, so nothing but blanks
    // stands before the number. Index 27 is column 28, where the number has to end.
    EXPECT_EQ(last.substr(0, 28).find_first_not_of(' '), last.substr(0, 28).find_first_of("0123456789"));
    EXPECT_TRUE(last[27] >= '0' && last[27] <= '9') << last;
    return out.substr(0, end + 2);
  }

  // Gives the real time of files that SetUp leaves undated, such as GAMES/LEVELS.LZH, so that
  // their expected lines can be built with entry_line.
  std::time_t mtime_of(std::string_view relative) {
    struct stat info {};
    ::stat(sandbox_.host(relative).c_str(), &info);
    return info.st_mtime;
  }

  Sandbox sandbox_;
};

// The count of 8 takes in "." and "..", two directories and four files, while directories add
// nothing to the 552 bytes. Capitals sort before small letters in host names, which puts "a long
// name.lzh" and "notes.lzh" after README although they are shown in upper case.
TEST_F(DirListing, DefaultListingOfADirectory) {
  Transcript result = sandbox_.run("DIR C:\\ARC");
  // Entries come in the view's order (by host name), aliases for long names.
  EXPECT_EQ(without_free_line(result.out), header() + crlf(" Directory of C:\\ARC\n"
                                        "\n"
                                        ".            <DIR>     12-21-91  10:02a\n"
                                        "..           <DIR>     01-01-90  11:00p\n"
                                        "GAMES        <DIR>     12-21-91  10:05a\n"
                                        "OLD      BAK <DIR>     11-30-91   4:12p\n"
                                        "PHOTOS   LZH       482 12-20-91   9:41p\n"
                                        "README              12 12-01-91  12:00p\n"
                                        "ALONGN~1 LZH         7 07-04-01  12:59a\n"
                                        "NOTES    LZH        51 11-02-91   3:07p\n"
                                        "        8 file(s)        552 bytes\n"));
  EXPECT_EQ(result.err, "");
}

// The dots are directories too and appear as "[.]" and "[..]". The totals are those of the default
// listing, since /W changes just how the entries are laid out.
TEST_F(DirListing, WideForm) {
  Transcript result = sandbox_.run("DIR/W C:\\ARC");
  EXPECT_EQ(without_free_line(result.out),
            header() + crlf(" Directory of C:\\ARC\n\n"
                            "[.]             [..]            [GAMES]         [OLD.BAK]       PHOTOS.LZH\n"
                            "README          ALONGN~1.LZH    NOTES.LZH\n"
                            "        8 file(s)        552 bytes\n"));
}

// OLD.BAK is an empty directory, so naming it lists its content, the two dots, and not its own
// entry. The root shows no dots. SetUp makes ARC alone; BIN and WORK come with the sandbox.
TEST_F(DirListing, PatternsAndTheRoot) {
  struct Case {
    std::string line;
    std::vector<std::string> entries;  // the names in columns 1-12 of the entry lines
  } cases[] = {
      {"DIR C:\\ARC\\*.LZH", {"PHOTOS   LZH", "ALONGN~1 LZH", "NOTES    LZH"}},
      {"DIR C:\\ARC\\README", {"README      "}},
      {"DIR C:\\ARC\\PHOTOS", {"PHOTOS   LZH"}},  // no extension: PHOTOS.*
      {"DIR C:\\ARC\\OLD.BAK", {".           ", "..          "}},
      {"DIR \\", {"ARC         ", "BIN         ", "WORK        "}},
  };
  for (const auto& c : cases) {
    Transcript result = sandbox_.run(c.line);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < result.out.size()) {
      std::size_t end = result.out.find("\r\n", start);
      std::string line = result.out.substr(start, end - start);
      // An entry line has 39 characters with the colon of the time at index 35. The length is not
      // enough by itself: the free-space line also has 39 characters, but an "f" at that index.
      if (line.size() == 39 && line[35] == ':') names.push_back(line.substr(0, 12));
      start = end + 2;
    }
    EXPECT_EQ(names, c.entries) << c.line;
  }
}

// The bare forms leave out the dots, even for "*.*". With /S a directory's own matches come first
// and its subdirectories after them, so LEVELS.LZH precedes DEEP\MORE.LZH. GAMES is entered
// although its name does not match *.LZH.
TEST_F(DirListing, BareForms) {
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"DIR C:\\ARC\\*.LZH /B", "PHOTOS.LZH\nALONGN~1.LZH\nNOTES.LZH\n"},
      {"DIR C:\\ARC\\*.LZH/S/B",
       "C:\\ARC\\PHOTOS.LZH\nC:\\ARC\\ALONGN~1.LZH\nC:\\ARC\\NOTES.LZH\n"
       "C:\\ARC\\GAMES\\LEVELS.LZH\nC:\\ARC\\GAMES\\DEEP\\MORE.LZH\n"},
      {"dir /b /s c:\\arc\\*.lzh",
       "C:\\ARC\\PHOTOS.LZH\nC:\\ARC\\ALONGN~1.LZH\nC:\\ARC\\NOTES.LZH\n"
       "C:\\ARC\\GAMES\\LEVELS.LZH\nC:\\ARC\\GAMES\\DEEP\\MORE.LZH\n"},
      {"DIR C:\\ARC\\GAMES /S /B",
       "C:\\ARC\\GAMES\\DEEP\nC:\\ARC\\GAMES\\LEVELS.LZH\nC:\\ARC\\GAMES\\DEEP\\MORE.LZH\n"
       "C:\\ARC\\GAMES\\DEEP\\MORE.TXT\n"},
      {"DIR C:\\ARC\\*.* /B", "GAMES\nOLD.BAK\nPHOTOS.LZH\nREADME\nALONGN~1.LZH\nNOTES.LZH\n"},
  };
  for (const auto& c : cases) {
    Transcript result = sandbox_.run(c.line);
    EXPECT_EQ(result.out, crlf(c.out)) << c.line;
    EXPECT_EQ(result.err, "") << c.line;
  }
}

// LOOP points back to ARC, above itself. DIR's recursion keeps no record of visited directories,
// so it depends on the view not reporting the link as a directory. The link is still listed by
// name, but nothing below it is.
TEST_F(DirListing, RecursiveListingNeverFollowsALink) {
  fs::create_directory_symlink(sandbox_.host("ARC"), sandbox_.host("ARC/GAMES/LOOP"));
  Transcript result = sandbox_.run("DIR C:\\ARC\\GAMES\\*.* /S /B");
  EXPECT_EQ(result.out, crlf("C:\\ARC\\GAMES\\DEEP\nC:\\ARC\\GAMES\\LEVELS.LZH\n"
                             "C:\\ARC\\GAMES\\LOOP\nC:\\ARC\\GAMES\\DEEP\\MORE.LZH\n"
                             "C:\\ARC\\GAMES\\DEEP\\MORE.TXT\n"));
}

// Without /B the volume header is written before the search, so it appears even when nothing
// matches. The message goes to the error stream, and no totals line may follow.
TEST_F(DirListing, NothingMatches) {
  struct Case {
    std::string line;
    bool headers;
  } cases[] = {
      {"DIR C:\\ARC\\*.ZIP", true},
      {"DIR C:\\ARC\\*.ZIP /B", false},
      {"DIR C:\\ARC\\*.ZIP /S /B", false},
      {"DIR C:\\ARC\\*.ZIP /S", true},
  };
  for (const auto& c : cases) {
    Transcript result = sandbox_.run(c.line);
    EXPECT_EQ(result.err, "File not found\r\n") << c.line;
    EXPECT_EQ(result.out.empty(), !c.headers) << c.line;
    EXPECT_EQ(result.out.find("file(s)"), std::string::npos) << c.line;
  }
}

// The sections add up to 3 + 1 + 1 = 5 files and 540 + 1 + 2 = 543 bytes. OLD.BAK has no match and
// so gets no section. The blank line opening each section is also what separates the first one
// from the volume header.
TEST_F(DirListing, RecursiveSectionsAndTheirTotals) {
  Transcript result = sandbox_.run("DIR C:\\ARC\\*.LZH /S");
  EXPECT_EQ(without_free_line(result.out),
            header() + crlf("\n Directory of C:\\ARC\n\n"
                            "PHOTOS   LZH       482 12-20-91   9:41p\n"
                            "ALONGN~1 LZH         7 07-04-01  12:59a\n"
                            "NOTES    LZH        51 11-02-91   3:07p\n"
                            "        3 file(s)        540 bytes\n") +
                crlf("\n Directory of C:\\ARC\\GAMES\n\n") +
                entry_line({"LEVELS.LZH", false, 1, mtime_of("ARC/GAMES/LEVELS.LZH")}) + "\r\n" +
                crlf("        1 file(s)          1 bytes\n") +
                crlf("\n Directory of C:\\ARC\\GAMES\\DEEP\n\n") +
                entry_line({"MORE.LZH", false, 2, mtime_of("ARC/GAMES/DEEP/MORE.LZH")}) + "\r\n" +
                crlf("        1 file(s)          2 bytes\n") +
                crlf("\nTotal files listed:\n        5 file(s)        543 bytes\n"));
}

// The first spelling sets the expected output for the others.
TEST_F(DirListing, OptionsGluedOrApartAndTheirErrors) {
  std::string expected = sandbox_.run("DIR C:\\ARC\\*.LZH /S /B").out;
  for (const char* line : {"DIR C:\\ARC\\*.LZH/S/B", "DIR /S /B C:\\ARC\\*.LZH",
                           "DIR/B/S C:\\ARC\\*.LZH", "DIR C:\\ARC\\*.LZH /s/b"}) {
    EXPECT_EQ(sandbox_.run(line).out, expected) << line;
  }
  EXPECT_EQ(sandbox_.run("DIR /X").err, "Invalid switch - /X\r\n");
  EXPECT_EQ(sandbox_.run("DIR A B").err, "Too many parameters - B\r\n");
  // The wildcard skips the check for an existing directory, so the error comes from looking up
  // C:\NOPE. "Q:" needs a sandbox without that drive.
  EXPECT_EQ(sandbox_.run("DIR C:\\NOPE\\*.*").err, "Path not found\r\n");
  EXPECT_EQ(sandbox_.run("DIR Q:").err, "Invalid drive specification\r\n");
}

TEST_F(DirListing, RedirectedListingHoldsItsOwnFile) {
  // ">" creates the file before DIR runs, so the listing shows it, empty.
  Transcript result = sandbox_.run("DIR *.* >VORNALE.XQ1");
  // The pattern names no directory, so the current one, C:\WORK, is listed. The line end before
  // VORNALE ties the match to the start of a line, and the 0 stands in column 22, the end of the
  // size field.
  EXPECT_EQ(result.out, "");
  std::string listing = sandbox_.read("WORK/VORNALE.XQ1");
  EXPECT_NE(listing.find("\r\nVORNALE  XQ1         0 "), std::string::npos) << listing;
  EXPECT_NE(listing.find(" Directory of C:\\WORK\r\n"), std::string::npos);
}

}  // namespace
}  // namespace command_test
