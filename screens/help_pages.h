// The three help pages, repeated while the key at page 3 is R.
#pragma once

#include <string>

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

void show_help(SessionState& state, platform::Platform& platform);
// One pass over the three pages; returns the page-3 key in capitals.
std::string show_help_pages(SessionState& state, platform::Platform& platform);

}  // namespace vornale
