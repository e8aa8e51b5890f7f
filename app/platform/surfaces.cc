#include "app/platform/surfaces.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QElapsedTimer>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/platform/host.h"
#include "app/platform/placement.h"
#include "app/platform/tray.h"

namespace druvo::platform {
namespace {

// The content fills its host: it sits at the host's bottom-left.
void adopt(Host* host, View* content) {
  if (content != nullptr) {
    Rect f = content->frame();
    content->set_frame({0, 0, f.width, f.height});
  }
  host->set_root(content);
}

class Panel : public Host {
 public:
  Panel() : Host(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}
  std::function<void()> closed;
  // When and where a press closed the panel (Qt closes a popup on a press outside it).
  QElapsedTimer closed_by_press;
  QPoint press_at;

 protected:
  void hideEvent(QHideEvent* event) override {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      closed_by_press.start();
      press_at = QCursor::pos();
    } else {
      closed_by_press.invalidate();
    }
    QWidget::hideEvent(event);
    if (closed) closed();
  }
};

}  // namespace

Popover::Popover() : panel_(new Panel) {
  // Named for window tools and assistive technology; the panel shows no title bar.
  panel_->setWindowTitle("Druvo Popover");
}

Popover::~Popover() { delete panel_; }

void Popover::set_content(View* content) {
  adopt(panel_, content);
  if (content != nullptr) set_content_size(content->frame().width, content->frame().height);
}

void Popover::set_content_size(double width, double height) {
  panel_->setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
  if (View* content = panel_->root()) content->set_frame({0, 0, width, height});
}

void Popover::show_under(const StatusItem& item) {
  std::vector<ScreenArea> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back({screen->geometry(), screen->availableGeometry()});
  panel_->move(popover_origin(item.geometry(), item.click_position(), panel_->size(), screens));
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
}

std::optional<double> Popover::room_under(const StatusItem& item) {
  std::vector<ScreenArea> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back({screen->geometry(), screen->availableGeometry()});
  std::optional<int> room = popover_room(item.geometry(), item.click_position(), screens);
  if (!room) return std::nullopt;
  return double(*room);
}

View* Popover::content() const { return panel_->root(); }

QWidget* Popover::native() const { return panel_; }

bool Popover::shown() const { return panel_->isVisible(); }

void Popover::close() { panel_->hide(); }

void Popover::on_closed(std::function<void()> fn) { static_cast<Panel*>(panel_)->closed = std::move(fn); }

bool Popover::closed_by_press_at(QPoint at) {
  auto* panel = static_cast<Panel*>(panel_);
  if (!panel->closed_by_press.isValid()) return false;
  bool same =
      panel->closed_by_press.elapsed() < CLOSING_CLICK_MS && (panel->press_at - at).manhattanLength() <= 4;
  if (same) panel->closed_by_press.invalidate();
  return same;
}

class Window::Root : public Host {
 public:
  Root() : Host(nullptr, Qt::Window) {}
  std::function<void()> closed;
  std::function<void()> resized;
  std::function<void()> settled;
  QElapsedTimer since_shown;
  QSize wanted_minimum{0, 0};

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Closing hides: the window is made once and shown again on request.
    event->ignore();
    hide();
    if (closed) closed();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (resized) resized();
    settle();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    settle();
  }

  // The window manager frames and places a window shown a moment ago in its own time: each move
  // or resize then fits it again, until the user may have placed it on purpose.
  void settle() {
    if (!settled || !isVisible() || !since_shown.isValid() || since_shown.elapsed() > 3000) return;
    QTimer::singleShot(0, this, [this] {
      if (settled) settled();
    });
  }
};

Window::Window(const std::string& title) : root_(new Root) {
  root_->setWindowTitle(QString::fromStdString(title));
  root_->settled = [this] { fit_to_screen(false); };
}

Window::~Window() { delete root_; }

void Window::set_content(View* content) { adopt(root_, content); }

View* Window::content() const { return root_->root(); }

Host* Window::host() const { return root_; }

void Window::set_min_size(double width, double height) {
  root_->wanted_minimum = QSize(int(std::ceil(width)), int(std::ceil(height)));
  root_->setMinimumSize(root_->wanted_minimum);
}

void Window::resize(double width, double height) {
  root_->resize(int(std::ceil(width)), int(std::ceil(height)));
}

double Window::width() const { return root_->width(); }
double Window::height() const { return root_->height(); }

void Window::fit_to_screen(bool centre) {
  QScreen* screen = centre ? QGuiApplication::screenAt(QCursor::pos()) : root_->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window manager's frame is known once the window has been shown; before that, room for
  // a usual title bar and borders.
  QMargins frame(4, 32, 4, 4);
  if (root_->isVisible() && root_->windowHandle() != nullptr) {
    QMargins known = root_->windowHandle()->frameMargins();
    if (!known.isNull()) frame = known;
  }
  QRect area = screen->availableGeometry();
  std::optional<QPoint> at;
  if (!centre) at = root_->geometry().topLeft();
  WindowFit fit = fit_window(area, root_->size(), root_->wanted_minimum, frame, at);
  root_->setMinimumSize(fit.minimum);
  if (fit.content.size() != root_->size()) root_->resize(fit.content.size());
  if (centre) {
    // Placed by its frame's corner (what `move` of a window sets), so that the window manager's
    // gravity cannot push the content down by the title bar's height.
    root_->move(fit.content.topLeft() - QPoint(frame.left(), frame.top()));
    return;
  }
  // Shown: the frame where it really is, moved by just what brings it inside the area.
  QRect outer(root_->frameGeometry().topLeft(), fit.content.size().grownBy(frame));
  int dx = std::max(std::min(0, area.right() - outer.right()), area.left() - outer.left());
  int dy = std::max(std::min(0, area.bottom() - outer.bottom()), area.top() - outer.top());
  if (dx != 0 || dy != 0) root_->move(root_->pos() + QPoint(dx, dy));
}

void Window::bring_forward() {
  if (!root_->isVisible()) root_->since_shown.start();
  root_->show();
  root_->raise();
  root_->activateWindow();
}

void Window::hide() { root_->hide(); }

QWidget* Window::native() const { return root_; }


bool Window::visible() const { return root_->isVisible(); }

void Window::on_closed(std::function<void()> fn) { root_->closed = std::move(fn); }

void Window::on_resized(std::function<void()> fn) { root_->resized = std::move(fn); }

}  // namespace druvo::platform
