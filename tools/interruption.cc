#include "tools/interruption.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace tools {
namespace {

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  return set;
}

// The tools ask at every entry and every write: the kernel is asked at most
// once per interval (the coarse clock is read without a system call), and a
// signal once seen stays seen while the signals are held.
constexpr std::int64_t kAskInterval = 10'000'000;  // ns

std::atomic<bool> g_seen{false};
std::atomic<std::int64_t> g_asked_at{-1};

std::int64_t coarse_now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool signal_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1 || sigismember(&pending, SIGQUIT) == 1;
}

void forget_asking() {
  g_seen.store(false, std::memory_order_relaxed);
  g_asked_at.store(-1, std::memory_order_relaxed);
}

}  // namespace

void hold_termination_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = termination_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  forget_asking();
}

bool termination_requested() {
  if (g_seen.load(std::memory_order_relaxed)) return true;
  const std::int64_t now = coarse_now();
  std::int64_t asked = g_asked_at.load(std::memory_order_relaxed);
  if (asked >= 0 && now - asked < kAskInterval) return false;
  if (!g_asked_at.compare_exchange_strong(asked, now, std::memory_order_relaxed)) return false;
  if (!signal_pending()) return false;
  g_seen.store(true, std::memory_order_relaxed);
  return true;
}

void release_termination_signals() {
  const sigset_t set = termination_set();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  forget_asking();
}

}  // namespace tools
