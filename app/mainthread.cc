/*
 * Forwards to the platform's main queue: functions are moved in, commands go as owned strings of
 * their names.
 */
#include "app/mainthread.h"

#include <string>

#include "app/platform/main_queue.h"

namespace druvo::app::mainthread {

void run_on_main(std::function<void()> fn) { platform::post_to_main(std::move(fn)); }

void hand_back(Command command) { platform::post_command(std::string(command_name(command))); }

}  // namespace druvo::app::mainthread
