#include "app/start/startup.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/platform/application.h"
#include "app/ui/kit/theme.h"
#include "app/ui/shell/surface.h"
#include "app/ui/tray/status.h"
#include "app/ui/tray/status_menu.h"
#include "core/cache.h"

namespace druvo::startup {
namespace {

// Answers the tray item's own commands while no application logic is wired in.
class BasicHandler : public platform::CommandHandler {
 public:
  void perform(std::string_view command, const platform::Sender&) override {
    if (command == "togglePopover:") {
      if (ui::status_menu::requested()) {
        if (ITEM != nullptr) ui::status_menu::show(*ITEM);
      } else {
        ui::popover::toggle();
      }
    } else if (command == "openWindow:") {
      ui::window::open();
    } else if (command == "quit:") {
      platform::quit();
    }
  }
  static inline platform::StatusItem* ITEM = nullptr;
};

}  // namespace

std::optional<bool> forced_dark() {
  switch (ui::theme::env_appearance()) {
    case ui::theme::EnvAppearance::Unset: return std::nullopt;
    case ui::theme::EnvAppearance::Dark: return true;
    default: return false;
  }
}

std::unique_ptr<platform::CommandHandler> basic_handler() { return std::make_unique<BasicHandler>(); }

int run(int argc, char** argv, Logic logic) {
  if (!platform::is_main_thread()) {
    std::fputs("must run on the main thread\n", stderr);
    std::abort();
  }
  std::unique_ptr<QApplication> app = platform::make_application(argc, argv);

  if (std::optional<bool> dark = forced_dark()) ui::theme::set_app_appearance(*dark);

  auto item = std::make_unique<platform::StatusItem>();
  BasicHandler::ITEM = item.get();

  // The measurement cache first, then the configuration.
  cache::load();
  Config config = Config::load();

  platform::install_handler(logic.make_handler ? logic.make_handler() : basic_handler());

  std::optional<Updater> updater = Updater::start();

  // The item gets its glyph before it is shown: a tray item shown without an icon is made twice
  // on X11 trays, once empty and once again when the icon arrives.
  ui::status::update_item(*item, {0, config.menu_bar_size, config.menu_bar_color});
  if (logic.install_state) logic.install_state(config, item.get(), std::move(updater));

  ui::popover::attach(*item);
  ui::status_menu::export_to(*item);

  if (logic.start) logic.start();

  int code = platform::run_event_loop();
  // Quitting flushes nothing further: settings are saved when they change. Leave without running
  // the destructors of main-thread slots, which may hold widgets of the application just ended.
  item.reset();
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(code);
}

}  // namespace druvo::startup
