// A tool's thread, as std::thread, on a stack of a set mapped once for the
// process tree: the run maps the set before its first program starts, every
// program it forks inherits it, so that starting a thread maps nothing and
// ending one gives nothing back. Without the set, or with all its stacks in
// use, a thread gets a stack of the C library's own.
#pragma once

#include <pthread.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace tools {

// Maps a stack, with a guard page below it, for every usable core, for the
// threads of this process and of those it forks from now on. Once per
// process; later calls do nothing.
void map_thread_stacks();

class Thread {
 public:
  Thread() = default;
  // Runs `body(args...)` on a new thread; throws std::system_error when no
  // thread can be had. An exception that leaves the body ends the process,
  // as with std::thread.
  template <typename Body, typename... Args>
  explicit Thread(Body&& body, Args&&... args) {
    launch([body = std::decay_t<Body>(std::forward<Body>(body)),
            ... args = std::decay_t<Args>(std::forward<Args>(args))]() mutable { std::invoke(body, args...); });
  }
  Thread(Thread&& other) noexcept { *this = std::move(other); }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread not joined ends the process, as with std::thread.
  ~Thread();

  bool joinable() const { return joinable_; }
  void join();

 private:
  void launch(std::function<void()> body);

  pthread_t handle_{};
  bool joinable_ = false;
  int stack_ = -1;  // the set's stack it runs on, or -1
};

}  // namespace tools
