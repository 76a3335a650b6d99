// What the packing may hold in memory, found out only when first asked:
// finding the process's limit reads several files of its control groups,
// and a small archive, packed on one thread, never needs to know.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pkzip {

class MemoryBudget {
 public:
  // A budget of `bytes`, known now (a number stands for its budget).
  MemoryBudget(std::uint64_t bytes) : state_(std::make_shared<State>()) { state_->bytes = bytes; }
  // A budget `find` tells when first asked; copies share the answer.
  explicit MemoryBudget(std::function<std::uint64_t()> find) : state_(std::make_shared<State>()) {
    state_->find = std::move(find);
  }

  std::uint64_t bytes() const {
    const std::lock_guard lock(state_->mutex);
    if (!state_->bytes) state_->bytes = state_->find();
    return *state_->bytes;
  }

 private:
  struct State {
    std::mutex mutex;
    std::function<std::uint64_t()> find;
    std::optional<std::uint64_t> bytes;
  };
  std::shared_ptr<State> state_;
};

}  // namespace pkzip
