#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "app/platform/commands.h"
#include "app/platform/controls.h"
#include "app/platform/host.h"
#include "app/platform/scroll.h"

namespace druvo::platform {
namespace {

struct Recorder : CommandHandler {
  std::vector<std::pair<std::string, int>> calls;
  void perform(std::string_view command, const Sender& sender) override {
    calls.emplace_back(std::string(command), sender.tag);
  }
};

class HostFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = std::make_unique<Recorder>();
    recorder = r.get();
    install_handler(std::move(r));
    host.resize(300, 200);
  }
  void TearDown() override {
    host.set_root(nullptr);
    install_handler(nullptr);
    QCoreApplication::processEvents();
  }

  // A page: two buttons on the top line (the right one made first), a disabled and a hidden one,
  // a label, and one button at the bottom.
  View* page() {
    auto* root = new View(nullptr, {0, 0, 300, 200});
    new Button(root, {200, 170, 80, 20}, "right:", 2);
    new Button(root, {10, 171, 80, 20}, "left:", 1);
    (new Button(root, {10, 100, 80, 20}, "off:", 3))->set_enabled(false);
    (new Button(root, {10, 70, 80, 20}, "hidden:", 4))->hide();
    new Label(root, AttributedText{"words"}, {100, 100, 80, 20}, false);
    new Button(root, {10, 10, 80, 20}, "bottom:", 5);
    return root;
  }

  std::string focused_command() const {
    auto* b = dynamic_cast<Button*>(host.focused());
    return b ? b->command() : "(none)";
  }

  Recorder* recorder = nullptr;
  Host host;
};

// Tab visits the enabled, shown buttons in reading order and wraps; Shift+Tab goes back.
TEST_F(HostFocusTest, TabVisitsControlsInReadingOrderAndWraps) {
  host.set_root(page());
  host.show();
  host.activateWindow();
  std::vector<std::string> order;
  for (View* v : host.focus_chain()) order.push_back(static_cast<Button*>(v)->command());
  EXPECT_EQ(order, (std::vector<std::string>{"left:", "right:", "bottom:"}));

  EXPECT_EQ(host.focused(), nullptr) << "nothing has the focus until the keyboard asks";
  std::vector<std::string> visited;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(host.move_focus(true));
    visited.push_back(focused_command());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"left:", "right:", "bottom:", "left:"}));
  ASSERT_TRUE(host.move_focus(false));
  EXPECT_EQ(focused_command(), "bottom:");

  // The keys themselves.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(&host, &tab);
  EXPECT_EQ(focused_command(), "left:");
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
  QApplication::sendEvent(&host, &back);
  EXPECT_EQ(focused_command(), "bottom:");
}

// Space and Return press the focused button; another key is not taken; a click ends the focus.
TEST_F(HostFocusTest, SpaceAndReturnPressTheFocusedButton) {
  host.set_root(page());
  host.show();
  host.move_focus(true);
  host.move_focus(true);
  ASSERT_EQ(focused_command(), "right:");
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(&host, &space);
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&host, &ret);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(&host, &letter);
  EXPECT_EQ(recorder->calls, (std::vector<std::pair<std::string, int>>{{"right:", 2}, {"right:", 2}}));

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 150), host.mapToGlobal(QPointF(150, 150)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&host, &press);
  EXPECT_EQ(host.focused(), nullptr);
}

// A page built again (a tick rebuilds it) keeps the focus on its control of the same command
// and tag; where the new page has none, nothing has the focus.
TEST_F(HostFocusTest, ARebuiltPageKeepsTheFocusOnTheSameControl) {
  host.set_root(page());
  host.show();
  host.move_focus(true);
  host.move_focus(true);
  ASSERT_EQ(focused_command(), "right:");
  host.set_root(page());
  QCoreApplication::processEvents();
  ASSERT_NE(host.focused(), nullptr);
  EXPECT_EQ(focused_command(), "right:");
  EXPECT_EQ(host.focused()->host(), &host) << "the new tree's button, not the old one";

  auto* other = new View(nullptr, {0, 0, 300, 200});
  new Button(other, {10, 10, 80, 20}, "elsewhere:", 9);
  host.set_root(other);
  EXPECT_EQ(host.focused(), nullptr);
}

// Tab to a row scrolled out of sight scrolls its list to show it.
TEST_F(HostFocusTest, TheFocusedControlIsScrolledIntoSight) {
  auto* root = new View(nullptr, {0, 0, 300, 200});
  auto* list = new ScrollView(root, {0, 0, 300, 100}, 1000);
  for (int i = 0; i < 25; ++i) new Button(list->document(), {10, 1000 - 40.0 * (i + 1), 100, 30}, "row:", i);
  host.set_root(root);
  host.show();
  ASSERT_EQ(list->distance_from_top(), 0);
  for (int i = 0; i < 10; ++i) host.move_focus(true);
  auto* focused = dynamic_cast<Button*>(host.focused());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->tag(), 9);
  // Row 9 spans 360..390 from the document's top: the list shows it whole.
  EXPECT_LE(list->distance_from_top(), 360);
  EXPECT_GE(list->distance_from_top() + list->visible_height(), 390);
  host.move_focus(false);
  host.move_focus(false);
  EXPECT_EQ(static_cast<Button*>(host.focused())->tag(), 7);
}

}  // namespace
}  // namespace druvo::platform
