/*
 * Runs sequences of Output and HeldLines calls on a pipe and compares the exact bytes, carriage
 * returns and padding included. Each case is a function that written() applies to a fresh Output,
 * so no held line or shown width passes from one case to the next. The pipe is read only after the
 * Output is gone and its stream closed.
 */
#include "tools/lha/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace lha {
namespace {

// The bytes `steps` write on a pipe watched as a screen is.
std::string written(const std::function<void(Output&)>& steps) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  // Set before the first progress(), because LiveLine asks once whether it is live and keeps the
  // answer.
  setenv(tools::kLiveOutputVariable, "1", 1);
  std::FILE* file = fdopen(ends[1], "w");
  {
    Output out(file);
    steps(out);
  }
  std::fclose(file);
  unsetenv(tools::kLiveOutputVariable);
  std::string bytes = test_support::read_available(ends[0]);
  close(ends[0]);
  return bytes;
}

// Lines held go out together, the same bytes as one by one; one that
// covers a line in progress is padded over all of it.
TEST(LhaOutput, HeldLinesKeepTheirBytes) {
  const struct {
    const char* what;
    std::function<void(Output&)> steps;
    std::string bytes;
  } cases[] = {
      {"lines held",
       [](Output& out) {
         const HeldLines held(out);
         out.line("Extracting A.TXT ... ok");
         out.line("Extracting B.TXT ... ok");
       },
       "Extracting A.TXT ... ok\r\nExtracting B.TXT ... ok\r\n"},
      {"lines held over a line in progress",
       [](Output& out) {
         out.progress("Extracting LONGER.TXT ... 50%");
         const HeldLines held(out);
         // Goes straight to the console although a hold is open: 19 columns over 29, so 10 blanks
         // follow. B then waits for the release.
         out.line("Extracting A ... ok");
         out.line("Extracting B ... ok");
       },
       "\rExtracting LONGER.TXT ... 50%\rExtracting A ... ok          \r\nExtracting B ... ok\r\n"},
      {"a line in progress among lines held",
       [](Output& out) {
         const HeldLines held(out);
         out.line("Extracting A ... ok");
         // Writes the held A first, so the screen keeps the order of the calls.
         out.progress("Extracting B ... 10%");
         out.line("Extracting B ... ok");
         out.line("Extracting C ... ok");
       },
       "Extracting A ... ok\r\n\rExtracting B ... 10%\rExtracting B ... ok \r\nExtracting C ... ok\r\n"},
      {"holds inside holds",
       [](Output& out) {
         const HeldLines outer(out);
         {
           const HeldLines inner(out);
           // The inner release takes the count from 2 to 1, so this line waits and "two" joins it.
           out.line("one");
         }
         out.line("two");
       },
       "one\r\ntwo\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.steps), c.bytes) << c.what;
}

}  // namespace
}  // namespace lha
