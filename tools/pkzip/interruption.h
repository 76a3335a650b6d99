// The packer's stop requests: the tools' shared handling of termination signals.
#pragma once

#include "tools/interruption.h"

namespace pkzip {

using tools::hold_termination_signals;
using tools::release_termination_signals;
using tools::termination_requested;

}  // namespace pkzip
