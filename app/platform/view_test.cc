#include "app/platform/view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <map>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <memory>

#include "app/platform/animation.h"
#include "app/platform/appearance.h"
#include "app/platform/controls.h"
#include "app/platform/host.h"
#include "app/platform/scroll.h"
#include "app/platform/symbol.h"

namespace druvo::platform {
namespace {

// A host showing `root` at its size, as a surface does.
std::unique_ptr<Host> host_of(View* root) {
  auto host = std::make_unique<Host>();
  Rect f = root->frame();
  host->resize(int(f.width), int(f.height));
  host->set_root(root);
  return host;
}

TEST(FrameTest, FramesGrowUpFromTheParentsBottom) {
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* child = new View(parent, {10, 20, 50, 30});
  auto host = host_of(parent);
  EXPECT_EQ(child->rect_in_host(), QRectF(10, 50, 50, 30));
  EXPECT_EQ(child->frame(), (Rect{10, 20, 50, 30}));
  EXPECT_EQ(child->bounds(), (Rect{0, 0, 50, 30}));
  EXPECT_EQ(host->item_at(QPointF(15, 55)), child);
  EXPECT_EQ(host->item_at(QPointF(15, 45)), parent);
}

TEST(FrameTest, ChildrenKeepTheirDistanceFromTheBottomWhenTheParentGrows) {
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* child = new View(parent, {10, 20, 50, 30});
  auto host = host_of(parent);
  parent->set_frame({0, 0, 200, 150});
  host->resize(200, 150);
  EXPECT_EQ(child->rect_in_host().top(), 100);
  // A window resized by the user does the same, from its new height.
  host->resize(200, 120);
  EXPECT_EQ(child->rect_in_host().top(), 120 - 20 - 30);
}

TEST(FrameTest, FractionalFramesAreDrawnWhereTheyAreAndCoverThePixelsTheyTouch) {
  View root(nullptr, {0, 0, 40, 10});
  auto* half = new FillBox(&root, {10.5, 0, 2, 10}, {1, 0, 0, 1}, 0);
  QImage image = render_view(&root);
  // Pixel 10 is half covered, 11 whole, 12 half: the box is drawn at its exact position.
  EXPECT_NEAR(image.pixelColor(10, 5).alphaF(), 0.5, 0.05);
  EXPECT_EQ(image.pixelColor(11, 5).alpha(), 255);
  EXPECT_NEAR(image.pixelColor(12, 5).alphaF(), 0.5, 0.05);
  EXPECT_EQ(image.pixelColor(13, 5).alpha(), 0);
  // A grandchild is placed from the exact position of its parent, not the rounded one.
  auto* grandchild = new View(half, {0.5, 0, 1, 3});
  EXPECT_EQ(grandchild->rect_in_host().left(), 11.0);
}

TEST(FrameTest, ChildrenAreClippedToTheirParentAndFadeWithIt) {
  View root(nullptr, {0, 0, 40, 10});
  auto* box = new View(&root, {0, 0, 20, 10});
  new FillBox(box, {0, 0, 40, 10}, {0, 0, 1, 1}, 0);  // wider than its parent
  QImage image = render_view(&root);
  EXPECT_EQ(image.pixelColor(5, 5).alpha(), 255);
  EXPECT_EQ(image.pixelColor(30, 5).alpha(), 0) << "clipped at the parent's edge";
  box->set_alpha(0.5);
  EXPECT_NEAR(render_view(&root).pixelColor(5, 5).alphaF(), 0.5, 0.02);
  box->hide();
  EXPECT_EQ(render_view(&root).pixelColor(5, 5).alpha(), 0);
}

TEST(FrameTest, LabelsShowTextAsPlainTextAndLetClicksThrough) {
  View parent(nullptr, {0, 0, 100, 40});
  AttributedText text;
  text.text = "<b>not bold</b>";
  auto* label = new Label(&parent, text, {0, 0, 100, 20}, false);
  EXPECT_EQ(label->text(), "<b>not bold</b>");
  EXPECT_TRUE(label->transparent_for_mouse());
  auto host = host_of(&parent);
  EXPECT_EQ(host->item_at(QPointF(5, 35)), &parent);
  host->set_root(nullptr);
}

// A right-to-left name runs right to left: the full stop after a Hebrew name is drawn at its
// left end, as a Hebrew reader expects, where a left-to-right text would put it at the right.
// (The painter takes each text's direction from its first strong character; a painter forced
// to one direction would break this.)
TEST(FrameTest, RightToLeftTextRunsRightToLeft) {
  auto image_of = [](const std::string& s) {
    View root(nullptr, {0, 0, 160, 24});
    AttributedText text;
    text.text = s;
    text.size = 14;
    new Label(&root, text, {0, 0, 160, 24}, false);
    return render_view(&root);
  };
  const std::string hebrew = "\u05D0\u05D0\u05D0\u05D0\u05D0\u05D0";
  const std::string lrm = "\u200E";  // a left-to-right mark: these two run left to right
  QImage name = image_of(hebrew + " .");
  EXPECT_EQ(name, image_of(lrm + ". " + hebrew)) << "the full stop at the left end";
  EXPECT_NE(name, image_of(lrm + hebrew + " .")) << "not where a left-to-right text puts it";
}

TEST(FrameTest, ItemPointersTurnNullWhenTheViewGoes) {
  auto* root = new View(nullptr, {0, 0, 10, 10});
  auto* child = new View(root, {0, 0, 5, 5});
  ItemPtr<View> weak(child);
  EXPECT_EQ(weak.get(), child);
  delete root;
  EXPECT_TRUE(weak.isNull());
}

TEST(FrameTest, FindItemsWalksTheTreeBackToFront) {
  View root(nullptr, {0, 0, 10, 10});
  auto* a = new FillBox(&root, {}, {}, 0);
  auto* inner = new View(&root, {});
  auto* b = new FillBox(inner, {}, {}, 0);
  b->set_name("b");
  EXPECT_EQ(find_items<FillBox>(&root), (std::vector<FillBox*>{a, b}));
  EXPECT_EQ(find_items<FillBox>(&root, true), (std::vector<FillBox*>{a}));
  EXPECT_EQ(find_item<FillBox>(&root, "b"), b);
  a->raise();
  inner->raise();
  EXPECT_EQ(root.children().back(), inner);
  inner->lower();
  EXPECT_EQ(root.children().front(), inner);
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
    host->show();
  }

