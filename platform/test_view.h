// A DOS view whose drive C is a temporary folder, for the platform's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dos/view.h"
#include "platform/failure.h"
#include "tests/support/test_support.h"

namespace platform {

inline dos::View view_of(const std::filesystem::path& root) {
  std::string problem;
  auto drives = dos::DriveMap::parse("C=" + root.string(), problem);
  EXPECT_TRUE(drives) << problem;
  auto view = dos::View::create(*drives, root);
  EXPECT_TRUE(view.ok());
  return std::move(view.value);
}

// The message of the ProgramFailure the action throws, or "" when none.
template <typename Action>
std::string failure_of(Action action) {
  try {
    action();
  } catch (const ProgramFailure& failure) {
    return failure.message;
  }
  return "";
}

}  // namespace platform
