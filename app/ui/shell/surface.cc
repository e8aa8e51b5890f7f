#include "app/ui/shell/surface.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cmath>

#include "app/logic/auto_clean.h"
#include "app/logic/flags.h"
#include "app/logic/tasks.h"
#include "app/logic/trace.h"
#include "app/platform/commands.h"
#include "app/platform/scroll.h"
#include "app/ui/clean/clean_view.h"
#include "app/ui/done/done_view.h"
#include "app/ui/kit/motion.h"
#include "app/ui/kit/scrolling.h"
#include "app/ui/kit/theme.h"
#include "app/ui/kit/widgets.h"
#include "app/ui/kit/window_slot.h"
#include "app/ui/scan/live.h"
#include "app/ui/scan/scan_view.h"
#include "app/ui/settings/settings_frame.h"

namespace druvo::ui {
namespace {

// Main-thread slots; the window's is ui/kit/window_slot.h. Never destroyed: they may outlive the
// application object at exit.
platform::StatusItem* ITEM = nullptr;
platform::Popover* POPOVER = nullptr;
bool BUILDING = false;

// What the current tree was built for.
struct BuiltFor {
  bool dark = false;
  bool scanning = false;  // scan page builds only
  bool window = false;
};
std::optional<BuiltFor> BUILT;

platform::View* empty_view() {
  return widgets::sheet_view(Theme::for_app(), layout::POPOVER_WIDTH, 80);
}

// The sweep and the gauge belong to a visible page: both stop when it is hidden.
void stop_sweep() {
  app::stop_timer(app::TimerSlot::DiscoverySweep);
  motion::stop_discovery_sweep();
  motion::forget_gauge();
}

// Patches the tree when it still fits, else rebuilds it.
void patch_chrome_or_refresh() {
  if (!(surface::content_ready() && live::scan_changed())) surface::refresh();
}

// An automatic clean stops after its current item once the user looks.
void stop_automatic_clean() {
  if (!app::RUNNING.load()) return;
  app::STOP_AFTER.store(true);
  if (!live::progress_changed()) surface::refresh();
}

// Redraws an open surface when the palette of the application changes (the desktop switched
// between light and dark, or the application was forced to one). Deferred: the change may be
// reported in the middle of drawing.
class PaletteWatch : public QObject {
 public:
  explicit PaletteWatch(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange)) {
      QTimer::singleShot(0, qApp, [] {
        if (surface::is_open()) patch_chrome_or_refresh();
      });
    }
    return false;
  }
};

void watch_palette() {
  // Owned by the application object: it goes when the application goes.
  static QPointer<PaletteWatch> WATCH;
  if (WATCH || qApp == nullptr) return;
  WATCH = new PaletteWatch(qApp);
  qApp->installEventFilter(WATCH);
}

// The window's focus: a window that comes forward shows fresh ages and figures.
class FocusWatch : public QObject {
 public:
  explicit FocusWatch(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && window::visible() && !BUILDING) {
      QTimer::singleShot(0, qApp, [] {
        if (window::visible()) patch_chrome_or_refresh();
      });
    }
    return false;
  }
};

// Ctrl+Q quits from the popover and the window, whatever page they show.
void add_quit_key(QWidget* top_level) {
  auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), top_level);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, [] { platform::send("quit:", {0, std::nullopt}); });
}

// A screen added, removed, resized, rescaled or given other panels: an open window is fitted
// to its screen again and an open popover rebuilt for its room and placed again. Deferred, as a
// screen change may arrive in the middle of drawing.
void screens_changed() {
  QTimer::singleShot(0, qApp, [] {
    if (window::visible()) {
      window::native()->fit_to_screen(false);
    } else if (popover::shown()) {
      surface::refresh();
    }
  });
}

void watch_screen(QScreen* screen) {
  QObject::connect(screen, &QScreen::availableGeometryChanged, qApp, [] { screens_changed(); });
  QObject::connect(screen, &QScreen::geometryChanged, qApp, [] { screens_changed(); });
  QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qApp, [] { screens_changed(); });
}

