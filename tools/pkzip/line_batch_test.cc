#include "tools/pkzip/line_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pkzip {
namespace {

LineBatch::Clock::time_point g_now{};
LineBatch::Clock::time_point fake_now() { return g_now; }

// Lines that come within the delay go out together, in order, in one write;
// one that comes after it takes those held with it; a flush writes what is
// held, nothing when nothing is, and an empty line stays a line.
TEST(LineBatch, LinesWithinTheDelayGoOutInOneWrite) {
  using std::chrono::milliseconds;
  std::vector<std::string> writes;
  {
    LineBatch batch([&](std::string_view lines) { writes.emplace_back(lines); }, milliseconds(100), &fake_now);
    g_now = LineBatch::Clock::time_point{} + milliseconds(1000);
    batch.add("Creating ZIP: C:\\A.ZIP");
    g_now += milliseconds(40);
    batch.add("  Adding: A.TXT  Deflating (50%), done.");
    g_now += milliseconds(50);
    batch.add("");
    EXPECT_TRUE(writes.empty());
    g_now += milliseconds(10);
    batch.add("  Adding: B.TXT  Storing (0%), done.");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0],
              "Creating ZIP: C:\\A.ZIP\r\n  Adding: A.TXT  Deflating (50%), done.\r\n\r\n"
              "  Adding: B.TXT  Storing (0%), done.");
    batch.flush();
    EXPECT_EQ(writes.size(), 1u);
    batch.add("");
    batch.flush();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], "");
    batch.add("Checked: 2 entries read back whole.");
  }
  // What is still held goes out when the batch ends.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2], "Checked: 2 entries read back whole.");
}

}  // namespace
}  // namespace pkzip
