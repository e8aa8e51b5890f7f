#include "app/logic/mainthread.h"

#include "app/logic/services.h"
#include "app/platform/main_queue.h"

namespace druvo::app::mainthread {

void run_on_main(std::function<void()> fn) { platform::post_to_main(std::move(fn)); }

// The command travels as its enum value: no selector name is made and looked up again.
void hand_back(Command command) {
  platform::post_to_main([command] {
    if (Services* target = installed_services()) target->send(command, {});
  });
}

}  // namespace druvo::app::mainthread
