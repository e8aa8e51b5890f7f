#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <memory>

#include "app/platform/commands.h"
#include "app/platform/controls.h"
#include "app/platform/host.h"
#include "app/platform/scroll.h"

namespace druvo::platform {
namespace {

struct Recorder : CommandHandler {
  std::vector<std::pair<std::string, Sender>> calls;
  void perform(std::string_view command, const Sender& sender) override {
    calls.emplace_back(std::string(command), sender);
  }
};

QAccessibleInterface* child_named(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* c = parent->child(i);
    if (c != nullptr && c->text(QAccessible::Name) == name) return c;
  }
  return nullptr;
}

// A switch drawn beside its row's title is a named check box with its state; a button whose
// words are labels over it is named by them.
TEST(AccessibleItemsTest, SwitchesAndButtonsWithoutTitleAreNamedWithTheirState) {
  auto* root = new View(nullptr, {0, 0, 300, 100});
  auto* on = new Button(root, {0, 60, 300, 38}, "toggleLogin:", 0);
  on->set_accessible_name("Launch at login");
  on->set_check(Button::Check::On);
  auto* off = new Button(root, {0, 20, 300, 38}, "toggleUpdates:", 0);
  off->set_accessible_name("Automatic updates");
  off->set_check(Button::Check::Off);
  auto* clean = new Button(root, {0, 0, 300, 18}, "clean:", 0);
  clean->set_accessible_name("Clean 3 selected, 1.2 GB");
  Host host;
  host.resize(300, 100);
  host.set_root(root);
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(&host);
  ASSERT_NE(surface, nullptr);
  QAccessibleInterface* login = child_named(surface, "Launch at login");
  QAccessibleInterface* updates = child_named(surface, "Automatic updates");
  QAccessibleInterface* cleaning = child_named(surface, "Clean 3 selected, 1.2 GB");
  ASSERT_TRUE(login && updates && cleaning);
  EXPECT_EQ(login->role(), QAccessible::CheckBox);
  EXPECT_TRUE(login->state().checkable);
  EXPECT_TRUE(login->state().checked);
  EXPECT_FALSE(updates->state().checked);
  EXPECT_EQ(cleaning->role(), QAccessible::Button);
  host.set_root(nullptr);
  QCoreApplication::processEvents();
}

// The keep-days slider reads and takes days, not the fine steps it moves by, and a value set by
// assistive technology sends the slider's command as a key would.
TEST(AccessibleItemsTest, TheSliderReadsAndTakesItsOwnUnits) {
  auto r = std::make_unique<Recorder>();
  Recorder* recorder = r.get();
  install_handler(std::move(r));
  auto* root = new View(nullptr, {0, 0, 300, 40});
  auto* slider = new Slider(root, {10, 10, 280, 22}, 0, 30, 7, "setMaxAge:", 0);
  slider->native()->setAccessibleName("Keep builds newer than, in days");
  Host host;
  host.resize(300, 40);
  host.set_root(root);
  host.show();
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(slider->native());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Slider);
  EXPECT_EQ(a->text(QAccessible::Name), "Keep builds newer than, in days");
  QAccessibleValueInterface* value = a->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 7);
  EXPECT_EQ(value->minimumValue().toDouble(), 0);
  EXPECT_EQ(value->maximumValue().toDouble(), 30);
  EXPECT_EQ(value->minimumStepSize().toDouble(), 1);
  value->setCurrentValue(12);
  QCoreApplication::processEvents();
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back().first, "setMaxAge:");
  EXPECT_EQ(recorder->calls.back().second.value, 12);
  host.set_root(nullptr);
  install_handler(nullptr);
  QCoreApplication::processEvents();
}

// A surface that is a window is a window to assistive technology; a shown pop-up surface (the
// popover) is one of the application's children, which Qt leaves out by itself.
TEST(AccessibleItemsTest, SurfacesAreWindowsAndTheShownPopupIsAChildOfTheApplication) {
  Host window(nullptr, Qt::Window);
  window.resize(200, 100);
  window.set_root(new View(nullptr, {0, 0, 200, 100}));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);

  Host popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup.resize(200, 100);
  popup.set_root(new View(nullptr, {0, 0, 200, 100}));
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_NE(app, nullptr);
  QAccessibleInterface* popup_a11y = QAccessible::queryAccessibleInterface(&popup);
  auto is_child = [&] {
    for (int i = 0; i < app->childCount(); ++i)
      if (app->child(i) != nullptr && app->child(i)->object() == &popup) return true;
    return false;
  };
  EXPECT_FALSE(is_child()) << "hidden";
  popup.show();
  EXPECT_TRUE(is_child());
  int index = app->indexOfChild(popup_a11y);
  ASSERT_GE(index, 0);
  EXPECT_EQ(app->child(index)->object(), &popup);
  EXPECT_EQ(popup_a11y->role(), QAccessible::Window);
  popup.hide();
  window.set_root(nullptr);
  popup.set_root(nullptr);
  QCoreApplication::processEvents();
}


