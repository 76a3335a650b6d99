// A DOS view whose drive C is a temporary folder, for the platform's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dos/view.h"
#include "platform/failure.h"
#include "tests/support/drive_view.h"
#include "tests/support/test_support.h"

namespace platform {

inline dos::View view_of(const std::filesystem::path& root) {
  return test_support::drive_view(root);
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

// The whole failure the action throws; an empty message when none.
template <typename Action>
ProgramFailure whole_failure_of(Action action) {
  try {
    action();
  } catch (const ProgramFailure& failure) {
    return failure;
  }
  return {};
}

}  // namespace platform
