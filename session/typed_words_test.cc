#include "session/typed_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dos/directory_cache.h"
#include "run/run_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Read {
  std::string tail;
  std::vector<std::string> listed;  // each listed spec's file_spec, or "-" for one naming nothing
};

Read read_words(const fs::path& start, const std::vector<std::string>& words) {
  std::string problem;
  std::optional<dos::DriveMap> drives = dos::DriveMap::parse("C=" + start.string(), problem);
  dos::Result<dos::View> view = dos::View::create(*drives, start, dos::directory_cache(run::process_run_names()));
  const fs::path saved = fs::current_path();
  fs::current_path(start);
  auto state = std::make_unique<vornale::SessionState>();
  std::optional<std::string> tail = vornale::read_typed_words(*state, words, view.value, problem);
  fs::current_path(saved);
  Read read{tail.value_or("(none) " + problem), {}};
  for (const vornale::ListedSpec& spec : state->listed_specs)
    read.listed.push_back(spec.names_nothing ? "-" : spec.file_spec);
  return read;
}

// A command line DOS could take as typed stays the one tail it always was,
// to the byte; the rest is listed spec by spec.
TEST(TypedWords, DosFormsKeepTheirTailAndTheRestIsListedSpecBySpec) {
  test_support::TempDir start;
  test_support::write_file(start.path() / "x.lzh", "x");
  test_support::write_file(start.path() / "two words.lzh", "x");
  fs::create_directories(start.path() / "s");
  struct Case {
    std::vector<std::string> words;
    std::string tail;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"*.LZH /N"}, "*.LZH /N", {}},
      {{"x.lzh", "/s"}, "x.lzh /s", {}},
      {{"X.LZH/S", "/N"}, "X.LZH/S /N", {}},
      {{"/N", "X.LZH"}, "/N X.LZH", {}},  // the help, as DOS reads it
      {{"--help"}, "--help", {}},
      {{"/?"}, "/?", {}},
      {{"C:\\*.LZH", "/B"}, "C:\\*.LZH /B", {}},
      {{"/tmp/x\\*.LZH"}, "/tmp/x\\*.LZH", {}},
      // The folder s beside them: the word /s is still a switch.
      {{"a.lzh", "/s"}, "a.lzh /s", {}},
      {{"a.lzh", "b.lzh", "/s"}, "a.lzh b.lzh /s", {"A.LZH /S/B", "B.LZH /S/B"}},
      {{"two words.lzh"}, "two words.lzh", {"TWOWOR~1.LZH"}},
      {{"s"}, "s", {"S\\*.LZH"}},
      {{"./x.lzh", "/n"}, ".\\x.lzh /n", {"X.LZH"}},
      {{"été.lzh"}, "\x82t\x82.lzh", {}},  // names nothing: DOS shows it as typed
      {{"中.lzh", "x.lzh"}, "?.lzh x.lzh", {"-", "X.LZH"}},
      {{"/nowhere/x.lzh"}, "\\nowhere\\x.lzh", {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const Read read = read_words(start.path(), c.words);
    EXPECT_EQ(read.tail, c.tail);
    EXPECT_EQ(read.listed, c.listed);
  }
}

}  // namespace
