// A hand-off slot: a mutex around an optional value. A producer replaces the value, the consumer
// takes it; the mutex is held only to put or take, never while calling out. A slot that detached
// workers write is made with `new` and never destroyed: a worker still running when the program
// exits must not write into a slot the exit has already torn down.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace druvo::app {

template <typename T>
class Slot {
 public:
  void put(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  std::optional<T> take() {
    std::lock_guard lock(mu_);
    return std::exchange(value_, std::nullopt);
  }
  std::optional<T> copy() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    value_.reset();
  }
  // Runs `fn` on the value (created empty when absent) under the mutex; `fn` must not call out.
  template <typename F>
  void update(F&& fn) {
    std::lock_guard lock(mu_);
    if (!value_) value_.emplace();
    fn(*value_);
  }

 private:
  mutable std::mutex mu_;
  std::optional<T> value_;
};

}  // namespace druvo::app
