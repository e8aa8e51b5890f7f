#include "app/platform/application.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace druvo::platform {
namespace {

// Fusion, with scroll bars that overlay the content and appear while scrolling, as the
// views' widths assume (the content keeps its full width).
class DruvoStyle : public QProxyStyle {
 public:
  DruvoStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_ScrollBar_Transient) return 1;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

}  // namespace

std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
  QApplication::setApplicationName("Druvo");
  QApplication::setDesktopFileName("com.druvo.app");
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setStyle(new DruvoStyle);
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

int run_event_loop() { return QApplication::exec(); }

void quit() {
  // Not QApplication::quit: that first asks every window to close and gives up when one refuses,
  // and the window only hides when asked to close, so quitting from it would merely hide it.
  QApplication::exit(0);
}

}  // namespace druvo::platform
