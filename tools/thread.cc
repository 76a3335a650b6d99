#include "tools/thread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>

#include "tools/cores.h"

namespace tools {
namespace {

// As much as the C library gives a thread by default; only the pages a
// thread touches take memory.
constexpr std::size_t kStackSize = std::size_t{8} << 20;
constexpr unsigned kMostStacks = 64;

// The set: `count` stacks from `base`, each above its guard page; a bit of
// `in_use` for each. Taken and given back without a lock, so that a fork
// while another thread holds one leaves the child a set it can use.
struct StackSet {
  char* base = nullptr;
  std::size_t guard = 0;
  unsigned count = 0;
  std::atomic<std::uint64_t> in_use{0};
};

StackSet& stack_set() {
  static StackSet set;
  return set;
}

char* stack_at(const StackSet& set, int index) {
  return set.base + static_cast<std::size_t>(index) * (set.guard + kStackSize) + set.guard;
}

int take_stack() {
  StackSet& set = stack_set();
  std::uint64_t used = set.in_use.load();
  while (true) {
    unsigned index = 0;
    while (index < set.count && (used >> index & 1) != 0) ++index;
    if (index == set.count) return -1;
    if (set.in_use.compare_exchange_weak(used, used | std::uint64_t{1} << index)) return static_cast<int>(index);
  }
}

void give_back(int index) {
  if (index >= 0) stack_set().in_use.fetch_and(~(std::uint64_t{1} << index));
}

void* run_body(void* body) noexcept {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace

void map_thread_stacks() {
  StackSet& set = stack_set();
  if (set.base != nullptr) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
  const unsigned count = std::min(usable_cores(), kMostStacks);
  const std::size_t size = count * (guard + kStackSize);
  void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return;
  set.base = static_cast<char*>(base);
  set.guard = guard;
  // The stacks become usable one by one; a refused one ends the set there.
  unsigned usable = 0;
  while (usable < count &&
         ::mprotect(stack_at(set, static_cast<int>(usable)), kStackSize, PROT_READ | PROT_WRITE) == 0) {
    ++usable;
  }
  set.count = usable;
}

void Thread::launch(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  int error = ::pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "thread");
  stack_ = take_stack();
  if (stack_ >= 0 && ::pthread_attr_setstack(&attributes, stack_at(stack_set(), stack_), kStackSize) != 0) {
    give_back(stack_);
    stack_ = -1;
  }
  error = ::pthread_create(&handle_, &attributes, run_body, owned.get());
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    give_back(stack_);
    stack_ = -1;
    throw std::system_error(error, std::generic_category(), "thread");
  }
  owned.release();  // the thread's now
  joinable_ = true;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this == &other) return *this;
  if (joinable_) std::terminate();
  handle_ = other.handle_;
  joinable_ = std::exchange(other.joinable_, false);
  stack_ = std::exchange(other.stack_, -1);
  return *this;
}

Thread::~Thread() {
  if (joinable_) std::terminate();
}

void Thread::join() {
  if (!joinable_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread");
  const int error = ::pthread_join(handle_, nullptr);
  if (error != 0) throw std::system_error(error, std::generic_category(), "thread");
  joinable_ = false;
  // Its stack is free once the thread has ended, which the join tells.
  give_back(std::exchange(stack_, -1));
}

}  // namespace tools
