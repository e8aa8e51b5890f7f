#include "app/ui/tray/status.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QMenu>
#include <QPalette>
#include <QPainter>
#include <QSystemTrayIcon>

#include "app/platform/appearance.h"
#include "app/platform/commands.h"
#include "app/platform/status_notifier.h"
#include "app/platform/tray_colours.h"
#include "app/ui/tray/icon.h"
#include "app/ui/tray/status_menu.h"
#include "tests/support/x_session.h"

namespace druvo::ui {
namespace {

constexpr std::uint64_t GIB = icon::GIB;

TEST(IconTest, TintLevelsChangeExactlyAtTheirThresholds) {
  struct Case {
    std::uint64_t total;
    bool colour;
    int level;
  };
  const Case cases[] = {
      {0, true, 0},
      {5 * GIB - 1, true, 0},
      {5 * GIB, true, 1},
      {20 * GIB - 1, true, 1},
      {20 * GIB, true, 2},
      {50 * GIB - 1, true, 2},
      {50 * GIB, true, 3},
      {UINT64_MAX, true, 3},
      {UINT64_MAX, false, 0},
      {20 * GIB, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(icon::tint_level(c.total, c.colour), c.level) << c.total;
}

// The colour of the most opaque pixel: the middle of a stroke.
QColor stroke_colour(const platform::Image& image) {
  QColor best(0, 0, 0, 0);
  for (int y = 0; y < image.pixels.height(); ++y) {
    for (int x = 0; x < image.pixels.width(); ++x) {
      QColor c = image.pixels.pixelColor(x, y);
      if (c.alpha() > best.alpha()) best = c;
    }
  }
  return best;
}

TEST(IconTest, GlyphIsTintedOnlyFromFiveGibWithColourOn) {
  platform::Image plain = icon::rusty_icon(5 * GIB - 1, true);
  EXPECT_TRUE(plain.is_template);
  EXPECT_EQ(stroke_colour(plain), QColor(0, 0, 0));
  EXPECT_NEAR(plain.width, 10.7636, 1e-4);
  EXPECT_EQ(plain.height, 16);

  platform::Image off = icon::rusty_icon(60 * GIB, false);
  EXPECT_TRUE(off.is_template);

  const QColor expected[] = {QColor::fromRgbF(0.95f, 0.70f, 0.40f), QColor::fromRgbF(0.90f, 0.50f, 0.25f),
                             QColor::fromRgbF(0.80f, 0.35f, 0.15f)};
  const std::uint64_t totals[] = {5 * GIB, 20 * GIB, 50 * GIB};
  for (int i = 0; i < 3; ++i) {
    platform::Image tinted = icon::rusty_icon(totals[i], true);
    EXPECT_FALSE(tinted.is_template);
    QColor c = stroke_colour(tinted);
    EXPECT_EQ(c.alpha(), 255);
    EXPECT_NEAR(c.red(), expected[i].red(), 1);
    EXPECT_NEAR(c.green(), expected[i].green(), 1);
    EXPECT_NEAR(c.blue(), expected[i].blue(), 1);
  }
}

TEST(IconTest, GlyphStaysInsideItsImage) {
  // Round caps and the stroke widths keep every mark inside 10.76 × 16 points: the border
  // pixels of the image are empty except where the nozzle's cap reaches the top.
  platform::Image image = icon::rusty_icon(0, false);
  const QImage& px = image.pixels;
  int marked = 0;
  for (int y = 0; y < px.height(); ++y) {
    marked += qAlpha(px.pixel(0, y)) > 0;
    marked += qAlpha(px.pixel(px.width() - 1, y)) > 0;
  }
  EXPECT_EQ(marked, 0);
  // The body's bottom stroke reaches down to about 1 point from the bottom.
  bool body = false;
  for (int x = 0; x < px.width(); ++x) body |= qAlpha(px.pixel(x, px.height() - 1 - 10)) > 200;
  EXPECT_TRUE(body);
}

TEST(StatusTest, TitleShowsFromOneGibWhenWanted) {
  EXPECT_EQ(status::title_for({GIB - 1, true, true}), "");
  EXPECT_EQ(status::title_for({GIB, true, true}), " 1.0G");
  EXPECT_EQ(status::title_for({GIB, false, true}), "");
  EXPECT_EQ(status::title_for({5 * GIB + GIB / 2, true, false}), " 5.5G");
}

TEST(StatusTest, GlyphIsRedrawnOnlyWhenItsLevelChanges) {
  status::reset_icon_bucket();
  platform::StatusItem item;
  status::update_item(item, {6 * GIB, true, true});
  ASSERT_TRUE(item.has_image());
  qint64 first = item.image().pixels.cacheKey();
  EXPECT_FALSE(item.image().is_template);
  EXPECT_EQ(item.title(), " 6.0G");
  ASSERT_TRUE(item.title_colour().has_value());

  // Same level, new total: same glyph, new title.
  status::update_item(item, {19 * GIB, true, true});
  EXPECT_EQ(item.image().pixels.cacheKey(), first);
  EXPECT_EQ(item.title(), " 19.0G");

  // Colour switched off: level 0, a new template glyph, text in the system colour.
  status::update_item(item, {19 * GIB, true, false});
  EXPECT_NE(item.image().pixels.cacheKey(), first);
  EXPECT_TRUE(item.image().is_template);
  EXPECT_FALSE(item.title_colour().has_value());

  // Sizes off: no title.
  status::update_item(item, {19 * GIB, false, false});
  EXPECT_EQ(item.title(), "");
}

TEST(StatusTest, TrayIconCarriesTheTotalAndTheToolTip) {
  status::reset_icon_bucket();
  platform::StatusItem item;
  item.set_tool_tip("Druvo");
  status::update_item(item, {0, true, true});
  QImage bare = item.rendered(22);
  EXPECT_EQ(item.tool_tip(), "Druvo");
  status::update_item(item, {1023 * GIB + GIB * 9 / 10, true, true});
  EXPECT_EQ(item.tool_tip(), "Druvo — 1023.9 GB reclaimable");
  QImage titled = item.rendered(22);
  // Left in the build's test-output folder to be looked at: the tray sizes 22 and 32 with the total.
  titled.save(QString::fromStdString((testing::output_dir() / "tray_icon_titled_22.png").string()));
  item.rendered(32).save(QString::fromStdString((testing::output_dir() / "tray_icon_titled_32.png").string()));
  // The total is drawn in the lower part of the square, where the bare glyph leaves room.
  auto ink = [](const QImage& img, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 128;
    return n;
  };
  EXPECT_EQ(ink(bare, 19, 22), 0);
  EXPECT_GT(ink(titled, 13, 22), 10);
}

TEST(StatusTest, SummaryNamesTheReclaimableSpace) {
  EXPECT_EQ(status::summary_for({GIB - 1, true, true}), "");
  EXPECT_EQ(status::summary_for({GIB + GIB / 2, true, true}), "Druvo — 1.5 GB reclaimable");
  EXPECT_EQ(status::summary_for({3 * 1024 * GIB, true, false}), "Druvo — 3.0 TB reclaimable");
  EXPECT_EQ(status::summary_for({GIB + GIB / 2, false, true}), "");
}

TEST(StatusTest, EveryTrayShowsTheSameToolTip) {
  status::reset_icon_bucket();
  platform::StatusItem sni(platform::TrayKind::StatusNotifier);
  platform::StatusItem xembed(platform::TrayKind::XEmbed);
  for (platform::StatusItem* item : {&sni, &xembed}) {
    item->set_tool_tip("Druvo");
    status::reset_icon_bucket();
    status::update_item(*item, {GIB + GIB / 2, true, true});
  }
  for (platform::StatusItem* item : {&sni, &xembed}) {
    EXPECT_EQ(item->tool_tip(), "Druvo — 1.5 GB reclaimable");
    EXPECT_EQ(item->native()->toolTip().toStdString(), "Druvo — 1.5 GB reclaimable");
    // Below 1 GiB, or with the size switched off, the plain name.
    status::update_item(*item, {GIB - 1, true, true});
    EXPECT_EQ(item->tool_tip(), "Druvo");
    status::update_item(*item, {GIB + GIB / 2, false, true});
    EXPECT_EQ(item->native()->toolTip().toStdString(), "Druvo");
  }
}

// On a StatusNotifierItem host the item is exported by the application: its title is the name,
// its tool tip the summary, its label (shown beside the icon by GNOME's and Ubuntu's hosts) the
// total while "Show size in panel" is on, and its menu the status menu.
TEST(StatusTest, ExportedItemCarriesTitleToolTipLabelAndMenu) {
  status::reset_icon_bucket();
  platform::StatusItem item(platform::TrayKind::StatusNotifier);
  item.set_tool_tip("Druvo");
  status::update_item(item, {GIB + GIB / 2, true, true});
  const platform::StatusNotifier* exported = item.notifier();
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported->title().toStdString(), "Druvo");
  EXPECT_EQ(exported->tool_tip().toStdString(), "Druvo — 1.5 GB reclaimable");
  EXPECT_EQ(exported->label().toStdString(), "1.5G");
  ASSERT_FALSE(exported->icons().empty());
  EXPECT_EQ(exported->icons().front().width(), exported->icons().front().height());
  status::update_item(item, {GIB + GIB / 2, false, true});
  EXPECT_EQ(exported->label().toStdString(), "");
  EXPECT_EQ(exported->tool_tip().toStdString(), "Druvo");
  status::update_item(item, {GIB - 1, true, true});
  EXPECT_EQ(exported->label().toStdString(), "");
  status_menu::export_to(item);
  ASSERT_NE(exported->menu(), nullptr);
  EXPECT_EQ(exported->menu()->actions().size(), 3);
  // An XEmbed tray keeps Qt's tray icon alone.
  platform::StatusItem xembed(platform::TrayKind::XEmbed);
  EXPECT_EQ(xembed.notifier(), nullptr);
}

// The strongest contrast between a pixel of `icon`, laid on `panel`, and the panel itself.
double strongest_contrast(const QImage& icon, platform::Rgb panel) {
  QImage on(icon.size(), QImage::Format_ARGB32_Premultiplied);
  on.fill(QColor::fromRgbF(float(panel.r), float(panel.g), float(panel.b)));
  QPainter p(&on);
  p.drawImage(0, 0, icon);
  p.end();
  double best = 1;
  for (int y = 0; y < on.height(); ++y) {
    for (int x = 0; x < on.width(); ++x) {
      QColor c = on.pixelColor(x, y);
      best = std::max(best, platform::contrast_ratio({c.redF(), c.greenF(), c.blueF()}, panel));
    }
  }
  return best;
}

TEST(StatusTest, OnAStatusNotifierPanelTheGlyphStandsOutOnEitherTone) {
  struct Case {
    std::uint64_t total;
    bool colour;
  };
  // Untinted, the lightest and the darkest tint, each with its total beside the glyph.
  const Case cases[] = {{0, true}, {2 * GIB, false}, {6 * GIB, true}, {60 * GIB, true}};
  for (const Case& c : cases) {
    status::reset_icon_bucket();
    platform::StatusItem item(platform::TrayKind::StatusNotifier);
    status::update_item(item, {c.total, true, c.colour});
    for (bool dark : {false, true}) {
      QImage icon = item.rendered_for_panel(22, dark);
      // On the panel it was drawn for: marks of at least the contrast asked of graphics.
      EXPECT_GE(strongest_contrast(icon, platform::panel_background(dark)), platform::ITEM_CONTRAST)
          << c.total << " dark " << dark;
      // On a panel of the other tone (a desktop that did not tell) the halo still shows it.
      EXPECT_GE(strongest_contrast(icon, platform::panel_background(!dark)), platform::ITEM_CONTRAST)
          << c.total << " drawn for dark " << dark << ", shown on the other tone";
    }
  }
  // The untinted glyph on a dark panel is light, not the black of a template.
  status::reset_icon_bucket();
  platform::StatusItem item(platform::TrayKind::StatusNotifier);
  status::update_item(item, {0, true, true});
  QImage dark_icon = item.rendered_for_panel(22, true);
  int light = 0;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 22; ++x) light += qAlpha(dark_icon.pixel(x, y)) > 200 && qGray(dark_icon.pixel(x, y)) > 200;
  EXPECT_GT(light, 10);
  dark_icon.save(QString::fromStdString((testing::output_dir() / "tray_icon_status_notifier_dark_22.png").string()));
}

// The strongest contrast against `panel` within rows [y0, y1) of `icon` laid on it.
double strongest_contrast_in(const QImage& icon, platform::Rgb panel, int y0, int y1) {
  return strongest_contrast(icon.copy(0, y0, icon.width(), y1 - y0), panel);
}

// On an XEmbed tray the panel behind the item is sampled: the glyph and the total stand out from
// it by at least 3:1 whatever the panel, the system palette and the tint level.
TEST(StatusTest, OnAnXEmbedTrayGlyphAndTotalStandOutFromTheSampledPanel) {
  const platform::Rgb panels[] = {platform::Rgb::bytes(31, 31, 31), platform::Rgb::bytes(41, 43, 48),
                                  platform::Rgb::bytes(230, 233, 237), platform::Rgb::bytes(255, 255, 255),
                                  platform::Rgb::bytes(128, 128, 128), platform::Rgb::bytes(196, 86, 28)};
  // One total per tint level (0 to 3), each with its total under the glyph, and one untinted.
  const std::uint64_t totals[] = {2 * GIB, 6 * GIB, 25 * GIB, 60 * GIB};
  QPalette saved = QGuiApplication::palette();
  for (bool dark_palette : {false, true}) {
    QPalette palette = saved;
    palette.setColor(QPalette::Window, dark_palette ? QColor(30, 30, 30) : QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, dark_palette ? QColor(240, 240, 240) : QColor(20, 20, 20));
    QApplication::setPalette(palette);
    for (bool colour : {true, false}) {
      for (std::uint64_t total : totals) {
        status::reset_icon_bucket();
        platform::StatusItem item(platform::TrayKind::XEmbed);
        status::update_item(item, {total, true, colour});
        for (platform::Rgb panel : panels) {
          for (int px : {22, 28}) {
            QImage icon = item.rendered_on(px, panel);
            std::string what = std::to_string(total >> 30) + " GiB, colour " + std::to_string(colour) + ", " +
                               std::to_string(px) + " px, dark palette " + std::to_string(dark_palette) +
                               ", panel " + QColor::fromRgbF(float(panel.r), float(panel.g), float(panel.b)).name().toStdString();
            // The glyph in the upper half, the total in the lower.
            EXPECT_GE(strongest_contrast_in(icon, panel, 0, px / 2), platform::ITEM_CONTRAST) << "glyph, " << what;
            EXPECT_GE(strongest_contrast_in(icon, panel, px * 6 / 10, px), platform::ITEM_CONTRAST) << "total, " << what;
          }
        }
      }
    }
  }
  QApplication::setPalette(saved);
}

// Once the panel colour is known the item is drawn for it: a glyph that already stands out keeps
// its own colours and no halo; one that does not changes tone.
TEST(StatusTest, XEmbedItemKeepsItsColoursWhereTheyStandOut) {
  status::reset_icon_bucket();
  platform::StatusItem item(platform::TrayKind::XEmbed);
  status::update_item(item, {0, true, true});
  const platform::Rgb light = platform::Rgb::bytes(230, 233, 237), dark = platform::Rgb::bytes(31, 31, 31);
  QImage plain = item.rendered(22);
  bool palette_dark = platform::system_appearance_is_dark();  // light marks then
  platform::Rgb fitting = palette_dark ? dark : light, clashing = palette_dark ? light : dark;
  EXPECT_EQ(item.rendered_on(22, fitting), plain);
  EXPECT_NE(item.rendered_on(22, clashing), plain);
  EXPECT_GE(strongest_contrast(item.rendered_on(22, clashing), clashing), platform::ITEM_CONTRAST);
  item.set_panel_colour(clashing);
  EXPECT_EQ(item.panel_colour(), clashing);
}

struct Recorder : platform::CommandHandler {
  std::vector<std::string>* seen;
  explicit Recorder(std::vector<std::string>* s) : seen(s) {}
  void perform(std::string_view command, const platform::Sender&) override {
    seen->push_back(std::string(command) + (status_menu::requested() ? " menu" : " popover"));
  }
};

TEST(StatusMenuTest, RightClickOrControlClickAsksForTheMenu) {
  std::vector<std::string> seen;
  platform::install_handler(std::make_unique<Recorder>(&seen));
  platform::send_for_event("togglePopover:", {}, {.right_button = false, .control = false});
  platform::send_for_event("togglePopover:", {}, {.right_button = true, .control = false});
  platform::send_for_event("togglePopover:", {}, {.right_button = false, .control = true});
  platform::send("togglePopover:");
  platform::install_handler(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"togglePopover: popover", "togglePopover: menu",
                                            "togglePopover: menu", "togglePopover: popover"}));
  EXPECT_FALSE(status_menu::requested());
}

