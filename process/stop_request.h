// A stop of the whole run, asked for by SIGINT, SIGTERM or SIGHUP. The
// first of them is kept. Each one is passed on, by process id, to the
// children this process started with fork_flushed and has not reaped yet
// (never to a process group: the group may be a caller's), so that every
// program stops what it started, and each ends as the signal asks once it
// has put its files in order.
#pragma once

#include <sys/types.h>

namespace process {

// Catches the three signals: SIGINT always (a caller that started the run in
// the background may have ignored it, and its kill must still stop the
// run), SIGTERM and SIGHUP unless the caller ignored them (nohup). Calls
// after the first do nothing.
void catch_stop_signals();

// The signal that asked for the stop, or 0 while none did.
int stop_signal();

// Asks for a stop as if `signal_number` had come (a program this process
// waited for died of the break key): nothing is passed on.
void request_stop(int signal_number);

// Turns readable once a stop signal has come (-1 before catch_stop_signals),
// so that a wait can end for it; drain_stop_wakeups empties it.
int stop_wakeup_fd();
void drain_stop_wakeups();

// Forgets a stop dealt with, for a process that goes on after it (tests).
void forget_stop();

// Waits for `child` (retrying on EINTR) and reaps it, forgetting it first,
// so that no stop is passed on to a process id that may be reused. The
// result and status are those of waitpid.
pid_t wait_for_child(pid_t child, int* status);

// For a program that has done what it does at a stop, or has nothing left
// to put in order: the stop signals get their default action back (one
// that comes later ends the process at once), and a stop asked for ends the
// process by its signal. Returns when none was asked for, or when that
// signal cannot end the process.
void end_by_stop_signal();

// For fork_flushed: the stop signals are held around the fork, the parent
// keeps the child's id, and the child starts with them at their default
// action and no stop asked for.
void hold_stop_signals_for_fork();
void after_fork_for_stops(pid_t pid);

}  // namespace process
