#include "app/platform/view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <memory>

#include "app/platform/animation.h"
#include "app/platform/appearance.h"
#include "app/platform/controls.h"
#include "app/platform/scroll.h"
#include "app/platform/symbol.h"

namespace druvo::platform {
namespace {

TEST(FrameTest, FramesGrowUpFromTheParentsBottom) {
  View parent(nullptr, {0, 0, 200, 100});
  View child(&parent, {10, 20, 50, 30});
  EXPECT_EQ(child.geometry(), QRect(10, 50, 50, 30));
  EXPECT_EQ(child.frame(), (Rect{10, 20, 50, 30}));
  EXPECT_EQ(child.bounds(), (Rect{0, 0, 50, 30}));
}

TEST(FrameTest, ChildrenKeepTheirDistanceFromTheBottomWhenTheParentGrows) {
  View parent(nullptr, {0, 0, 200, 100});
  View child(&parent, {10, 20, 50, 30});
  QLabel plain(&parent);  // any widget can be placed
  set_frame(&plain, {0, 0, 200, 10});
  parent.set_frame({0, 0, 200, 150});
  EXPECT_EQ(child.geometry(), QRect(10, 100, 50, 30));
  EXPECT_EQ(plain.geometry(), QRect(0, 140, 200, 10));
  // A window resized by the user does the same, from its new height.
  parent.show();
  parent.resize(200, 120);
  EXPECT_EQ(child.geometry().top(), 120 - 20 - 30);
}

TEST(FrameTest, FractionalFramesCoverEveryPixelTheyTouch) {
  View parent(nullptr, {0, 0, 100, 100});
  View child(&parent, {10.25, 20.5, 20.5, 3});
  EXPECT_EQ(child.geometry(), QRect(10, 76, 21, 4));
  EXPECT_EQ(child.frame().x, 10.25);
  // A grandchild is placed from the exact position of its parent, not the rounded one.
  View grandchild(&child, {0.5, 0, 10, 3});
  EXPECT_EQ(grandchild.geometry(), QRect(0, 0, 11, 4));
}

TEST(FrameTest, LabelsShowTextAsPlainText) {
  View parent(nullptr, {0, 0, 100, 40});
  AttributedText text;
  text.text = "<b>not bold</b>";
  Label label(&parent, text, {0, 0, 100, 20}, false);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), "<b>not bold</b>");
  EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
}

struct Recorder : CommandHandler {
  std::vector<std::pair<std::string, Sender>> calls;
  void perform(std::string_view command, const Sender& sender) override {
    calls.emplace_back(std::string(command), sender);
  }
};

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = std::make_unique<Recorder>();
    recorder = r.get();
    install_handler(std::move(r));
    parent.show();
  }
  void TearDown() override { install_handler(nullptr); }

  static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }

  Recorder* recorder = nullptr;
  View parent{nullptr, {0, 0, 300, 100}};
};

TEST_F(ControlTest, ButtonClickSendsItsCommandWithItsTag) {
  Button button(&parent, {10, 10, 80, 22}, "handleRevealItem:", 10003);
  button.show();
  mouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  mouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, "handleRevealItem:");
  EXPECT_EQ(recorder->calls[0].second.tag, 10003);
}

TEST_F(ControlTest, ButtonIgnoresRightClicksReleasesOutsideAndWhenDisabled) {
  Button button(&parent, {10, 10, 80, 22}, "handleCleanSelected:", 0);
  button.show();
  mouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
  mouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
  mouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  mouse(&button, QEvent::MouseButtonRelease, {200, 5}, Qt::LeftButton);
  button.set_enabled(false);
  mouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  mouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
  button.click();
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ControlTest, SliderSendsItsValueOnceWhenReleased) {
  Slider slider(&parent, {10, 10, 200, 22}, 0, 30, 45, "settingsSetMaxAge:", 7);
  EXPECT_EQ(slider.value_points(), 30);  // clamped to its range
  slider.setSliderDown(true);
  slider.set_value(3);
  slider.set_value(7.5);
  EXPECT_TRUE(recorder->calls.empty()) << "not continuous: nothing while dragging";
  slider.setSliderDown(false);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, "settingsSetMaxAge:");
  EXPECT_EQ(recorder->calls[0].second.tag, 7);
  EXPECT_EQ(recorder->calls[0].second.value, 7.5);
  // A click on the track moves the knob without a drag; it counts as a release.
  slider.triggerAction(QAbstractSlider::SliderToMinimum);
  QCoreApplication::processEvents();
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[1].second.value, 0);
}

