#include "app/mainthread.h"

#include <atomic>

#include "app/handler.h"

namespace druvo::app::mainthread {

namespace {
std::atomic<MainQueue*> MAIN_QUEUE{nullptr};
}

void set_main_queue(MainQueue* queue) { MAIN_QUEUE.store(queue); }

void run_on_main(std::function<void()> fn) {
  if (MainQueue* q = MAIN_QUEUE.load()) q->post(std::move(fn));
}

void hand_back(Command command) {
  run_on_main([command] {
    if (MenuHandler* h = handler()) h->send(command);
  });
}

}  // namespace druvo::app::mainthread