void watch_screens() {
  static bool WATCHING = false;
  if (WATCHING || qApp == nullptr) return;
  WATCHING = true;
  for (QScreen* screen : QGuiApplication::screens()) watch_screen(screen);
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* screen) {
    watch_screen(screen);
    screens_changed();
  });
  QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, [] { screens_changed(); });
}

// A page taller than the popover's room (a short screen) scrolls whole inside it.
surface::Built fit_room(surface::Built built, std::optional<double> room) {
  if (!room || built.height <= *room) return built;
  platform::Rect f = built.view->frame();
  auto* holder = new platform::View(nullptr, {0, 0, f.width, *room});
  auto* scroll = new platform::ScrollView(holder, {0, 0, f.width, *room}, built.height);
  built.view->set_parent(scroll->document());
  built.view->set_frame({0, 0, f.width, built.height});
  built.view->show();
  return {holder, *room};
}

// The window's content: the built view centred on a `base` fill of the whole content area.
platform::View* window_content(platform::View* built, double width, double height) {
  Theme theme = Theme::for_app();
  auto* root = new platform::View(nullptr, {0, 0, width, height});
  widgets::add_fill(root, theme.base, {0, 0, width, height}, 1, 0);
  platform::Rect f = built->frame();
  double x = std::max(std::floor((width - f.width) / 2), 0.0);
  double y = std::max(std::floor((height - f.height) / 2), 0.0);
  built->set_parent(root);
  built->set_frame({x, y, f.width, f.height});
  built->show();
  return root;
}

}  // namespace

namespace popover {

platform::Popover& ensure_popover() {
  if (POPOVER == nullptr) {
    POPOVER = new platform::Popover;
    POPOVER->on_closed([] { stop_sweep(); });
    // Ctrl+O opens the window from whatever page the popover shows.
    auto* window_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), POPOVER->native());
    window_key->setContext(Qt::WindowShortcut);
    QObject::connect(window_key, &QShortcut::activated, [] { platform::send("openWindow:", {2007, std::nullopt}); });
    add_quit_key(POPOVER->native());
    watch_palette();
    watch_screens();
  }
  return *POPOVER;
}

void attach(platform::StatusItem& item) {
  ITEM = &item;
  item.set_action("togglePopover:");
  item.set_tool_tip("Druvo");
  ensure_popover();
  surface::refresh();
  item.show();
}

void show() {
  app::trace::Span span("show");
  ensure_popover();
  stop_automatic_clean();
  if (ITEM == nullptr) return;
  POPOVER->show_under(*ITEM);
  app::tasks::discovery_sweep_started();
}

void close() {
  stop_sweep();
  if (POPOVER != nullptr) POPOVER->close();
}

bool shown() { return POPOVER != nullptr && POPOVER->shown(); }

void toggle() {
  app::trace::Span span("toggle");
  if (window::visible()) {
    window::focus();
    return;
  }
  if (shown()) {
    close();
    return;
  }
  // The click on the item that has just closed the popover comes back from the tray as an
  // activation: it only closed it.
  if (POPOVER != nullptr && ITEM != nullptr && POPOVER->closed_by_press_at(ITEM->click_position())) return;
  app::auto_clean::apply_pending_snapshot();
  if (POPOVER != nullptr && POPOVER->content() != nullptr && surface::content_ready()) {
    if (!live::scan_changed()) surface::refresh();
  } else {
    surface::refresh();
  }
  show();
}

}  // namespace popover