// Rows scrolled out of their list are off screen to assistive technology; those in sight are not.
TEST(AccessibleItemsTest, OnlyWhatCanBeSeenSaysItIsShowing) {
  auto* root = new View(nullptr, {0, 0, 200, 100});
  auto* list = new ScrollView(root, {0, 0, 200, 100}, 400);
  for (int i = 0; i < 10; ++i) {
    auto* b = new Button(list->document(), {0, 400 - 40.0 * (i + 1), 200, 40}, "row:", i);
    b->set_accessible_name("row " + std::to_string(i));
  }
  Host host;
  host.resize(200, 100);
  host.set_root(root);
  host.show();
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(&host);
  auto offscreen = [&](const std::string& name) {
    QAccessibleInterface* c = child_named(surface, QString::fromStdString(name));
    EXPECT_NE(c, nullptr) << name;
    return c == nullptr || c->state().offscreen;
  };
  EXPECT_FALSE(offscreen("row 0"));
  EXPECT_FALSE(offscreen("row 1"));
  EXPECT_TRUE(offscreen("row 3"));
  EXPECT_TRUE(offscreen("row 9"));
  list->scroll_to_distance_from_top(320);
  EXPECT_TRUE(offscreen("row 0"));
  EXPECT_FALSE(offscreen("row 9"));
  host.set_root(nullptr);
  QCoreApplication::processEvents();
}


// The children offered follow the tree: a view joining, hidden, shown again or leaving changes
// them at once (they are collected once per state of the tree, not on every question).
TEST(AccessibleItemsTest, ChildrenFollowTheTree) {
  auto* root = new View(nullptr, {0, 0, 200, 100});
  auto* first = new Button(root, {0, 0, 100, 20}, "a:", 0);
  first->set_accessible_name("first");
  Host host;
  host.resize(200, 100);
  host.set_root(root);
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(&host);
  int base = surface->childCount();
  auto* second = new Button(root, {0, 40, 100, 20}, "b:", 0);
  second->set_accessible_name("second");
  EXPECT_EQ(surface->childCount(), base + 1);
  EXPECT_NE(child_named(surface, "second"), nullptr);
  second->hide();
  EXPECT_EQ(surface->childCount(), base);
  second->show();
  EXPECT_EQ(surface->childCount(), base + 1);
  delete second;
  EXPECT_EQ(surface->childCount(), base);
  EXPECT_EQ(child_named(surface, "second"), nullptr);
  host.set_root(nullptr);
  QCoreApplication::processEvents();
}


// What a screen reader holds outlives a rebuild of the page: the object of a check box finds the
// new check box of the same command and tag, with its new state, and says when it has the focus.
// (That the state change and the focus move are also sent as events needs a listening
// accessibility bus, which the offscreen tests have not.)
TEST(AccessibleItemsTest, ControlsOutliveARebuildOfThePage) {
  auto page = [](Button::Check check) {
    auto* root = new View(nullptr, {0, 0, 200, 100});
    auto* box = new Button(root, {0, 60, 20, 20}, "toggle:", 1001);
    box->set_accessible_name("p1");
    box->set_check(check);
    new Button(root, {0, 20, 100, 20}, "other:", 0);
    return root;
  };
  Host host;
  host.resize(200, 100);
  host.set_root(page(Button::Check::Off));
  host.show();
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(&host);
  QAccessibleInterface* box = child_named(surface, "p1");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->state().checked);

  host.set_root(page(Button::Check::On));
  EXPECT_TRUE(box->isValid()) << "the object held is not defunct";
  EXPECT_TRUE(box->state().checked);
  EXPECT_EQ(child_named(surface, "p1"), box) << "the same object, found again";
  EXPECT_FALSE(box->state().focused);
  host.move_focus(true);
  EXPECT_TRUE(box->state().focused);
  EXPECT_TRUE(box->state().focusable);

  // A page without the control: the object is defunct rather than standing for another one.
  auto* other = new View(nullptr, {0, 0, 200, 100});
  new Button(other, {0, 20, 100, 20}, "other:", 0);
  host.set_root(other);
  EXPECT_FALSE(box->isValid());
  host.set_root(nullptr);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace druvo::platform
