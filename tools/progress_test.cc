#include "tools/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tools {
namespace {

using namespace std::chrono_literals;

// A clock that reads what the test says and counts how often it is read.
ProgressClock::time_point g_fake_now{};
int g_looks = 0;
ProgressClock::time_point fake_now() {
  ++g_looks;
  return g_fake_now;
}

class ProgressMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake_now = ProgressClock::time_point{};
    g_looks = 0;
    settings_.delay = 500ms;
    settings_.check_every = 100;
    settings_.now = &fake_now;
  }
  ProgressSettings settings_;
};

// Steps of bytes and time against a total of 1000 bytes: what each step
// shows (-1: nothing) and how often the clock has been read by then.
TEST_F(ProgressMeterTest, ShowsPercentagesOnlyPastTheDelayAndLooksEveryCheck) {
  struct Step {
    std::uint64_t bytes;
    std::chrono::milliseconds later;
    int shown;
    int looks;
  };
  const std::vector<Step> steps = {
      {99, 0ms, -1, 0},     // under one check: the clock is not read
      {1, 0ms, -1, 1},      // 100 bytes: the first look starts the delay
      {50, 900ms, -1, 1},   // late, but no look before 200 bytes
      {50, 0ms, 20, 2},     // 200 bytes, 900 ms after the first look
      {10, 0ms, -1, 2},     // between two looks
      {90, 0ms, 30, 3},
      {1, 0ms, -1, 3},
      {700, 0ms, 100, 4},   // a big step: one look, the whole
      {100, 0ms, -1, 5},    // past the total: still 100, shown once
  };
  ProgressMeter meter(settings_);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    g_fake_now += steps[i].later;
    const bool due = meter.advance(steps[i].bytes, 1000);
    EXPECT_EQ(due ? meter.percent() : -1, steps[i].shown) << "step " << i;
    EXPECT_EQ(g_looks, steps[i].looks) << "step " << i;
  }
}

TEST_F(ProgressMeterTest, WorkEndingWithinTheDelayShowsNothing) {
  ProgressMeter meter(settings_);
  for (int i = 0; i < 10; ++i) {
    g_fake_now += 49ms;
    EXPECT_FALSE(meter.advance(100, 1000)) << i;
  }
}

TEST_F(ProgressMeterTest, NoDelayShowsAtTheFirstLookAndAnEmptyTotalNever) {
  settings_.delay = 0ms;
  ProgressMeter meter(settings_);
  ASSERT_TRUE(meter.reach(250, 1000));
  EXPECT_EQ(meter.percent(), 25);
  ProgressMeter empty(settings_);
  EXPECT_FALSE(empty.reach(5000, 0));
}

TEST(ProgressText, CutsThePrefixToLeaveRoomForThePercentage) {
  EXPECT_EQ(progress_text("Extracting A.TXT", " ... ", 7), "Extracting A.TXT ... 7%");
  const std::string long_prefix = "Extracting " + std::string(100, 'N');
  const std::string cut = progress_text(long_prefix, " ... ", 100);
  EXPECT_EQ(cut.size(), kProgressWidth);
  EXPECT_EQ(cut, long_prefix.substr(0, kProgressWidth - 9) + " ... 100%");
}

}  // namespace
}  // namespace tools