TEST(StatusMenuTest, MenuHasOpenSeparatorQuitSendingTheirCommands) {
  std::vector<std::string> seen;
  platform::install_handler(std::make_unique<Recorder>(&seen));
  platform::Menu menu;
  status_menu::build(menu);
  QList<QAction*> actions = menu.qmenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Open Druvo Window");
  EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Quit Druvo");
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence("Ctrl+Q"));
  actions[2]->trigger();
  actions[0]->trigger();
  platform::install_handler(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"quit: popover", "openWindow: popover"}));
}

TEST(StatusMenuTest, MenuIsExportedOnlyToAStatusNotifierHost) {
  platform::StatusItem sni(platform::TrayKind::StatusNotifier);
  status_menu::export_to(sni);
  ASSERT_TRUE(sni.has_exported_menu());
  QList<QAction*> actions = sni.native()->contextMenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Open Druvo Window");
  EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Quit Druvo");
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence("Ctrl+Q"));

  // An XEmbed tray would pop an exported menu up by itself beside the item's own.
  platform::StatusItem xembed(platform::TrayKind::XEmbed);
  status_menu::export_to(xembed);
  EXPECT_FALSE(xembed.has_exported_menu());
}


// Which desktops' hosts show the label beside the item (XDG_CURRENT_DESKTOP).
TEST(StatusTest, HostsThatShowTheLabelBesideTheItem) {
  struct Case {
    const char* desktop;
    bool shows;
  };
  const Case cases[] = {{"GNOME", true},        {"ubuntu:GNOME", true}, {"Unity", true},  {"gnome", true},
                        {"KDE", false},         {"XFCE", false},        {"", false},      {"GNOME-Flashback:GNOME", true},
                        {"GNOMEish", false},    {"X-Cinnamon", false},  {"KDE:GNOME", true}};
  for (const Case& c : cases) EXPECT_EQ(platform::host_shows_label(c.desktop), c.shows) << c.desktop;
}

// Where the host shows the total as a label beside the item, the exported icon is the glyph
// alone: the total is not shown twice. Elsewhere the glyph carries the total under it.
TEST(StatusTest, TheExportedIconLeavesTheTotalToALabelShownBesideIt) {
  status::reset_icon_bucket();
  platform::StatusItem item(platform::TrayKind::StatusNotifier);
  status::update_item(item, {25 * GIB, true, true});
  ASSERT_FALSE(item.title().empty());
  item.set_label_beside(false);
  QImage with_total = item.exported_icon(22, true);
  EXPECT_EQ(with_total, item.rendered_for_panel(22, true));
  item.set_label_beside(true);
  QImage glyph_alone = item.exported_icon(22, true);
  EXPECT_NE(glyph_alone, with_total);
  // The same glyph as an item with no total to show.
  status::reset_icon_bucket();
  platform::StatusItem bare(platform::TrayKind::StatusNotifier);
  status::update_item(bare, {25 * GIB, false, true});
  ASSERT_TRUE(bare.title().empty());
  EXPECT_EQ(glyph_alone, bare.rendered_for_panel(22, true));
}

}  // namespace
}  // namespace druvo::ui
