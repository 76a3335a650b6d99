// The corpus of real LZH archives beside the tree: a test that reads it is
// skipped where it is missing, but fails under CI (CI=true), where it must
// be there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace test_support {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace test_support

// Ends the test when `path` (a corpus file or folder) is missing: skipped,
// or failed under CI.
#define VORNALE_REQUIRE_CORPUS(path)                                              \
  do {                                                                            \
    if (!std::filesystem::exists(path)) {                                         \
      if (::test_support::under_ci()) FAIL() << "missing under CI: " << (path);   \
      GTEST_SKIP() << "no corpus file " << (path);                                \
    }                                                                             \
  } while (0)
