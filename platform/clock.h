// The clock: the time of day in seconds since midnight with hundredths.
#pragma once

#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // ((hours * 60 + minutes) * 60 + seconds) + hundredths / 100, as a float.
  virtual float seconds_since_midnight() = 0;
};

std::unique_ptr<Clock> make_system_clock();

}  // namespace platform
