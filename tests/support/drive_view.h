// A DOS view whose drive C is a test's temporary folder.
#pragma once

#include <filesystem>

#include "dos/view.h"

namespace test_support {

// Drive C is `root`; the current directory is `cwd` (the root when empty).
// It reads folders through this thread's cache. Throws std::runtime_error
// when the view cannot be made.
dos::View drive_view(const std::filesystem::path& root, const std::filesystem::path& cwd = {});

}  // namespace test_support
