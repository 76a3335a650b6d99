#include "tools/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "tools/cores.h"

namespace tools {
namespace {

// How deep the calls go before they return: each level holds a KiB.
std::uint64_t descend(unsigned levels) {
  volatile char room[1024];
  room[0] = static_cast<char>(levels);
  if (levels == 0) return 1;
  // The room read back after the deeper calls, so that each level keeps it.
  return descend(levels - 1) + (room[0] == static_cast<char>(levels) ? 1 : 1000000);
}

// Threads on the set's stacks and, past them, on the C library's: each
// runs its body with its arguments, none shares a stack with another while
// they all run together, and the stacks taken back serve the next threads.
TEST(Thread, EveryThreadRunsOnAStackOfItsOwnAndTheStacksServeAgain) {
  map_thread_stacks();
  const unsigned count = usable_cores() + 2;
  for (int round = 0; round < 2; ++round) {
    std::mutex mutex;
    std::condition_variable all_started;
    unsigned started = 0;
    // Each thread's stack as the C library tells it: its lowest byte and its end.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> stacks(count);
    std::vector<std::uint64_t> depths(count);
    std::vector<Thread> threads;
    for (unsigned i = 0; i < count; ++i) {
      threads.emplace_back(
          [&](unsigned index, unsigned levels) {
            pthread_attr_t attributes;
            void* low = nullptr;
            std::size_t size = 0;
            if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
              ::pthread_attr_getstack(&attributes, &low, &size);
              ::pthread_attr_destroy(&attributes);
            }
            char here = 0;
            const auto start = reinterpret_cast<std::uintptr_t>(low);
            const auto place = reinterpret_cast<std::uintptr_t>(&here);
            // Its locals lie on the stack it is told it has.
            stacks[index] = place >= start && place < start + size ? std::pair{start, start + size}
                                                                   : std::pair{place, place};
            // A few MiB of calls: as deep as a default stack allows.
            depths[index] = descend(levels);
            std::unique_lock lock(mutex);
            ++started;
            all_started.notify_all();
            all_started.wait(lock, [&] { return started == count; });
          },
          i, 4000u);
    }
    for (Thread& thread : threads) thread.join();
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(depths[i], 4001u) << i;
      EXPECT_LT(stacks[i].first, stacks[i].second) << i << " runs off its stack";
      for (unsigned j = 0; j < i; ++j) {
        const bool apart = stacks[i].second <= stacks[j].first || stacks[j].second <= stacks[i].first;
        EXPECT_TRUE(apart) << i << " and " << j << " share a stack";
      }
    }
    EXPECT_FALSE(threads.front().joinable());
  }
}

// A forked child inherits the set and starts its threads; a thread
// that runs off the end of its stack stops the process at the guard page
// instead of writing over the next stack.
TEST(Thread, AForkedChildsThreadRunsAndAnOverflowStopsAtTheGuard) {
  map_thread_stacks();
  struct Case {
    unsigned levels;
    bool ends_well;
  };
  const Case cases[] = {{4000, true}, {1u << 20, false}};
  for (const Case& c : cases) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::uint64_t depth = 0;
      Thread thread([&] { depth = descend(c.levels); });
      thread.join();
      ::_exit(depth == c.levels + 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.ends_well) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.levels;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << c.levels;
    }
  }
}

}  // namespace
}  // namespace tools