TEST(ScrollTest, DistanceFromTopIsClampedAndKeptAcrossContentChanges) {
  View parent(nullptr, {0, 0, 300, 300});
  ScrollView scroll(&parent, {0, 50, 300, 200}, 1000);
  parent.show();
  EXPECT_EQ(scroll.document_height(), 1000);
  EXPECT_EQ(scroll.visible_height(), 200);
  EXPECT_EQ(scroll.max_distance_from_top(), 800);
  scroll.scroll_to_distance_from_top(5000);
  EXPECT_EQ(scroll.distance_from_top(), 800);
  scroll.scroll_to_distance_from_top(-3);
  EXPECT_EQ(scroll.distance_from_top(), 0);
  scroll.scroll_to_distance_from_top(350);
  int scrolled = 0;
  scroll.on_scrolled([&] { ++scrolled; });
  scroll.set_content_height(400);  // less content: the distance is clamped to what is left
  EXPECT_EQ(scroll.distance_from_top(), 200);
  EXPECT_GE(scrolled, 1);
  // Short content still fills the visible height, and the document's children are placed
  // from its bottom.
  scroll.set_content_height(50);
  EXPECT_EQ(scroll.document_height(), 200);
  View row(scroll.document(), {0, 170, 300, 30});
  EXPECT_EQ(row.geometry().top(), 0);
}

TEST(SymbolTest, UnknownNamesGiveNothingKnownNamesAnImageOfTheirSize) {
  EXPECT_FALSE(symbol_image("no.such.symbol", 13, {}).has_value());
  EXPECT_FALSE(symbol_image("", 13, {}).has_value());
  use_theme_symbols(false);
  for (const char* name : {"trash", "folder", "chevron.right", "info.circle", "iphone"}) {
    auto image = symbol_image(name, 13, Rgb::bytes(196, 86, 28));
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->width, 13);
    EXPECT_TRUE(image->is_template);
    // Drawn in the colour asked for.
    QColor darkest(0, 0, 0, 0);
    for (int y = 0; y < image->pixels.height(); ++y)
      for (int x = 0; x < image->pixels.width(); ++x)
        if (image->pixels.pixelColor(x, y).alpha() > darkest.alpha()) darkest = image->pixels.pixelColor(x, y);
    EXPECT_EQ(darkest.alpha(), 255) << name;
    EXPECT_EQ(darkest.red(), 196) << name;
  }
  use_theme_symbols(true);
}

TEST(AnimationTest, ReduceMotionShowsTheEndStateAtOnce) {
  View view(nullptr, {0, 0, 50, 50});
  set_reduce_motion_override(true);
  bool done = false;
  fade(&view, 0.25, 0.5, [&] { done = true; });
  EXPECT_EQ(view.alpha(), 0.25);
  EXPECT_TRUE(done);
  move(&view, {0, 10, 50, 50}, 0.3);
  EXPECT_EQ(view.frame().y, 10);
  EXPECT_EQ(running_animations(&view), 0);

  set_reduce_motion_override(false);
  done = false;
  fade(&view, 1, 0.5, [&] { done = true; });
  EXPECT_EQ(view.alpha(), 0.25) << "the animation has only started";
  EXPECT_FALSE(done);
  EXPECT_EQ(running_animations(&view), 1);
  fade(&view, 0.5, 0.5);  // replaces the running fade
  EXPECT_EQ(running_animations(&view), 1);
  set_reduce_motion_override(std::nullopt);
}

}  // namespace
}  // namespace druvo::platform

namespace druvo::platform {
namespace {

// A row that records what its hover tracking reports.
class HoverRow : public View {
 public:
  using View::View;
  std::vector<std::string> seen;

 protected:
  void mouse_entered() override { seen.push_back("enter"); }
  void mouse_exited() override { seen.push_back("exit"); }
  void mouse_moved(Point p) override { seen.push_back("move " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y))); }
};

TEST(HoverTest, TrackedViewsHearEnterMoveAndLeaveInPoints) {
  View parent(nullptr, {0, 0, 200, 100});
  HoverRow row(&parent, {0, 60, 200, 40});
  parent.show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QEvent leave(QEvent::Leave);
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 10), QPointF(30, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);

  // Untracked: nothing is reported.
  QApplication::sendEvent(&row, &enter);
  EXPECT_TRUE(row.seen.empty());

  row.track_hover(/*moves=*/true);
  QApplication::sendEvent(&row, &enter);
  QApplication::sendEvent(&row, &move);
  EXPECT_TRUE(row.hovered());
  QApplication::sendEvent(&row, &leave);
  EXPECT_FALSE(row.hovered());
  // The move is reported with y up from the row's bottom: 10 below the top of a 40-high row.
  EXPECT_EQ(row.seen, (std::vector<std::string>{"enter", "move 30,30", "exit"}));
}

}  // namespace
}  // namespace druvo::platform
