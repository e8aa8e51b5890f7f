// Pictures of the scan page in both palettes and in the window, written into the build folder
// for people to look at, with checks that the page came out populated.
#include <QImage>

#include "app/platform/appearance.h"
#include "app/ui/kit/theme.h"
#include "app/ui/shell/view_fixture.h"
#include "tests/support/x_session.h"

namespace druvo::ui::testing {
namespace {

class ScanPicture : public ViewFixture {
 protected:
  void populate() {
    std::string home = root.path().string();
    set_targets({
        target(home + "/code/druvo/target", 6'400'000'000, 41),
        target(home + "/code/webapp/node_modules", 912'000'000, 3, TargetKind::NodeModules),
        target(home + "/code/tui/target", 2'150'000'000, 12),
        target(home + "/code/site/dist", 48'000'000, 1, TargetKind::Build),
        target(home + "/code/old-api/target", 1'200'000'000, 90),
        target(home + "/code/api/node_modules", 410'000'000, 20, TargetKind::NodeModules),
        target(home + "/.cache/pip", 730'000'000, 9, TargetKind::Cache),
        target(home + "/code/site/.next", 120'000'000, 16, TargetKind::Build),
    });
    app::with_state([](app::AppState& s) { s.selected = {0, 4}; });
  }
};

TEST_F(ScanPicture, PopoverInBothPalettesAndTheWindow) {
  // The pictures show where the bars end, not where an animation happens to be.
  platform::set_reduce_motion_override(true);
  populate();
  for (const char* appearance : {"light", "dark"}) {
    druvo::testing::set_env("DRUVO_APPEARANCE", appearance);
    show_popover();
    QImage image = picture();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 2 * 300);
    std::string name = std::string("scan-popover-") + appearance + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString((druvo::testing::output_dir() / name).string())));
  }
  druvo::testing::set_env("DRUVO_APPEARANCE", "light");
  window::open();
  // The offscreen screen is 800 × 600, so the window opens fitted to it; the picture shows the
  // window at its usual first size.
  QWidget* w = window::native()->native();
  w->setMinimumSize(0, 0);
  w->resize(960, 640);
  surface::refresh();
  QImage image = picture();
  EXPECT_EQ(image.width(), 2 * 960);
  EXPECT_TRUE(image.save(QString::fromStdString((druvo::testing::output_dir() / "scan-window.png").string())));
  druvo::testing::unset_env("DRUVO_APPEARANCE");
  platform::set_reduce_motion_override(std::nullopt);
}

}  // namespace
}  // namespace druvo::ui::testing
