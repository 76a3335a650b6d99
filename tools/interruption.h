// Keeps a stop request (Ctrl-C, a closed terminal, kill) from leaving half
// written files behind: the termination signals are held while a tool works,
// the tool polls for them, and once it has removed its temporary files it
// ends the way the signal asked.
#pragma once

namespace tools {

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT pending and ignores SIGPIPE (a
// closed output must not kill a tool halfway). Call before any thread starts.
void hold_termination_signals();

// True when a held signal is waiting; one that comes is seen within 10 ms.
bool termination_requested();

// Lets a waiting signal take its usual effect (normally ending the process).
void release_termination_signals();

}  // namespace tools
