// The built-ins one line at a time: ECHO, redirection, CD, MD, RD, DEL, IF
// and external programs, through the interpreter in-process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

// The rows are one session and their order matters: "ECHO off" prints nothing but changes what the
// bare "ECHO" after it reports, and "ECHO ON" turns it back.
TEST(Echo, TextStateAndGluedForms) {
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"ECHO hello", "hello\r\n"},
      {"ECHO  two  blanks ", " two  blanks \r\n"},  // one separator goes, the rest stays
      {"ECHO.", "\r\n"},
      {"echo.", "\r\n"},
      {"ECHO", "ECHO is on\r\n"},
      {"ECHO   ", "ECHO is on\r\n"},
      {"ECHO \x1b[0m", "\x1b[0m\r\n"},
      {"ECHO \xFE LHA.EXE:", "\xFE LHA.EXE:\r\n"},
      {"@ECHO hidden", "hidden\r\n"},
      {"ECHO off", ""},
      {"ECHO", "ECHO is off\r\n"},
      {"ECHO ON", ""},
      {"ECHO", "ECHO is on\r\n"},
  };
  // Made once, outside the loop, because the ECHO state has to carry over from row to row.
  Sandbox sandbox;
  for (const auto& c : cases) EXPECT_EQ(sandbox.run(c.line).out, c.out) << c.line;
}

TEST(Redirection, CreatesEmptiesAppendsAndDiscards) {
  Sandbox sandbox;
  // Longer than what replaces it, so leftover bytes would show if the file were not emptied first.
  sandbox.write("WORK/OLD.TXT", "old content\r\n");
  EXPECT_EQ(sandbox.run("ECHO one >OLD.TXT").out, "");
  // The blank before ">" belongs to the text, hence "one " with a blank; "two>>" below has none
  // and gives "two".
  EXPECT_EQ(sandbox.read("WORK/OLD.TXT"), "one \r\n");
  sandbox.run("ECHO two>>OLD.TXT");
  EXPECT_EQ(sandbox.read("WORK/OLD.TXT"), "one \r\ntwo\r\n");
  // With the redirection in front, the command that remains starts with a blank, which must be
  // skipped before the name is looked up.
  sandbox.run(">C:\\ARC.TXT ECHO three");
  EXPECT_EQ(sandbox.read("ARC.TXT"), "three\r\n");
  Transcript discarded = sandbox.run("ECHO gone > NUL");
  EXPECT_EQ(discarded.out, "");
  // NUL discards the output, so no file of that name may appear on the host.
  EXPECT_FALSE(sandbox.exists("WORK/NUL"));
  // Input from a file, for a built-in's question and for a program.
  sandbox.write("WORK/YES.TXT", "Y\r\n");
  sandbox.write("WORK/SUB/X.TXT", "x");
  // Deleting a directory's files asks a question first; the "Y" in the file answers it, and the
  // vanished file proves that the answer was read.
  sandbox.run("DEL SUB <YES.TXT");
  EXPECT_FALSE(sandbox.exists("WORK/SUB/X.TXT"));
  // This program copies its input to its output, so getting the file's bytes back shows that the
  // redirection reaches an external process.
  sandbox.write("BIN/CAT.EXE", "#!/bin/sh\nexec /bin/cat\n");
  ::chmod(sandbox.host("BIN/CAT.EXE").c_str(), 0755);
  EXPECT_EQ(sandbox.run("CAT <YES.TXT").out, "Y\r\n");
  // Messages stay on standard error: a redirected file holds only output.
  Transcript failed = sandbox.run("MD \\WORK >LOG.TXT");
  EXPECT_EQ(failed.err, "Unable to create directory\r\n");
  EXPECT_EQ(sandbox.read("WORK/LOG.TXT"), "");
}

// Each command would create NEW if it ran, so its absence after every row shows that a bad
// redirection stops the line beforehand. That holds for a missing input file as well as for an
// output that cannot be created.
TEST(Redirection, BadTargetsDoNotRunTheCommand) {
  Sandbox sandbox;
  struct Case {
    std::string line;
    std::string err;
  } cases[] = {
      {"MD NEW >C:\\NOPE\\X.TXT", "File creation error\r\n"},
      {"MD NEW >", "Syntax error\r\n"},
      {"MD NEW <MISSING.TXT", "File not found\r\n"},
      {"MD NEW | MORE", "Syntax error\r\n"},
  };
  for (const auto& c : cases) {
    Transcript result = sandbox.run(c.line);
    EXPECT_EQ(result.err, c.err) << c.line;
    EXPECT_FALSE(sandbox.exists("WORK/NEW")) << c.line;
  }
  sandbox.write("WORK/RO.TXT", "keep");
  ::chmod(sandbox.host("WORK/RO.TXT").c_str(), 0444);
  EXPECT_EQ(sandbox.run("ECHO x >RO.TXT").err, "File creation error\r\n");
  // The refusal must come before the file is emptied, so the old content is still there.
  EXPECT_EQ(sandbox.read("WORK/RO.TXT"), "keep");
}

