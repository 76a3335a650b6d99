/*
 * Checks the recognition of a left-over script against whole scripts, scripts cut at chosen places
 * and foreign batch files, most of them derived from what conversion_script_text gives.
 */
#include "conversion/leftovers.h"

#include <gtest/gtest.h>

#include <string>

#include "conversion/conversion_script.h"

namespace vornale {
namespace {

TEST(LeftoverScript, OnlyAConversionScriptOrOneCutShortIsTheRuns) {
  const std::string whole = conversion_script_text("C:\\EXPORT\\ALLO.LZH", 0);
  const std::size_t after_extractor = whole.find("IF ERRORLEVEL 8");
  std::string changed = whole;
  // DEL and REN have the same length, so only a comparison of the text itself can tell this script
  // from a real one.
  changed.replace(changed.find("DEL "), 3, "REN");
  struct Case {
    const char* what;
    std::string text;
    bool runs;
  };
  // The boundary is the CR LF that ends the extractor's line: text cut just after it still names
  // its archive in full, while four characters less lose the line break and are refused.
  const Case cases[] = {
      {"a whole script", whole, true},
      {"a whole script with /N", conversion_script_text("ALLO.LZH", 1), true},
      {"cut after the extractor's line", whole.substr(0, after_extractor), true},
      {"cut inside a later line", whole.substr(0, after_extractor + 5), true},
      {"cut before the extractor's line ends", whole.substr(0, after_extractor - 4), false},
      {"the first lines only", whole.substr(0, whole.find("LHA x")), false},
      {"its first line alone", "@ECHO OFF\r\n", false},
      {"empty: killed before it was written", "", true},
      {"a line changed", changed, false},
      {"a line more", whole + "DEL *.*\r\n", false},
      {"lines ending in LF only", "@ECHO OFF\nECHO.\nECHO \xFE LHA.EXE:\nLHA x A.LZH ~VRN\\ *.*\n", false},
      {"a user's batch file", "@ECHO OFF\r\nECHO hello\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_conversion_script(c.text), c.runs) << c.what;
}

}  // namespace
}  // namespace vornale
