// The code page guessed by default on the real archives of older LHA
// programs: every one of them reads its names as code page 437 reads them,
// with no line about a guess.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tools/lha/archive.h"
#include "tools/lha/entry_names.h"

namespace lha {
namespace {

namespace fs = std::filesystem;

// The entries' names in UTF-8 as read with `setting`, and the guess line.
std::pair<std::vector<std::string>, std::string> names_read(const fs::path& path,
                                                            const dos::CodePageSetting& setting) {
  int error = 0;
  std::optional<Archive> archive = Archive::open(path, error);
  std::vector<Entry> entries;
  std::string problem;
  Entry entry;
  while (archive && archive->next(entry, problem) == NextStatus::entry) entries.push_back(entry);
  const ArchiveCodePage code_page = choose_code_page(entries, setting);
  std::vector<std::string> names;
  for (Entry& read : entries) {
    read_names_in_unicode(read, code_page.code_page);
    names.push_back(read.name + " -> " + read.link_target);
  }
  return {names, code_page.guess_line};
}

TEST(CodePageByDefault, EveryCorpusArchiveKeepsItsCodePage437Names) {
  const fs::path corpus = test_support::corpus_dir();
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const dos::CodePageSetting by_default = *dos::parse_code_page_setting("");
  const dos::CodePageSetting cp437 = *dos::parse_code_page_setting("437");
  int archives = 0;
  for (const auto& item : fs::recursive_directory_iterator(corpus)) {
    const std::string extension = item.path().extension().string();
    if (extension != ".lzh" && extension != ".lzs" && extension != ".pma") continue;
    SCOPED_TRACE(fs::relative(item.path(), corpus).string());
    ++archives;
    const auto [guessed, line] = names_read(item.path(), by_default);
    EXPECT_EQ(guessed, names_read(item.path(), cp437).first);
    EXPECT_EQ(line, "");
  }
  EXPECT_GT(archives, 0);
}

}  // namespace
}  // namespace lha
