// The man page renders without a warning and man shows its synopsis.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

const std::string kManPage = std::string(VORNALE_SOURCE_DIR) + "/doc/vornale.1";

TEST(ManPage, RendersWithoutWarningsAndShowsTheSynopsis) {
  // Both tools are needed: groff checks the source for warnings, man gives the text the rest of
  // the test reads.
  if (!test_support::have_command("groff") || !test_support::have_command("man")) {
    GTEST_SKIP() << "no groff or man";
  }
  // -z drops the formatted page and -ww turns on every warning, so whatever groff has to say lands
  // in err. The exit code alone is not enough, since groff can warn and still exit with 0.
  auto rendered = test_support::run_process("/usr/bin/groff", {"-man", "-ww", "-z", kManPage}, "/");
  EXPECT_EQ(rendered.exit_code, 0);
  EXPECT_EQ(rendered.err, "");

  // cat as the pager keeps man from waiting at a screen, and the fixed width and locale keep the
  // line breaks the same on every machine.
  auto shown = test_support::run_process("/usr/bin/man", {"-l", kManPage}, "/",
                                         {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"},
                                          {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  const std::size_t synopsis = shown.out.find("SYNOPSIS");
  // Stops the test here, because substr below throws when it is given npos as its start.
  ASSERT_NE(synopsis, std::string::npos) << shown.out;
  const std::string part = shown.out.substr(synopsis, shown.out.find("DESCRIPTION") - synopsis);
  for (const char* line : {"vornale 'fichier[/S] [/N]'", "vornale [-n|--dry-run] [--] spec",
                           "vornale [--help|-h|/?]", "vornale --version"}) {
    EXPECT_NE(part.find(line), std::string::npos) << line << "\n" << part;
  }
  for (const char* section : {"SIGNALS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "COMPANION PROGRAMS",
                              "WHAT A RUN TELLS", "VORNALE_LOG", "--log file, --log=file"}) {
    EXPECT_NE(shown.out.find(section), std::string::npos) << section;
  }
  // What Ctrl+C does during a run, in the section of its own.
  const std::size_t signals = shown.out.find("\nSIGNALS");
  ASSERT_NE(signals, std::string::npos);
  std::string stopping;  // its words, one blank between them
  for (const char c : shown.out.substr(signals, shown.out.find("EXIT STATUS", signals) - signals)) {
    const bool blank = c == ' ' || c == '\n';
    // man wraps and indents at 80 columns, so a phrase may be split: "stop the", a newline, seven
    // blanks and "whole run" become "stop the whole run" and can be found.
    if (!blank) stopping.push_back(c);
    else if (!stopping.empty() && stopping.back() != ' ') stopping.push_back(' ');
  }
  for (const char* words : {"Ctrl+C (SIGINT)", "stop the whole run", "no later archive is begun", "130, 143 or 129",
                            "never to the process"}) {
    EXPECT_NE(stopping.find(words), std::string::npos) << words << "\n" << stopping;
  }
}

// The tree recipe is one file, doc/convert_tree.sh (the test that runs it
// takes it from there): README quotes it whole, and the man page shows its
// pipeline.
TEST(TreeRecipe, ReadmeQuotesTheScriptAndTheManPageShowsItsPipeline) {
  const std::string script = test_support::read_file(std::string(VORNALE_SOURCE_DIR) + "/doc/convert_tree.sh");
  ASSERT_NE(script.find("parallel"), std::string::npos);
  const std::string readme = test_support::read_file(std::string(VORNALE_SOURCE_DIR) + "/README.md");
  // The match is byte for byte. The closing fence must follow the script's last byte directly, so
  // the script's own final newline counts too.
  EXPECT_NE(readme.find("```sh\n" + script + "```\n"), std::string::npos);

  // The README check stands above this line, so it still runs where man is absent.
  if (!test_support::have_command("man")) GTEST_SKIP() << "no man";
  auto shown = test_support::run_process("/usr/bin/man", {"-l", kManPage}, "/",
                                         {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"},
                                          {"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // Everything from the first "find " to the end of the script is compared; what comes before it
  // is not.
  const std::size_t pipeline = script.find("find ");
  ASSERT_NE(pipeline, std::string::npos);
  // Where the last line was found. The next search starts there, so no line may turn up before the
  // one above it in the script.
  std::size_t at = 0;
  for (std::size_t start = pipeline, end; start < script.size(); start = end + 1) {
    end = script.find('\n', start);
    std::string line = script.substr(start, end - start);
    // Indentation may differ in the page. A line of blanks alone gives npos here, is erased whole
    // and then skipped.
    line.erase(0, line.find_first_not_of(' '));
    if (line.empty()) continue;
    at = shown.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << shown.out;
  }
}

}  // namespace
