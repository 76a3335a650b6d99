// The man page renders without a warning and man shows its synopsis.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

const std::string kManPage = std::string(VORNALE_SOURCE_DIR) + "/doc/vornale.1";

TEST(ManPage, RendersWithoutWarningsAndShowsTheSynopsis) {
  if (!test_support::have_command("groff") || !test_support::have_command("man")) {
    GTEST_SKIP() << "no groff or man";
  }
  auto rendered = test_support::run_process("/usr/bin/groff", {"-man", "-ww", "-z", kManPage}, "/");
  EXPECT_EQ(rendered.exit_code, 0);
  EXPECT_EQ(rendered.err, "");

  auto shown = test_support::run_process("/usr/bin/man", {"-l", kManPage}, "/",
                                         {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"},
                                          {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  const std::size_t synopsis = shown.out.find("SYNOPSIS");
  ASSERT_NE(synopsis, std::string::npos) << shown.out;
  const std::string part = shown.out.substr(synopsis, shown.out.find("DESCRIPTION") - synopsis);
  for (const char* line : {"vornale 'fichier[/S] [/N]'", "vornale [-n|--dry-run] [--] spec",
                           "vornale [--help|-h|/?]", "vornale --version"}) {
    EXPECT_NE(part.find(line), std::string::npos) << line << "\n" << part;
  }
  for (const char* section : {"EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "COMPANION PROGRAMS",
                              "WHAT A RUN TELLS", "VORNALE_LOG", "--log file, --log=file"}) {
    EXPECT_NE(shown.out.find(section), std::string::npos) << section;
  }
}

}  // namespace
