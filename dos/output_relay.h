// Relaying a program's output from a pipe to an OutputSink as it comes.
#pragma once

#include "dos/bundled_programs.h"

namespace dos {

// Hands every byte read from `fd` to `sink` until no writer is left. While
// it waits it also watches the sink's wake-up descriptor, so that the sink
// can do its own work (draw a resized screen) when no byte comes for long.
void relay_output(int fd, OutputSink& sink);

}  // namespace dos
