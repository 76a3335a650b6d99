// Keeps a stop request (Ctrl-C, a closed terminal, kill) from leaving a half
// written archive behind: the termination signals are held while the packer
// works, the writer polls for them, and the packer, once it has removed its
// temporary file, ends the way the signal asked.
#pragma once

namespace pkzip {

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT pending and ignores SIGPIPE (a
// closed output must not kill the packer halfway). Call before any thread starts.
void hold_termination_signals();

// True when a held signal is waiting.
bool termination_requested();

// Lets a waiting signal take its usual effect (normally ending the process).
void release_termination_signals();

}  // namespace pkzip
