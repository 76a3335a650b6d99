// What the packing may hold in memory, found out only when first asked:
// finding the process's limit reads several files of its control groups,
// and a small archive, packed on one thread, never needs to know.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pkzip {

class MemoryBudget {
 public:
  // A budget of `bytes`, known now (a number stands for its budget).
  MemoryBudget(std::uint64_t bytes) : state_(std::make_shared<State>()) {
    state_->bytes = bytes;
    std::call_once(state_->found, [] {});
  }
  // A budget `find` tells when first asked; copies share the answer.
  explicit MemoryBudget(std::function<std::uint64_t()> find) : state_(std::make_shared<State>()) {
    state_->find = std::move(find);
  }

  std::uint64_t bytes() const {
    std::call_once(state_->found, [this] { state_->bytes = state_->find(); });
    return state_->bytes;
  }

 private:
  struct State {
    std::once_flag found;
    std::function<std::uint64_t()> find;
    std::uint64_t bytes = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace pkzip
