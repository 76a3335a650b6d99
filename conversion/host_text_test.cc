/*
 * Runs one table of host names through the three writers, so that each row shows side by side what
 * a terminal, a JSON reader and a reader of the exact bytes get from the same name.
 */
#include "conversion/host_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vornale {
namespace {

TEST(HostText, NamesAreEscapedForTheTerminalAsLsDoesAndForJsonWithoutLoss) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* terminal;
    const char* text;   // json_text
    const char* exact;  // json_bytes
  };
  const Case cases[] = {
      {"plain, with blanks", "/srv/my photos 2024.lzh", "/srv/my photos 2024.lzh",
       "\"/srv/my photos 2024.lzh\"", "\"/srv/my photos 2024.lzh\""},
      {"accented and Japanese UTF-8", "/srv/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.lzh",
       "/srv/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.lzh", "\"/srv/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.lzh\"",
       "\"/srv/caf\\u00c3\\u00a9 \\u00e6\\u0097\\u00a5\\u00e6\\u009c\\u00ac.lzh\""},
      {"Latin-1, not UTF-8", "caf\xE9.lzh", "caf\\351.lzh", "\"caf\xEF\xBF\xBD.lzh\"", "\"caf\\u00e9.lzh\""},
      {"a UTF-8 character cut short", "a\xE6\x97.lzh", "a\\346\\227.lzh", "\"a\xEF\xBF\xBD\xEF\xBF\xBD.lzh\"",
       "\"a\\u00e6\\u0097.lzh\""},
      {"control characters", "a\nb\tc\x1B\x7F", "a\\nb\\tc\\033\\177", "\"a\\nb\\tc\\u001b\\u007f\"",
       "\"a\\nb\\tc\\u001b\\u007f\""},
      {"a C1 control in UTF-8", "a\xC2\x9B" "b", "a\\302\\233b", "\"a\xC2\x9B" "b\"", "\"a\\u00c2\\u009bb\""},
      {"quotes and backslashes", "a\"b\\c", "a\"b\\\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since all rows share these checks.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escaped_for_terminal(c.bytes), c.terminal);
    EXPECT_EQ(json_text(c.bytes), c.text);
    EXPECT_EQ(json_bytes(c.bytes), c.exact);
  }
}

}  // namespace
}  // namespace vornale