namespace window {

void hide() {
  stop_sweep();
  if (native() != nullptr) native()->hide();
  surface::refresh();
}

void focus() {
  if (native() != nullptr) native()->bring_forward();
}

void open() {
  if (visible()) {
    focus();
    return;
  }
  app::auto_clean::apply_pending_snapshot();
  stop_automatic_clean();
  popover::close();
  if (native() == nullptr) {
    auto* made = new platform::Window("Druvo");
    hold(made);
    made->set_min_size(layout::WINDOW_MIN_WIDTH, layout::WINDOW_MIN_HEIGHT);
    made->resize(layout::WINDOW_WIDTH, layout::WINDOW_HEIGHT);
    // Closing only hides: the window is made once.
    made->on_closed([] {
      stop_sweep();
      surface::refresh();
    });
    made->on_resized([] {
      if (visible()) surface::refresh();
    });
    auto* close_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), made->native());
    close_key->setContext(Qt::WindowShortcut);
    QObject::connect(close_key, &QShortcut::activated, [] { hide(); });
    add_quit_key(made->native());
    made->native()->installEventFilter(new FocusWatch(made->native()));
    watch_palette();
    watch_screens();
    // Inside the available area of the screen it opens on, title bar and all.
    made->fit_to_screen(true);
  }
  native()->bring_forward();
  // Once shown, the window manager's frame becomes known: fit again with it.
  for (int ms : {0, 400, 1500}) {
    QTimer::singleShot(ms, native()->native(), [] {
      if (visible()) native()->fit_to_screen(false);
    });
  }
  surface::refresh();
  app::tasks::discovery_sweep_started();
}

std::optional<layout::Size> content_size() {
  if (native() == nullptr) return std::nullopt;
  return layout::Size{native()->width(), native()->height()};
}

}  // namespace window

namespace surface {

Built build_for_state(const app::AppState& state) {
  app::MenuHandler* handler = app::handler();
  if (handler == nullptr) return {empty_view(), 80};
  Theme theme = Theme::for_app();
  auto window = layout::window();
  layout::WidthScope width(window ? window->width : layout::POPOVER_WIDTH);
  platform::View* view = nullptr;
  switch (state.page) {
    case app::Page::Scan: view = scan_view::build(state, theme, *handler); break;
    case app::Page::Clean: view = clean_view::build(state, theme, *handler); break;
    case app::Page::Done: view = done_view::build(state, theme, *handler); break;
    case app::Page::Settings:
      if (window) {
        view = settings_frame::build_wide(state, theme, *handler, window->width, window->height);
      } else {
        auto [page, height] = settings_frame::build_column(state, theme, *handler, false, 0);
        view = page;
      }
      break;
  }
  if (view == nullptr) return {empty_view(), 80};
  return {view, view->frame().height};
}

void refresh() {
  if (BUILDING) return;
  app::trace::Span span("refresh");
  BUILDING = true;
  scrolling::remember_scroll();
  live::drop();

  bool in_window = window::visible();
  std::optional<layout::Size> size = in_window ? window::content_size() : std::nullopt;
  std::optional<double> room;
  if (!in_window && ITEM != nullptr) room = platform::Popover::room_under(*ITEM);
  Theme theme = Theme::for_app();
  bool scanning = app::SCANNING.load();
  bool scan_page = false;
  Built built = app::with_state_ret<Built>(Built{}, [&](app::AppState& s) {
    scan_page = s.page == app::Page::Scan;
    layout::WindowScope scope(size);
    layout::RoomScope room_scope(room);
    return build_for_state(s);
  });
  if (built.view == nullptr) built = {empty_view(), 80};
  if (!in_window) built = fit_room(built, room);

  if (!in_window) {
    platform::Popover& p = popover::ensure_popover();
    bool was_shown = p.shown();
    p.set_content(built.view);
    p.set_content_size(layout::POPOVER_WIDTH, built.height);
    if (was_shown && ITEM != nullptr) p.show_under(*ITEM);
  } else {
    window::native()->set_content(window_content(built.view, size->width, size->height));
  }
  BUILT = BuiltFor{theme.dark, scan_page && scanning, in_window};
  BUILDING = false;
}

platform::View* content_view() {
  if (window::visible()) return window::native()->content();
  return POPOVER != nullptr ? POPOVER->content() : nullptr;
}

bool content_ready() {
  if (!BUILT || content_view() == nullptr) return false;
  bool in_window = window::visible();
  if (BUILT->window != in_window || BUILT->dark != Theme::for_app().dark) return false;
  return app::with_state_ret(false, [&](app::AppState& s) {
    if (s.page != app::Page::Scan) return true;
    if (BUILT->scanning != app::SCANNING.load()) return false;
    return live::scan_matches(s);
  });
}

bool is_open() { return popover::shown() || window::visible(); }

}  // namespace surface
}  // namespace druvo::ui
