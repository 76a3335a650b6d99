// The code page of the names in archives, without a setting: guessed per
// archive, and an archive whose names tell nothing converts exactly as it
// did when code page 437 was the default.
#include <zip.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/lzh_builder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

struct Converted {
  int exit_code = -1;
  std::string out;
  std::string zip;                 // its bytes
  std::vector<std::string> names;  // as a reader gets them, in UTF-8
};

std::vector<std::string> zip_names(const fs::path& path) {
  std::vector<std::string> names;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
  zip_discard(archive);
  std::sort(names.begin(), names.end());
  return names;
}

// Converts an archive of these stored names (each a small file) with
// VORNALE_CODEPAGE as given (none: unset).
Converted convert(const std::vector<std::string>& stored_names, std::optional<std::string> code_page) {
  std::vector<lha_test::BuiltEntry> entries;
  for (const std::string& name : stored_names) entries.push_back({.name = name, .data = "data of " + name, .level = 0});
  TempDir folder;
  test_support::write_file(folder.path() / "names.lzh", lha_test::build_lzh(entries));
  std::map<std::string, std::string> env = {{"VORNALE_DRIVES", ""}, {"TERM", "dumb"}};
  env["VORNALE_CODEPAGE"] = code_page.value_or("");
  Converted converted;
  const auto result = run_process(test_support::bin_dir() / "vornale", {"*.LZH"}, folder.path(), env, {}, 60);
  converted.exit_code = result.exit_code;
  converted.out = result.out;
  if (fs::exists(folder.path() / "names.zip")) {
    converted.zip = test_support::read_file(folder.path() / "names.zip");
    converted.names = zip_names(folder.path() / "names.zip");
  }
  return converted;
}

bool says(const Converted& converted, std::string_view text) { return converted.out.find(text) != std::string::npos; }

TEST(CodePageByDefault, ArchivesOfAnotherCodePageReadRightWithoutSettings) {
  struct Case {
    const char* what;
    std::vector<std::string> stored;
    std::vector<std::string> names;  // sorted
    const char* line;
  };
  const Case cases[] = {
      {"Shift_JIS",
       {"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B.txt", "\x83\x5C\x83\x74\x83\x67.txt",
        "\x8E\x9D\x8A\xD4.doc"},
       {"ソフト.txt", "持間.doc", "日本語のファイル.txt"},
       "Code page 932 guessed from the names."},
      {"Latin-1",
       {"M\xFCller.txt", "caf\xE9 cr\xE8me.txt", "r\xE9sum\xE9.doc"},
       {"Müller.txt", "café crème.txt", "résumé.doc"},
       "Code page 1252 guessed from the names."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::optional<std::string>& setting : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
      const Converted guessed = convert(c.stored, setting);
      EXPECT_EQ(guessed.exit_code, 0) << guessed.out;
      EXPECT_EQ(guessed.names, c.names);
      EXPECT_TRUE(says(guessed, c.line)) << guessed.out;
    }
    // 437 keeps the old reading, and says nothing of a guess.
    const Converted old = convert(c.stored, "437");
    EXPECT_NE(old.names, c.names);
    EXPECT_FALSE(says(old, "Code page")) << old.out;
  }
}

// Names that code page 437 reads right, or that tell nothing, give the ZIP
// archive a run set to 437 gives, byte for byte, and no word of a guess.
TEST(CodePageByDefault, NamesThatTellNothingStayInCodePage437) {
  struct Case {
    const char* what;
    std::vector<std::string> stored;
    std::vector<std::string> names;  // sorted
  };
  const Case cases[] = {
      {"ASCII", {"README.TXT", "src/main.c"}, {"README.TXT", "src/", "src/main.c"}},
      {"DOS capitals", {"R\x90SUM\x90.DOC", "CAF\x90.TXT", "M\x9ALLER.TXT"}, {"CAFÉ.TXT", "MÜLLER.TXT", "RÉSUMÉ.DOC"}},
      {"small accents",
       {"caf\x82 cr\x8Ame.txt", "r\x82sum\x82.doc", "M\x81LLER.TXT"},
       {"MüLLER.TXT", "café crème.txt", "résumé.doc"}},
      {"small accents, one apiece",
       {"d\x82j\x85 vu.txt", "na\x8Bve.doc", "gar\x87on.txt", "\x82t\x82.txt"},
       {"déjà vu.txt", "garçon.txt", "naïve.doc", "été.txt"}},
      {"small accents in capitals", {"CAF\x82.TXT", "R\x82SUM\x82.DOC", "NO\x89L.TXT"}, {"CAFé.TXT", "NOëL.TXT", "RéSUMé.DOC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted old = convert(c.stored, "437");
    const Converted guessed = convert(c.stored, std::nullopt);
    EXPECT_EQ(guessed.exit_code, 0) << guessed.out;
    EXPECT_EQ(guessed.names, c.names);
    // Folders get the time they are made: only archives without compare whole.
    if (c.names.size() == c.stored.size()) EXPECT_TRUE(guessed.zip == old.zip);
    EXPECT_EQ(guessed.names, old.names);
    EXPECT_FALSE(says(guessed, "Code page")) << guessed.out;
    // An explicit "auto" says that the names did not tell.
    if (c.stored[0] != "README.TXT")
      EXPECT_TRUE(says(convert(c.stored, "auto"), "Code page 437 taken: the names do not tell their code page."));
  }
}

}  // namespace
