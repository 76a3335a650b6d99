// Names of every kind through LHA.EXE (read in the archive's code page,
// written in UTF-8) and PKZIP.EXE (ZIP names every reader gets right), read
// back by the name field's own bytes, as a DOS reader does, and by Info-ZIP
// unzip, bsdtar, 7-Zip and Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "tests/support/test_support.h"
#include "tests/support/lha_test_support.h"
#include "tests/support/lzh_builder.h"

namespace lha_test {
namespace {

using test_support::find_command;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

// One central directory entry as the archive holds it.
struct StoredName {
  std::string bytes;
  bool utf8_flag = false;
  std::string unicode_path;  // the UTF-8 of a 0x7075 field; "" without one
};

std::uint32_t le(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data.at(at + i));
  return value;
}

std::vector<StoredName> central_names(const std::string& zip) {
  std::vector<StoredName> names;
  const std::size_t end = zip.rfind("PK\5\6");
  if (end == std::string::npos) return names;
  for (std::size_t at = le(zip, end + 16, 4); zip.compare(at, 4, "PK\1\2") == 0;) {
    const std::size_t name_length = le(zip, at + 28, 2);
    const std::size_t extra_length = le(zip, at + 30, 2);
    StoredName name{zip.substr(at + 46, name_length), (le(zip, at + 8, 2) & 0x800) != 0, ""};
    for (std::size_t pos = at + 46 + name_length; pos + 4 <= at + 46 + name_length + extra_length;) {
      const std::size_t size = le(zip, pos + 2, 2);
      if (le(zip, pos, 2) == 0x7075 && size > 5) name.unicode_path = zip.substr(pos + 9, size - 5);
      pos += 4 + size;
    }
    names.push_back(name);
    at += 46 + name_length + extra_length + le(zip, at + 32, 2);
  }
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The names each reader reads from the ZIP, in UTF-8; nothing for a reader
// this machine lacks.
std::map<std::string, std::vector<std::string>> names_read_back(const fs::path& zip, const fs::path& work) {
  const std::map<std::string, std::string> utf8_locale = {{"LC_ALL", "C.UTF-8"}};
  std::map<std::string, std::vector<std::string>> read;
  if (const fs::path unzip = find_command("unzip"); !unzip.empty()) {
    const fs::path out = work / "unzipped";
    fs::create_directories(out);
    const auto run = run_process(unzip, {"-q", zip.string(), "-d", out.string()}, work, utf8_locale);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const auto& item : fs::directory_iterator(out)) read["unzip"].push_back(item.path().filename());
  }
  if (const fs::path bsdtar = find_command("bsdtar"); !bsdtar.empty()) {
    const auto run = run_process(bsdtar, {"-tf", zip.string()}, work, utf8_locale);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    read["bsdtar"] = lines_of(run.out);
  }
  if (const fs::path seven = find_command("7z"); !seven.empty()) {
    const auto run = run_process(seven, {"l", "-slt", "-sccUTF-8", zip.string()}, work, utf8_locale);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : lines_of(run.out)) {
      if (line.rfind("Path = ", 0) == 0 && line != "Path = " + zip.string()) read["7z"].push_back(line.substr(7));
    }
  }
  if (const fs::path python = find_command("python3"); !python.empty()) {
    const auto run = run_process(
        python,
        {"-c", "import sys, zipfile; sys.stdout.buffer.write(''.join(n + '\\n' for n in "
               "zipfile.ZipFile(sys.argv[1]).namelist()).encode())",
         zip.string()},
        work, utf8_locale);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    read["python"] = lines_of(run.out);
  }
  return read;
}

struct NameCase {
  const char* what;
  BuiltEntry entry;
  const char* code_page;     // VORNALE_CODEPAGE
  std::string host_name;     // as extracted into ~VRN
  StoredName stored;         // as PKZIP.EXE stores it
  const char* line_part;     // in LHA.EXE's output
};