// The rows form a walk: each starts in the directory where the one before ended, so a row cannot
// be moved or removed alone. A dot at the end of a name is dropped ("DOCS."), "CD C:" reports
// instead of moving, and a failed change leaves the directory as it was.
TEST(ChangeDirectory, FormsAndReports) {
  Sandbox sandbox;
  fs::create_directories(sandbox.host("WORK/DOCS/IMG"));
  fs::create_directories(sandbox.host("ARC/OLD.BAK"));
  struct Case {
    std::string line;
    std::string out;
    std::string err;
    std::string current;  // the current directory afterwards
  } cases[] = {
      {"CD", "C:\\WORK\r\n", "", "C:\\WORK"},
      {"CD DOCS.", "", "", "C:\\WORK\\DOCS"},
      {"CD IMG", "", "", "C:\\WORK\\DOCS\\IMG"},
      {"CD..", "", "", "C:\\WORK\\DOCS"},
      {"CD ..", "", "", "C:\\WORK"},
      {"CD\\", "", "", "C:\\"},
      {"CD", "C:\\\r\n", "", "C:\\"},
      {"CHDIR ARC\\OLD.BAK", "", "", "C:\\ARC\\OLD.BAK"},
      {"CD C:\\WORK", "", "", "C:\\WORK"},
      {"CD C:", "C:\\WORK\r\n", "", "C:\\WORK"},
      {"CD NOPE", "", "Invalid directory\r\n", "C:\\WORK"},
      {"CD Q:\\", "", "Invalid drive specification\r\n", "C:\\WORK"},
      {"Q:", "", "Invalid drive specification\r\n", "C:\\WORK"},
      {"C:", "", "", "C:\\WORK"},
  };
  for (const auto& c : cases) {
    Transcript result = sandbox.run(c.line);
    EXPECT_EQ(result.out, c.out) << c.line;
    EXPECT_EQ(result.err, c.err) << c.line;
    // Checked after failures too, so an error that still moved the directory would be caught.
    EXPECT_EQ(sandbox.view().current_directory(), c.current) << c.line;
  }
  sandbox.run("CD DOCS");
  // The host process moves along with the DOS directory. canonical resolves links in the sandbox's
  // path, since current_path reports the resolved one.
  EXPECT_EQ(fs::current_path(), fs::canonical(sandbox.host("WORK/DOCS")));
  // The record the program reads back: CD's line in a file.
  sandbox.run("CD >..\\VORNALE.K1");
  EXPECT_EQ(sandbox.read("WORK/VORNALE.K1"), "C:\\WORK\\DOCS\r\n");
}

