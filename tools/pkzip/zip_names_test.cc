#include "tools/pkzip/zip_names.h"

#include <gtest/gtest.h>

#include "tools/pkzip/command_line.h"

namespace pkzip {
namespace {

TEST(ZipNames, OnlyValidUtf8WithOtherCharactersIsMarkedUtf8) {
  struct Case {
    std::string name;
    zip_flags_t flags;
  };
  const Case cases[] = {
      {"SUB/A.TXT", ZIP_FL_ENC_GUESS},
      {"\xC3\xA9t\xC3\xA9.txt", ZIP_FL_ENC_UTF_8},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", ZIP_FL_ENC_UTF_8},
      {"CAF\x82.TXT", ZIP_FL_ENC_CP437},         // code page 437 byte
      {"\xC3", ZIP_FL_ENC_CP437},                // cut short
      {"\xC0\xAF", ZIP_FL_ENC_CP437},            // overlong "/"
      {"\xED\xA0\x80", ZIP_FL_ENC_CP437},        // surrogate
      {"\xF4\x90\x80\x80", ZIP_FL_ENC_CP437},    // past U+10FFFF
      {"caf\xC3\xA9\x08.txt", ZIP_FL_ENC_GUESS},   // a control byte cannot be marked
      {"caf\xC3\xA9\t.txt", ZIP_FL_ENC_UTF_8},     // a tab can
  };
  for (const Case& c : cases) EXPECT_EQ(name_encoding(c.name), c.flags) << c.name;
}

TEST(CommandLine, ArchiveNamesAndFileSpecs) {
  EXPECT_EQ(archive_path_with_extension("C:\\EXPORT\\ALLO"), "C:\\EXPORT\\ALLO.ZIP");
  EXPECT_EQ(archive_path_with_extension("ARC.V2\\ALLO"), "ARC.V2\\ALLO.ZIP");
  EXPECT_EQ(archive_path_with_extension("ALLO.ZIP"), "ALLO.ZIP");
  EXPECT_EQ(archive_path_with_extension("ALLO.OLD"), "ALLO.OLD");
  struct Case {
    std::string spec, folder, pattern;
  };
  const Case cases[] = {
      {"~VRN\\*.*", "~VRN", "*.*"},     {"*.*", "", "*.*"},       {"C:\\*.TXT", "C:\\", "*.TXT"},
      {"\\A\\B\\*.*", "\\A\\B", "*.*"}, {"C:*.*", "C:", "*.*"},   {"~VRN\\", "~VRN", "*.*"},
      {"A/B/F.TXT", "A/B", "F.TXT"},
  };
  for (const Case& c : cases) {
    const SpecParts parts = split_spec(c.spec);
    EXPECT_EQ(parts.folder, c.folder) << c.spec;
    EXPECT_EQ(parts.pattern, c.pattern) << c.spec;
  }
}

TEST(CommandLine, OptionsInAnyCaseGluedOrApart) {
  std::string problem;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-r", "-p", "BASE", "~VRN\\*.*"}, {"-RP", "BASE", "~VRN\\*.*"}, {"-pR", "BASE", "~VRN\\*.*"}}) {
    const auto options = parse_command_line(args, "", problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_TRUE(options->recurse && options->keep_paths);
    EXPECT_EQ(options->archive, "BASE");
    EXPECT_EQ(options->specs, std::vector<std::string>{"~VRN\\*.*"});
  }
  const auto bare = parse_command_line({"BASE"}, "", problem);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->recurse || bare->keep_paths);
  EXPECT_EQ(bare->specs, std::vector<std::string>{"*.*"});
  EXPECT_FALSE(parse_command_line({"-rx", "BASE"}, "", problem));
  EXPECT_FALSE(parse_command_line({"-r"}, "", problem));
}

}  // namespace
}  // namespace pkzip
