#include "app/platform/surfaces.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>

#include "app/platform/tray.h"

namespace druvo::platform {
namespace {

void adopt(QWidget* holder, View*& slot, View* content) {
  if (slot != nullptr) {
    slot->hide();
    slot->deleteLater();
  }
  slot = content;
  if (content == nullptr) return;
  content->setParent(holder);
  // The content fills its holder: it sits at the holder's bottom-left.
  Rect f = content->frame();
  set_frame(content, {0, 0, f.width, f.height});
  content->show();
}

class Panel : public QWidget {
 public:
  Panel() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}
  std::function<void()> closed;

 protected:
  void hideEvent(QHideEvent* event) override {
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
  adopt(panel_, content_, content);
  if (content != nullptr) set_content_size(content->frame().width, content->frame().height);
}

void Popover::set_content_size(double width, double height) {
  panel_->setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
  if (content_ != nullptr) set_frame(content_, {0, 0, width, height});
}

void Popover::show_under(const StatusItem& item) {
  QRect g = item.geometry();
  QPoint anchor = g.isValid() && !g.isEmpty() ? QPoint(g.center().x(), g.bottom() + 1) : QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(anchor);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  QSize size = panel_->size();
  int x = std::clamp(anchor.x() - size.width() / 2, area.left(), std::max(area.left(), area.right() - size.width() + 1));
  int y = anchor.y() + 4;
  // A tray at the bottom of the screen: hang the panel above the item instead.
  if (y + size.height() > area.bottom() + 1) {
    int top = g.isValid() && !g.isEmpty() ? g.top() : anchor.y();
    y = std::max(area.top(), top - 4 - size.height());
  }
  panel_->move(x, y);
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
}

bool Popover::shown() const { return panel_->isVisible(); }

void Popover::close() { panel_->hide(); }

void Popover::on_closed(std::function<void()> fn) { static_cast<Panel*>(panel_)->closed = std::move(fn); }

class Window::Root : public QWidget {
 public:
  Root() : QWidget(nullptr, Qt::Window) {}
  std::function<void()> closed;
  std::function<void()> resized;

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
  }
};

Window::Window(const std::string& title) : root_(new Root) {
  root_->setWindowTitle(QString::fromStdString(title));
}

Window::~Window() { delete root_; }

void Window::set_content(View* content) { adopt(root_, content_, content); }

void Window::set_min_size(double width, double height) {
  root_->setMinimumSize(int(std::ceil(width)), int(std::ceil(height)));
}

void Window::resize(double width, double height) {
  root_->resize(int(std::ceil(width)), int(std::ceil(height)));
}

double Window::width() const { return root_->width(); }
double Window::height() const { return root_->height(); }

void Window::center() {
  QScreen* screen = root_->screen() ? root_->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  root_->move(area.center() - QPoint(root_->width() / 2, root_->height() / 2));
}

void Window::bring_forward() {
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