  void TearDown() override { install_handler(nullptr); }

  // A mouse event at `at`, in y-up points of the parent.
  void mouse(QEvent::Type type, Point at, Qt::MouseButton button) {
    QPointF qt(at.x, 100 - at.y);
    QMouseEvent event(type, qt, host->mapToGlobal(qt), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(host.get(), &event);
  }

  Recorder* recorder = nullptr;
  View* parent = new View(nullptr, {0, 0, 300, 100});
  std::unique_ptr<Host> host = host_of(parent);
};

TEST_F(ControlTest, ButtonClickSendsItsCommandWithItsTag) {
  auto* button = new Button(parent, {10, 10, 80, 22}, "handleRevealItem:", 10003);
  mouse(QEvent::MouseButtonPress, {15, 20}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {15, 20}, Qt::LeftButton);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, "handleRevealItem:");
  EXPECT_EQ(recorder->calls[0].second.tag, 10003);
  // A hidden button takes no clicks: they reach the view below.
  button->hide();
  mouse(QEvent::MouseButtonPress, {15, 20}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {15, 20}, Qt::LeftButton);
  EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(ControlTest, ButtonIgnoresRightClicksReleasesOutsideAndWhenDisabled) {
  auto* button = new Button(parent, {10, 10, 80, 22}, "handleCleanSelected:", 0);
  mouse(QEvent::MouseButtonPress, {15, 20}, Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, {15, 20}, Qt::RightButton);
  mouse(QEvent::MouseButtonPress, {15, 20}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {200, 20}, Qt::LeftButton);
  button->set_enabled(false);
  mouse(QEvent::MouseButtonPress, {15, 20}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {15, 20}, Qt::LeftButton);
  button->click();
  EXPECT_TRUE(recorder->calls.empty());
}

// A handler that replaces the whole page on every command, as a rebuild does.
struct Rebuilder : CommandHandler {
  Host* host = nullptr;
  int rebuilt = 0;
  void perform(std::string_view, const Sender&) override {
    auto* page = new View(nullptr, {0, 0, 300, 100});
    new Button(page, {10, 10, 80, 22}, "again:", 0);
    host->set_root(page);
    ++rebuilt;
  }
};

TEST_F(ControlTest, AButtonMayReplaceThePageThatHoldsIt) {
  auto r = std::make_unique<Rebuilder>();
  Rebuilder* rebuilder = r.get();
  rebuilder->host = host.get();
  install_handler(std::move(r));
  new Button(parent, {10, 10, 80, 22}, "first:", 0);
  for (int i = 0; i < 3; ++i) {
    mouse(QEvent::MouseButtonPress, {15, 20}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {15, 20}, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(rebuilder->rebuilt, 3);
}

TEST_F(ControlTest, SliderSendsItsValueOnceWhenReleased) {
  auto* item = new Slider(parent, {10, 10, 200, 22}, 0, 30, 45, "settingsSetMaxAge:", 7);
  Slider& slider = *item;
  // A real slider, placed at the frame inside the host.
  EXPECT_EQ(slider.native()->parentWidget(), host.get());
  EXPECT_EQ(slider.native()->geometry(), QRect(10, 100 - 10 - 22, 200, 22));
  EXPECT_TRUE(slider.native()->isVisible());
  EXPECT_EQ(slider.value_points(), 30);  // clamped to its range
  slider.native()->setSliderDown(true);
  slider.set_value(3);
  slider.set_value(7.5);
  EXPECT_TRUE(recorder->calls.empty()) << "not continuous: nothing while dragging";
  slider.native()->setSliderDown(false);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, "settingsSetMaxAge:");
  EXPECT_EQ(recorder->calls[0].second.tag, 7);
  EXPECT_EQ(recorder->calls[0].second.value, 7.5);
  // A click on the track moves the knob without a drag; it counts as a release.
  slider.native()->triggerAction(QAbstractSlider::SliderToMinimum);
  QCoreApplication::processEvents();
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[1].second.value, 0);
  // Hidden with the view that holds it.
  parent->hide();
  EXPECT_FALSE(slider.native()->isVisible());
}

TEST(ScrollTest, DistanceFromTopIsClampedAndKeptAcrossContentChanges) {
  auto* parent = new View(nullptr, {0, 0, 300, 300});
  auto* item = new ScrollView(parent, {0, 50, 300, 200}, 1000);
  ScrollView& scroll = *item;
  auto host = host_of(parent);
  host->show();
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
  auto* row = new View(scroll.document(), {0, 170, 300, 30});
  EXPECT_EQ(row->rect_in_host().top(), 300 - 50 - 200);
}

TEST(ScrollTest, ScrollingMovesTheDocumentAndTheBarShowsOnlyWhenNeeded) {
  auto* parent = new View(nullptr, {0, 0, 300, 300});
  auto* scroll = new ScrollView(parent, {0, 0, 300, 100}, 1000);
  auto* first = new FillBox(scroll->document(), {0, 970, 300, 30}, {1, 0, 0, 1}, 0);
  auto host = host_of(parent);
  host->show();
  EXPECT_TRUE(scroll->scroll_bar()->isVisible());
  QRectF before = first->rect_in_host();
  scroll->scroll_to_distance_from_top(20);
  EXPECT_EQ(first->rect_in_host().top(), before.top() - 20);
  // A wheel turn down scrolls further; rows clicked are those under the pointer now.
  QWheelEvent wheel(QPointF(50, 250), host->mapToGlobal(QPointF(50, 250)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.get(), &wheel);
  EXPECT_GT(scroll->distance_from_top(), 20);
  scroll->set_content_height(50);
  EXPECT_FALSE(scroll->scroll_bar()->isVisible());
}

// Counts its paints.
class Counted : public View {
 public:
  using View::View;
  int painted = 0;

 protected:
  void draw(Canvas&) override { ++painted; }
};

TEST(ScrollTest, OnlyTheRowsMeetingTheVisibleAreaArePainted) {
  auto* parent = new View(nullptr, {0, 0, 300, 100});
  auto* scroll = new ScrollView(parent, {0, 0, 300, 100}, 1000 * 20.0);
  std::vector<Counted*> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(new Counted(scroll->document(), {0, 20000 - 20.0 * (i + 1), 300, 20}));
  auto host = host_of(parent);
  scroll->scroll_to_distance_from_top(400);  // rows 20 to 24 are in view
  QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
  host->render(&image);
  int painted = 0;
  for (Counted* r : rows) painted += r->painted;
  EXPECT_EQ(painted, 5);
  EXPECT_EQ(rows[20]->painted, 1);
  EXPECT_EQ(rows[25]->painted, 0);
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
  auto* plain = new View(&view, {0, 0, 10, 10});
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
  EXPECT_EQ(animation_end(&view, "alpha").toDouble(), 0.5);
  move(&view, {0, 20, 50, 50}, 0.5);
  EXPECT_EQ(running_animations(&view), 2);
  // An animation ends where it was sent, and runs `done` then.
  fade(plain, 0, 0.05, [&] { done = true; });
  QElapsedTimer clock;
  clock.start();
  // A bound against a fade that never ends, not a speed check: a loaded sanitizer run may be slow.
  while (!done && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(done);
  EXPECT_EQ(plain->alpha(), 0);
  EXPECT_EQ(running_animations(plain), 0);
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

void move_to(Host* host, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, host->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(host, &move);
}

TEST(HoverTest, TrackedViewsHearEnterMoveAndLeaveInPoints) {
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* row = new HoverRow(parent, {0, 60, 200, 40});
  auto host = host_of(parent);
  host->show();
  QEvent leave(QEvent::Leave);

  // Untracked: nothing is reported.
  move_to(host.get(), {5, 5});
  EXPECT_TRUE(row->seen.empty());
  QApplication::sendEvent(host.get(), &leave);

  row->track_hover(/*moves=*/true);
  move_to(host.get(), {5, 5});
  move_to(host.get(), {30, 10});
  EXPECT_TRUE(row->hovered());
  QApplication::sendEvent(host.get(), &leave);
  EXPECT_FALSE(row->hovered());
  // Moves are reported with y up from the row's bottom: 10 below the top of a 40-high row.
  EXPECT_EQ(row->seen, (std::vector<std::string>{"enter", "move 5,35", "move 30,30", "exit"}));
}

TEST(HoverTest, MovingBetweenRowsLeavesOneAndEntersTheOtherAndChildrenKeepTheRowHovered) {
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* top = new HoverRow(parent, {0, 60, 200, 40});
  auto* bottom = new HoverRow(parent, {0, 20, 200, 40});
  auto* inside = new View(top, {100, 0, 50, 40});  // a child that takes the mouse, not tracking
  top->track_hover(false);
  bottom->track_hover(false);
  auto host = host_of(parent);
  host->show();
  move_to(host.get(), {10, 10});
  move_to(host.get(), {120, 10});  // onto the child: the row stays hovered
  EXPECT_EQ(top->seen, (std::vector<std::string>{"enter"}));
  move_to(host.get(), {10, 50});
  EXPECT_EQ(top->seen, (std::vector<std::string>{"enter", "exit"}));
  EXPECT_EQ(bottom->seen, (std::vector<std::string>{"enter"}));
  // A row taken out of the tree is never reported to again.
  bottom->delete_later();
  move_to(host.get(), {10, 10});
  QCoreApplication::processEvents();
  EXPECT_EQ(top->seen.back(), "enter");
  (void)inside;
}

TEST(AccessibleTest, ButtonsLabelsAndRowsAreChildrenOfTheirSurfaceWithRoleNameAndPress) {
  auto r = std::make_unique<Recorder>();
  Recorder* recorder = r.get();
  install_handler(std::move(r));
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* row = new View(parent, {0, 0, 200, 40});
  row->set_tool_tip("/home/dev/app/target");
  AttributedText text;
  text.text = "RUST TARGETS";
  new Label(parent, text, {0, 80, 100, 20}, false);
  auto* button = new Button(parent, {0, 50, 100, 22}, "handleRescan:", 7);
  text.text = "Rescan";
  button->set_title(text);
  auto* hidden = new Button(parent, {100, 50, 100, 22}, "never:", 0);
  hidden->hide();
  auto host = host_of(parent);
  QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(host.get());
  ASSERT_NE(surface, nullptr);
  std::map<QString, QAccessibleInterface*> by_name;
  for (int i = 0; i < surface->childCount(); ++i) {
    QAccessibleInterface* c = surface->child(i);
    ASSERT_NE(c, nullptr);
    by_name[c->text(QAccessible::Name)] = c;
    EXPECT_EQ(surface->indexOfChild(c), i);
  }
  ASSERT_TRUE(by_name.count("Rescan"));
  ASSERT_TRUE(by_name.count("RUST TARGETS"));
  ASSERT_TRUE(by_name.count("/home/dev/app/target"));
  EXPECT_FALSE(by_name.count("")) << "the hidden button and plain views are not offered";
  EXPECT_EQ(by_name["Rescan"]->role(), QAccessible::Button);
  EXPECT_EQ(by_name["RUST TARGETS"]->role(), QAccessible::StaticText);
  EXPECT_EQ(by_name["/home/dev/app/target"]->role(), QAccessible::ListItem);
  // Pressing it as assistive technology does sends the button's command and tag.
  QAccessibleActionInterface* action = by_name["Rescan"]->actionInterface();
  ASSERT_NE(action, nullptr);
  action->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, "handleRescan:");
  EXPECT_EQ(recorder->calls[0].second.tag, 7);
  install_handler(nullptr);
}

TEST(HoverTest, ToolTipsComeFromTheViewUnderThePointer) {
  auto* parent = new View(nullptr, {0, 0, 200, 100});
  auto* button = new Button(parent, {0, 60, 100, 40}, "x:", 0);
  button->set_tool_tip("Show in Folder");
  auto host = host_of(parent);
  host->show();
  QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), host->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(host.get(), &help);
  EXPECT_EQ(QToolTip::text(), "Show in Folder");
}

}  // namespace
}  // namespace druvo::platform
