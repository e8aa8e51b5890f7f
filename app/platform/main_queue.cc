#include "app/platform/main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <utility>

#include "app/platform/commands.h"

namespace druvo::platform {
namespace {

std::atomic<MainQueue*>& test_queue() {
  static std::atomic<MainQueue*> QUEUE{nullptr};
  return QUEUE;
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  if (MainQueue* queue = test_queue().load()) {
    queue->post(std::move(fn));
    return;
  }
  // A queued call on the application object is delivered by the main thread's event loop in
  // posting order, which is what the hand-backs rely on.
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post_command(std::string command) {
  post_to_main([command = std::move(command)] { send(command); });
}

void set_main_queue(MainQueue* queue) { test_queue().store(queue); }

void ManualQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(fn));
}

bool ManualQueue::run_one() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return false;
    fn = std::move(items_.front());
    items_.pop_front();
  }
  fn();  // run without the lock: the item may queue more work
  return true;
}

std::size_t ManualQueue::run_all() {
  std::size_t count = 0;
  while (run_one()) ++count;
  return count;
}

std::size_t ManualQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

ScopedManualQueue::ScopedManualQueue() : previous_(test_queue().load()) { set_main_queue(this); }

ScopedManualQueue::~ScopedManualQueue() { set_main_queue(previous_); }

}  // namespace druvo::platform
