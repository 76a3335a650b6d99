// The three help pages, rising in rows 3-23 with their page number and
// prompt in rows 24-25, repeated while the key at page 3 is R.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vornale {

// Leaves page 3 on rows 3-22, rows 24-25 blank, the cursor at (23, 1).
void show_help(platform::Platform& platform);
// One pass over the three pages; returns the page-3 key in capitals.
std::string show_help_pages(platform::Platform& platform);

}  // namespace vornale
