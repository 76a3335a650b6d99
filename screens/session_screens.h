// The banner, the summary bar and the farewell.
#pragma once

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

void show_banner(SessionState& state, platform::Platform& platform);
void show_summary(SessionState& state, platform::Platform& platform);
void show_farewell(SessionState& state, platform::Platform& platform);

}  // namespace vornale
