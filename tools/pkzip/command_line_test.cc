/*
 * Feeds short argument lists to parse_command_line and compares the Options it returns, or the
 * text left in `problem` when it refuses them. Wherever the PKZIP variable's value is varied,
 * default_options_problem gets the same value, so the check at the program's start and the full
 * parse must agree. The two path helpers are tested apart, on plain strings.
 */
#include "tools/pkzip/command_line.h"

#include <gtest/gtest.h>

namespace pkzip {
namespace {

TEST(CompressionOptions, EachLetterGluedOrApartAndTheLastOneGivenWins) {
  struct Case {
    std::string defaults;            // the PKZIP variable
    std::vector<std::string> words;  // the command line's options
    Compression compression;
    bool recurse;
  };
  // In "-rpef" the "e" takes the "f" after it as its level, while in "-exR" the word goes on after
  // the level, so "R" still turns recursion on.
  const Case cases[] = {
      {"", {}, Compression::normal, false},
      {"", {"-e0"}, Compression::store, false},
      {"", {"-ES"}, Compression::super_fast, false},
      {"", {"-rpef"}, Compression::fast, true},
      {"", {"-eN", "-r"}, Compression::normal, true},
      {"", {"-exR"}, Compression::maximal, true},
      {"", {"-es", "-ex"}, Compression::maximal, false},
      {"-ef", {}, Compression::fast, false},
      {"  -ef\t-r ", {}, Compression::fast, true},
      {"-ef", {"-e0"}, Compression::store, false},   // the command line comes after
      {"-ex -es", {"-p"}, Compression::super_fast, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.words;
    // Every case needs an archive name, since options alone are refused. Pushed last, it leaves
    // the first option at the front for the failure messages.
    arguments.push_back("BASE");
    std::string problem;
    const std::optional<Options> options = parse_command_line(arguments, c.defaults, problem);
    ASSERT_TRUE(options) << c.defaults << ": " << problem;
    EXPECT_EQ(options->compression, c.compression) << c.defaults << " " << arguments.front();
    EXPECT_EQ(options->recurse, c.recurse) << c.defaults << " " << arguments.front();
    EXPECT_EQ(options->archive, "BASE");
    EXPECT_EQ(default_options_problem(c.defaults), "");
  }
}

TEST(CompressionOptions, AnUnknownOptionIsRefusedAndTheVariableNamedWhenItHoldsIt) {
  // In "-rpe" the word ends before the level letter. The message quotes the whole word, not just
  // the letter that failed.
  for (const std::string word : {"-e", "-e1", "-ez", "-rpe", "-e9x"}) {
    std::string problem;
    EXPECT_FALSE(parse_command_line({word, "BASE"}, "", problem)) << word;
    EXPECT_EQ(problem, "Unknown option: " + word);
  }
  // "BASE" would be a good archive name on the command line, but the variable may hold options
  // only. A lone "-" is refused too.
  for (const std::string defaults : {"-e2", "-ef -q", "BASE", "-ef -"}) {
    std::string problem;
    EXPECT_FALSE(parse_command_line({"BASE"}, defaults, problem)) << defaults;
    EXPECT_NE(problem.find("PKZIP variable"), std::string::npos) << problem;
    EXPECT_EQ(default_options_problem(defaults), problem);
  }
}

TEST(CommandLine, ArchiveNamesAndFileSpecs) {
  EXPECT_EQ(archive_path_with_extension("C:\\EXPORT\\ALLO"), "C:\\EXPORT\\ALLO.ZIP");
  // The dot in the folder "ARC.V2" is no extension: only the last component counts.
  EXPECT_EQ(archive_path_with_extension("ARC.V2\\ALLO"), "ARC.V2\\ALLO.ZIP");
  EXPECT_EQ(archive_path_with_extension("ALLO.ZIP"), "ALLO.ZIP");
  EXPECT_EQ(archive_path_with_extension("ALLO.OLD"), "ALLO.OLD");
  struct Case {
    std::string spec, folder, pattern;
  };
  // "C:\\" keeps its backslash because "C:" alone means the drive's current directory. A spec
  // ending in a backslash has an empty pattern, which becomes "*.*".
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
  // "x" is a level only right after "e", so "-rx" fails.
  EXPECT_FALSE(parse_command_line({"-rx", "BASE"}, "", problem));
  EXPECT_FALSE(parse_command_line({"-r"}, "", problem));
}

}  // namespace
}  // namespace pkzip
