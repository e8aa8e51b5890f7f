#include "app/ui/settings/settings_roots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>

#include "app/platform/dialogs.h"
#include "tests/support/temp_dir.h"

namespace druvo::ui::settings_roots {
namespace {

namespace fs = std::filesystem;

// Answers the picker with `answer` and records the title it was opened with.
class PickerAnswers : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_dialog_hooks({}); }

  void answer(std::optional<fs::path> path) {
    platform::set_dialog_hooks({[this, path](const std::string& title) {
                                  titles.push_back(title);
                                  return path;
                                },
                                {}});
  }

  std::vector<std::string> titles;
};

TEST_F(PickerAnswers, RefusesAFolderThatIsAlreadyARootAndNothingWhenCancelled) {
  std::vector<fs::path> roots = {"/home/u/code", "/srv/work"};
  struct Case {
    std::optional<fs::path> chosen;
    std::optional<fs::path> added;
  } cases[] = {
      {std::nullopt, std::nullopt},              // cancelled
      {fs::path(), std::nullopt},                // no path
      {"/home/u/code", std::nullopt},            // the same root
      {"/home/u/code/", std::nullopt},           // the same, with a trailing separator
      {"/home/u//code/.", std::nullopt},         // the same, spelled otherwise
      {"/home/u/code/app", "/home/u/code/app"},  // a folder inside a root is a new root
      {"/home/u", "/home/u"},                    // and so is one above it
      {"/srv/work2", "/srv/work2"},
  };
  for (const Case& c : cases) {
    answer(c.chosen);
    EXPECT_EQ(choose_root(roots), c.added) << (c.chosen ? c.chosen->string() : "<cancelled>");
  }
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.front(), "Choose a folder for Druvo to scan");
}

// The real dialog (Qt's own here, as the offscreen platform has no desktop dialog): polls for it,
// lets `act` inspect and close it.
std::optional<fs::path> with_dialog(const std::function<void(QFileDialog*)>& act) {
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<QFileDialog*>(w);
      if (dialog != nullptr && dialog->isVisible()) {
        poll.stop();
        act(dialog);
        return;
      }
    }
  });
  poll.start();
  return choose_root({});
}

TEST(FolderPicker, ChoosesOneFolderWithItsTitleAndAddButton) {
  druvo::testing::TempDir dir("picked");
  QString title, accept;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  bool dirs_only = false;
  std::optional<fs::path> chosen = with_dialog([&](QFileDialog* d) {
    title = d->windowTitle();
    accept = d->labelText(QFileDialog::Accept);
    mode = d->fileMode();
    dirs_only = d->testOption(QFileDialog::ShowDirsOnly);
    d->selectFile(QString::fromStdString(dir.path().string()));
    static_cast<QDialog*>(d)->accept();  // the file dialog's own accept, as its Add button does
  });
  EXPECT_EQ(title.toStdString(), "Choose a folder for Druvo to scan");
  EXPECT_EQ(accept.toStdString(), "Add");
  EXPECT_EQ(mode, QFileDialog::Directory);
  EXPECT_TRUE(dirs_only);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(fs::equivalent(*chosen, dir.path()));
}

TEST(FolderPicker, CancellingChoosesNothing) {
  std::optional<fs::path> chosen = with_dialog([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(chosen.has_value());
}

}  // namespace
}  // namespace druvo::ui::settings_roots
