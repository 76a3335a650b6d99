/*
 * Reads the local time of day from the system's wall clock, so a later call can return a smaller
 * value, as after midnight.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace platform {
namespace {

class SystemClock : public Clock {
 public:
  float seconds_since_midnight() override {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Cut, not rounded, to stay within 0 to 99: 999999 microseconds give 99.
    const int hundredths = static_cast<int>(now.tv_usec / 10000);
    const int whole = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    return static_cast<float>(whole) + static_cast<float>(hundredths) / 100.0f;
  }
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() { return std::make_unique<SystemClock>(); }

}  // namespace platform