TEST(NamesRoundTrip, EveryKindOfNameReadsBackRightInEveryReader) {
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT";  // 日本語.TXT
  const std::string unicode = "\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt";  // ünïcödé.txt
  const NameCase cases[] = {
      {"code page 437, level 0", {.name = "CAF\x90.TXT", .data = "a", .level = 0}, "",
       "CAF\xC3\x89.TXT", {"CAF\x90.TXT", false, "CAF\xC3\x89.TXT"}, "Extracting CAF\x90.TXT ... ok\r\n"},
      {"Shift_JIS at 932", {.name = "\x93\xFA\x96\x7B\x8C\xEA.TXT", .data = "b", .level = 0}, "932",
       japanese, {japanese, true, ""}, "Extracting ???.TXT ... ok\r\n"},
      {"Shift_JIS guessed", {.name = "\x93\xFA\x96\x7B\x8C\xEA.TXT", .data = "b", .level = 0}, "auto",
       japanese, {japanese, true, ""}, "Code page 932 guessed from the names.\r\n"},
      // "ソフト": the second byte of "ソ" is 0x5C, no folder separator.
      {"Shift_JIS with a 0x5C byte", {.name = "\x83\x5C\x83\x74\x83\x67.TXT", .data = "c", .level = 0}, "932",
       "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT", {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT", true, ""},
       "Extracting ???.TXT ... ok\r\n"},
      {"UTF-8 from Unix, level 2", {.name = unicode, .data = "d", .level = 2, .os = 'U'}, "", unicode,
       {"\x81n\x8b" "c\x94" "d\x82.txt", false, unicode}, "Extracting \x81n\x8b" "c\x94" "d\x82.txt ... ok\r\n"},
      {"UTF-8 in a DOS level 2 header", {.name = japanese, .data = "d", .level = 2}, "932", japanese,
       {japanese, true, ""}, "Extracting ???.TXT ... ok\r\n"},
      {"Latin-1 from Java LHA at 1252", {.name = "caf\xE9.txt", .data = "e", .level = 2, .os = 'J'}, "1252",
       "caf\xC3\xA9.txt", {"caf\x82.txt", false, "caf\xC3\xA9.txt"}, "Extracting caf\x82.txt ... ok\r\n"},
      // Byte FF, the DOS blank of Alt+255, is a character of the name at
      // every level, never a folder separator.
      {"Alt+255 in a level 0 name", {.name = "SECRET\xFF.TXT", .data = "s", .level = 0}, "437",
       "SECRET\xC2\xA0.TXT", {"SECRET\xFF.TXT", false, "SECRET\xC2\xA0.TXT"}, "Extracting SECRET\xFF.TXT ... ok\r\n"},
      {"Alt+255 in a level 1 name", {.name = "SECRET\xFF.TXT", .data = "s", .level = 1}, "437",
       "SECRET\xC2\xA0.TXT", {"SECRET\xFF.TXT", false, "SECRET\xC2\xA0.TXT"}, "Extracting SECRET\xFF.TXT ... ok\r\n"},
      {"Alt+255 in a level 2 name", {.name = "SECRET\xFF.TXT", .data = "s", .level = 2}, "437",
       "SECRET\xC2\xA0.TXT", {"SECRET\xFF.TXT", false, "SECRET\xC2\xA0.TXT"}, "Extracting SECRET\xFF.TXT ... ok\r\n"},
      // "Á" is in code page 850, not in 437.
      {"code page 850", {.name = "\xB5NGEL.TXT", .data = "f", .level = 0}, "850", "\xC3\x81NGEL.TXT",
       {"\xC3\x81NGEL.TXT", true, ""}, "Extracting ?NGEL.TXT ... ok\r\n"},
      {"bytes not in code page 932", {.name = "\x93.TXT", .data = "g", .level = 0}, "932", "\x93.TXT",
       {"\x93.TXT", false, ""}, "(name kept as stored: not readable in code page 932)"},
      // 200 bytes of "═", 600 in UTF-8: more than a host name holds.
      {"a name too long in UTF-8", {.name = std::string(200, '\xCD') + ".TXT", .data = "h", .level = 0}, "",
       std::string(200, '\xCD') + ".TXT", {std::string(200, '\xCD') + ".TXT", false, ""},
       "(name kept as stored: too long in UTF-8)"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir sandbox;
    write_file(sandbox.path() / "A.LZH", build_lzh({c.entry}));
    const std::map<std::string, std::string> env = {{"VORNALE_DRIVES", "C=" + sandbox.path().string()},
                                                    {"VORNALE_CODEPAGE", c.code_page}};
    const auto extracted = run_process(test_support::bin_dir() / "LHA.EXE", {"x", "A.LZH", "~VRN\\"},
                                       sandbox.path(), env);
    ASSERT_EQ(extracted.exit_code, 0) << extracted.out << extracted.err;
    EXPECT_NE(extracted.out.find(c.line_part), std::string::npos) << extracted.out;
    EXPECT_EQ(snapshot(sandbox.path() / "~VRN"), (std::map<std::string, std::string>{{c.host_name, c.entry.data}}));

    const auto packed = run_process(test_support::bin_dir() / "PKZIP.EXE", {"-r", "-p", "A", "~VRN\\*.*"},
                                    sandbox.path(), env);
    ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
    const std::vector<StoredName> stored = central_names(read_file(sandbox.path() / "A.ZIP"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bytes, c.stored.bytes);
    EXPECT_EQ(stored[0].utf8_flag, c.stored.utf8_flag);
    EXPECT_EQ(stored[0].unicode_path, c.stored.unicode_path);

    // Bytes kept as stored read back as bytes, each reader its own way.
    if (c.host_name == c.stored.bytes && !c.stored.utf8_flag) continue;
    const auto read_back = names_read_back(sandbox.path() / "A.ZIP", sandbox.path());
    for (const auto& [reader, names] : read_back) EXPECT_EQ(names, std::vector<std::string>{c.host_name}) << reader;
  }
}

// libzip reads the Unicode Path field in place of the name: the entries an
// update keeps must still be written in code page 437 with the field beside.
TEST(NamesRoundTrip, AnUpdateKeepsTheNamesDosReadersRead) {
  TempDir sandbox;
  const std::map<std::string, std::string> env = {{"VORNALE_DRIVES", "C=" + sandbox.path().string()}};
  const fs::path vrn = sandbox.path() / "~VRN";
  fs::create_directories(vrn / "d\xC3\xA9");
  write_file(vrn / "d\xC3\xA9" / "\xC3\xA9t\xC3\xA9.txt", "kept");
  const auto pack = [&] {
    const auto packed = run_process(test_support::bin_dir() / "PKZIP.EXE", {"-r", "-p", "A", "~VRN\\*.*"},
                                    sandbox.path(), env);
    EXPECT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  };
  pack();
  fs::remove_all(vrn);
  fs::create_directories(vrn);
  write_file(vrn / "NEW.TXT", "added");
  pack();
  const std::vector<StoredName> stored = central_names(read_file(sandbox.path() / "A.ZIP"));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].bytes, "d\x82/");
  EXPECT_EQ(stored[0].unicode_path, "d\xC3\xA9/");
  EXPECT_EQ(stored[1].bytes, "d\x82/\x82t\x82.txt");
  EXPECT_EQ(stored[1].unicode_path, "d\xC3\xA9/\xC3\xA9t\xC3\xA9.txt");
  EXPECT_FALSE(stored[0].utf8_flag || stored[1].utf8_flag);
  EXPECT_EQ(stored[2].bytes, "NEW.TXT");
  for (const auto& [reader, names] : names_read_back(sandbox.path() / "A.ZIP", sandbox.path())) {
    // unzip: what it made at the top; the others: every entry, folders each its own way.
    const std::string file = reader == "unzip" ? "d\xC3\xA9" : "d\xC3\xA9/\xC3\xA9t\xC3\xA9.txt";
    EXPECT_NE(std::find(names.begin(), names.end(), file), names.end()) << reader;
    EXPECT_NE(std::find(names.begin(), names.end(), "NEW.TXT"), names.end()) << reader;
  }
}

// A DOS packer stores names in code page 437, unmarked: the host file that
// stores as that name is the entry's own, merged when it holds the same
// bytes and named in the line when it does not.
TEST(NamesRoundTrip, AnArchiveOfADosPackerTakesTheFileOfItsCodePage437Name) {
  struct Case {
    const char* contents;
    int exit_code;
    const char* err;
  };
  const Case cases[] = {
      {"same", 0, ""},
      {"other", 9, "PKZIP: C:\\A.ZIP already holds CAF\x90.TXT with other contents; the archive is unchanged\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    TempDir sandbox;
    const std::map<std::string, std::string> env = {{"VORNALE_DRIVES", "C=" + sandbox.path().string()}};
    const fs::path vrn = sandbox.path() / "~VRN";
    fs::create_directories(vrn);
    // An ASCII name of the same length, turned into the DOS packer's bytes.
    write_file(vrn / "CAF#.TXT", "same");
    ASSERT_EQ(run_process(test_support::bin_dir() / "PKZIP.EXE", {"A", "~VRN\\*.*"}, sandbox.path(), env).exit_code, 0);
    std::string dos_zip = read_file(sandbox.path() / "A.ZIP");
    for (std::size_t at; (at = dos_zip.find("CAF#.TXT")) != std::string::npos;) dos_zip[at + 3] = '\x90';
    write_file(sandbox.path() / "A.ZIP", dos_zip);
    fs::remove(vrn / "CAF#.TXT");
    write_file(vrn / "CAF\xC3\x89.TXT", c.contents);

    const auto packed = run_process(test_support::bin_dir() / "PKZIP.EXE", {"A", "~VRN\\*.*"}, sandbox.path(), env);
    EXPECT_EQ(packed.exit_code, c.exit_code) << packed.out << packed.err;
    EXPECT_EQ(packed.err, c.err);
    const std::vector<StoredName> stored = central_names(read_file(sandbox.path() / "A.ZIP"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bytes, "CAF\x90.TXT");
  }
}

// Code page 932 has characters twice (NEC's and IBM's rows): two stored
// names that read as one name are twins, the second refused.
TEST(NamesRoundTrip, TwoStoredNamesOfOneUnicodeNameAreTwins) {
  TempDir sandbox;
  write_file(sandbox.path() / "A.LZH", build_lzh({{.name = "\x81\xE0.TXT", .data = "first", .level = 0},
                                                  {.name = "\x87\x90.TXT", .data = "second", .level = 0}}));
  const auto extracted = run_process(test_support::bin_dir() / "LHA.EXE", {"x", "A.LZH", "~VRN\\"}, sandbox.path(),
                                     {{"VORNALE_DRIVES", "C=" + sandbox.path().string()}, {"VORNALE_CODEPAGE", "932"}});
  EXPECT_EQ(extracted.exit_code, 1) << extracted.out;
  EXPECT_NE(extracted.out.find("Extracting ?.TXT ... refused: already exists"), std::string::npos) << extracted.out;
  EXPECT_EQ(snapshot(sandbox.path() / "~VRN"),
            (std::map<std::string, std::string>{{"\xE2\x89\x92.TXT", "first"}}));
}

}  // namespace
}  // namespace lha_test