// The rows build on each other. The first creates ~VRN, so the later attempts to make it fail; "RD
// ~VRN" is refused while SUB is inside, and succeeds as RMDIR once SUB is gone.
TEST(MakeAndRemoveDirectory, RefusalsAndMessages) {
  Sandbox sandbox;
  // Gives RD a directory that is not empty and a path that is a file; both get the same message as
  // a missing one.
  sandbox.write("WORK/FULL/FILE.TXT", "x");
  struct Case {
    std::string line;
    std::string err;
  } cases[] = {
      {"MD ~VRN >NUL", ""},
      // Output to NUL takes the messages with it; a file or the screen does not.
      {"MD ~VRN >NUL", ""},
      {"MD ~VRN >c:\\nul.txt", ""},
      {"MD ~VRN", "Unable to create directory\r\n"},
      {"MKDIR C:\\WORK\\~VRN\\SUB", ""},
      {"MD", "Required parameter missing\r\n"},
      {"MD C:\\NOPE\\X", "Unable to create directory\r\n"},
      {"RD ~VRN", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RD ~VRN\\SUB", ""},
      {"RMDIR ~VRN", ""},
      {"RD FULL", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RD FULL\\FILE.TXT", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RD NOPE", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RD", "Required parameter missing\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(sandbox.run(c.line).err, c.err) << c.line;
  EXPECT_FALSE(sandbox.exists("WORK/~VRN"));
  EXPECT_TRUE(sandbox.exists("WORK/FULL/FILE.TXT"));
}

TEST(Delete, PatternsAndTheirMatches) {
  struct Case {
    std::string line;
    std::vector<std::string> remaining;
    std::string err;
  } cases[] = {
      {"DEL VORNALE.K??", {"VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"}, ""},
      {"DEL VORNALE.K?", {"VORNALE.K12", "VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"}, ""},
      {"DEL *.K1", {"VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "VORNALE.KXYZ", "SUB"}, ""},
      // The long name shows as an alias (VORNAL~1.KXY), which VORNALE.* misses.
      {"DEL VORNALE.*", {"KEEP.K1", "VORNALE.KXYZ", "SUB"}, ""},
      {"ERASE C:\\WORK\\VORNALE.XQ0",
       {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "KEEP.K1", "VORNALE.KXYZ", "SUB"},
       ""},
      {"DEL NOTHING.*",
       {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"},
       "File not found\r\n"},
      {"DEL SUB",  // a directory stands for its files, after the question
       {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"},
       ""},
      {"DEL VORNALE.K1 /P", {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"},
       "Invalid switch - /P\r\n"},
      {"DEL", {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1", "VORNALE.KXYZ", "SUB"},
       "Required parameter missing\r\n"},
  };
  for (const auto& c : cases) {
    // Each row deletes files, so each one gets a new sandbox with the full set.
    Sandbox sandbox;
    for (const char* name : {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1",
                             "vornale.kxyz"}) {
      sandbox.write(std::string("WORK/") + name, "x");
    }
    sandbox.write("WORK/SUB/INSIDE.TXT", "x");
    // The answer is offered to every row; it is there for "DEL SUB", which asks before deleting.
    Transcript result = sandbox.run(c.line, "Y\n");
    EXPECT_EQ(result.err, c.err) << c.line;
    std::vector<std::string> remaining;
    for (const char* name : {"VORNALE.K1", "VORNALE.K12", "VORNALE.K", "VORNALE.XQ0", "KEEP.K1",
                             "vornale.kxyz", "SUB"}) {
      if (sandbox.exists(std::string("WORK/") + name)) {
        // The host file has a lower-case name, while the tables list it in upper case.
        remaining.push_back(std::string(name) == "vornale.kxyz" ? "VORNALE.KXYZ" : name);
      }
    }
    // Vectors compare in order, so the expected lists must follow the order of the names in the
    // loop above.
    EXPECT_EQ(remaining, c.remaining) << c.line;
  }
}

// Only a "Y" in either case deletes. An "N" or the end of the input keeps the files, while "maybe"
// or an empty line leads on to the next answer. Eleven question marks, eight and three, cover all
// names just as "*.*" does, and a bare directory stands for all its files.
TEST(Delete, AllFilesAsksFirst) {
  struct Case {
    std::string line;
    std::string input;
    bool deleted;
  } cases[] = {{"DEL *.*", "Y\n", true},     {"DEL *.*", "y\r\n", true},
               {"DEL *.*", "N\n", false},    {"DEL *.*", "", false},
               {"DEL *.*", "maybe\nN\n", false}, {"DEL *.*", "\nY\n", true},
               {"DEL ????????.???", "Y\n", true}, {"DEL \\WORK", "Y\n", true},
               {"DEL C:\\WORK\\", "N\n", false}};
  for (const auto& c : cases) {
    Sandbox sandbox;
    sandbox.write("WORK/A.TXT", "x");
    sandbox.write("WORK/B", "x");
    fs::create_directories(sandbox.host("WORK/SUB"));
    Transcript result = sandbox.run(c.line, c.input);
    // rfind from position 0 tests for a prefix only, since more text may follow when the question
    // is not settled at once.
    EXPECT_EQ(result.out.rfind("All files in directory will be deleted!\r\nAre you sure (Y/N)?", 0), 0u)
        << c.line << " " << c.input;
    EXPECT_EQ(sandbox.exists("WORK/A.TXT"), !c.deleted) << c.line << " " << c.input;
    EXPECT_EQ(sandbox.exists("WORK/B"), !c.deleted) << c.line << " " << c.input;
    // DEL removes files, so the directory stays even after a "Y".
    EXPECT_TRUE(sandbox.exists("WORK/SUB"));
  }
}

TEST(Delete, ReadOnlyFilesAreRefusedOthersGo) {
  Sandbox sandbox;
  sandbox.write("WORK/A.LZH", "x");
  sandbox.write("WORK/B.LZH", "x");
  sandbox.write("WORK/C.LZH", "x");
  ::chmod(sandbox.host("WORK/B.LZH").c_str(), 0444);
  EXPECT_EQ(sandbox.run("DEL B.LZH").err, "Access denied\r\n");
  // A.LZH and C.LZH both go although B.LZH is refused, so one refusal does not end the run. The
  // message comes once, for the one file that was refused.
  EXPECT_EQ(sandbox.run("DEL *.LZH").err, "Access denied\r\n");
  EXPECT_FALSE(sandbox.exists("WORK/A.LZH"));
  EXPECT_TRUE(sandbox.exists("WORK/B.LZH"));
  EXPECT_FALSE(sandbox.exists("WORK/C.LZH"));
}

TEST(If, ConditionsAndNesting) {
  Sandbox sandbox;
  sandbox.write("WORK/THERE.ZIP", "x");
  fs::create_directories(sandbox.host("WORK/DIRONLY"));
  sandbox.fake_program("SEVEN.EXE", 7);
  // Sets the level to 7 for the rows below. "IF ERRORLEVEL n" means n or higher, so 7 and 0 hold
  // and 8 does not.
  sandbox.run("SEVEN");
  // ASSERT ends the test here, since the ERRORLEVEL rows mean nothing with another level.
  ASSERT_EQ(sandbox.interpreter().errorlevel(), 7);
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"IF EXIST THERE.ZIP ECHO yes", "yes\r\n"},
      {"if exist there.zip echo yes", "yes\r\n"},
      {"IF EXIST C:\\WORK\\THERE.ZIP ECHO yes", "yes\r\n"},
      {"IF EXIST TH?RE.* ECHO yes", "yes\r\n"},
      {"IF EXIST MISSING.ZIP ECHO yes", ""},
      {"IF NOT EXIST MISSING.ZIP ECHO no", "no\r\n"},
      {"IF EXIST DIRONLY ECHO yes", ""},  // directories are not files
      {"IF EXIST DIRONLY\\NUL ECHO yes", "yes\r\n"},
      {"IF EXIST NOPE\\NUL ECHO yes", ""},
      {"IF ERRORLEVEL 7 ECHO yes", "yes\r\n"},
      {"IF ERRORLEVEL 8 ECHO yes", ""},
      {"IF ERRORLEVEL 0 ECHO yes", "yes\r\n"},
      {"IF NOT ERRORLEVEL 8 ECHO below", "below\r\n"},
      {"IF abc==abc ECHO same", "same\r\n"},
      {"IF abc == abc ECHO same", "same\r\n"},
      {"IF abc==ABC ECHO same", ""},
      {"IF NOT abc==ABC ECHO differ", "differ\r\n"},
      {"IF ERRORLEVEL 0 IF EXIST THERE.ZIP ECHO both", "both\r\n"},
      {"IF ERRORLEVEL 0 IF EXIST MISSING.ZIP ECHO both", ""},
      {"IF ERRORLEVEL 1 IF NOT ERRORLEVEL 8 IF x==x ECHO deep", "deep\r\n"},
  };
  // All rows share the one level, so neither IF nor ECHO may change it: the last row still needs a
  // value from 1 to 7. File names match in either case, but "==" compares exactly, so abc and ABC
  // differ.
  for (const auto& c : cases) {
    Transcript result = sandbox.run(c.line);
    EXPECT_EQ(result.out, c.out) << c.line;
    EXPECT_EQ(result.err, "") << c.line;
  }
  // Lines that break off before their command, a level that is not a number, an empty left side
  // and an "==" pulled apart by a blank are all refused alike.
  for (const char* line : {"IF EXIST", "IF EXIST THERE.ZIP", "IF ERRORLEVEL x ECHO y",
                           "IF ==x ECHO y", "IF a= =a ECHO y", "IF NOT"}) {
    EXPECT_EQ(sandbox.run(line).err, "Syntax error\r\n") << line;
  }
}

// The exit codes differ between programs of the same base name, so the level tells which one ran.
TEST(ExternalPrograms, SearchOrderArgumentsAndExitCodes) {
  Sandbox sandbox;
  sandbox.fake_program("TOOL.EXE", 3);
  sandbox.fake_program("TOOL.COM", 1);
  sandbox.fake_program("tool.bat.EXE", 9);
  sandbox.fake_program("lower.exe", 5);
  sandbox.fake_program("TOOL.TXT", 9);

  sandbox.run("TOOL a  b");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 1);  // .COM before .EXE
  // The two blanks between the arguments are gone: the program gets separate words, not the raw
  // text.
  EXPECT_EQ(sandbox.read("BIN/TOOL.COM.log"), "a b\n");
  // A given extension is taken as it is, so the .COM file no longer wins.
  sandbox.run("TOOL.EXE x");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 3);
  sandbox.run("LOWER");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 5);
  sandbox.run("tool.exe >OUT.TXT");
  // The log grows with each run: "x" from the earlier call, then an empty line for the one without
  // arguments.
  EXPECT_EQ(sandbox.read("BIN/TOOL.EXE.log"), "x\n\n");  // redirection is not an argument

  for (const char* line : {"TOOL.TXT", "NOSUCH", "C:\\BIN\\NOSUCH.EXE", "/X", "TOOL.BAT.EXE"}) {
    // A value that none of the programs here returns, so a level that was touched would show.
    sandbox.interpreter().set_errorlevel(42);
    EXPECT_EQ(sandbox.run(line).err, "Bad command or file name\r\n") << line;
    EXPECT_EQ(sandbox.interpreter().errorlevel(), 42) << line;  // unchanged
  }
  sandbox.write("BIN/KILLED.EXE", "#!/bin/sh\nkill -TERM $$\n");
  ::chmod(sandbox.host("BIN/KILLED.EXE").c_str(), 0755);
  sandbox.run("KILLED");
  // A program ended by a signal reports 128 plus its number; SIGTERM is 15, which gives 143.
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 128 + 15);
  // The current directory comes before PATH; a path is searched only there.
  sandbox.fake_program("LOCAL.EXE", 0);
  // fake_program puts its file in BIN. Moving the first one to WORK and making a second gives two
  // programs of one name, with exit codes 0 and 6.
  fs::rename(sandbox.host("BIN/LOCAL.EXE"), sandbox.host("WORK/LOCAL.EXE"));
  sandbox.fake_program("LOCAL.EXE", 6);
  sandbox.run("LOCAL");
  // The level was 143 before, so 0 can only come from the copy in WORK.
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 0);
  sandbox.run("C:\\BIN\\LOCAL");
  EXPECT_EQ(sandbox.interpreter().errorlevel(), 6);
}

TEST(ExternalPrograms, OutputGoesWhereTheLineSends) {
  Sandbox sandbox;
  // Writes one line to each stream, so a mix-up of the two would show.
  sandbox.write("BIN/SAY.EXE", "#!/bin/sh\necho \"out:$1\"\necho \"err:$1\" >&2\nexit 0\n");
  ::chmod(sandbox.host("BIN/SAY.EXE").c_str(), 0755);
  Transcript direct = sandbox.run("SAY hi");
  // A program's output passes through unchanged and ends in a bare line feed, where a built-in
  // writes CR LF.
  EXPECT_EQ(direct.out, "out:hi\n");
  EXPECT_EQ(direct.err, "err:hi\n");
  Transcript redirected = sandbox.run("SAY there >SAID.TXT");
  EXPECT_EQ(redirected.out, "");
  EXPECT_EQ(sandbox.read("WORK/SAID.TXT"), "out:there\n");
  // A metacharacter of a host shell is only an argument.
  Transcript quoted = sandbox.run("SAY $(touch;INJECTED)");
  // The semicolon does not split the word either: an external program's arguments are separated at
  // blanks, not at the wider set of DOS delimiters.
  EXPECT_EQ(quoted.out, "out:$(touch;INJECTED)\n");
  EXPECT_FALSE(sandbox.exists("WORK/INJECTED"));
}

TEST(Lines, AnyBytesAnyLengthGiveAMessage) {
  Sandbox sandbox;
  std::string all_bytes;
  // Starts at 1 and so leaves out the zero byte; the line feed, the pipe and the redirection signs
  // are all included.
  for (int c = 1; c < 256; ++c) all_bytes.push_back(static_cast<char>(c));
  for (const std::string& line :
       {all_bytes, std::string(5000, 'A'), std::string(5000, '>'), std::string("\xFF\xFE:\\"),
        std::string("IF ") + std::string(3000, '='), std::string(200, '%'),
        std::string("DIR ") + std::string(300, '\\')}) {
    sandbox.run(line);  // must not crash or hang
  }
  // The limit must lie below 5000 characters but above the nested line that follows, which has 400
  // * 8 + 9 = 3209.
  EXPECT_EQ(sandbox.run(std::string(5000, 'A')).err, "Line too long\r\n");
  std::string nested;
  // Each "IF 1==1 " is true and hands the rest of the line on, so the ECHO is reached only through
  // 400 levels of nesting.
  for (int i = 0; i < 400; ++i) nested += "IF 1==1 ";
  EXPECT_EQ(sandbox.run(nested + "ECHO deep").out, "deep\r\n");
}

}  // namespace
}  // namespace command_test
