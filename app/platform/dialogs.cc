/*
 * Each dialog first offers the question to a replaceable hook, and only without one builds a Qt
 * dialog on the stack, brings it to the front and blocks in exec() until it is answered. The hooks
 * sit in one shared static that set_dialog_hooks overwrites whole, so a struct with one function
 * filled in puts the other two dialogs back to the real ones.
 */
#include "app/platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace druvo::platform {
namespace {

DialogHooks& hooks() {
  static DialogHooks HOOKS;
  return HOOKS;
}

}  // namespace

void set_dialog_hooks(DialogHooks h) { hooks() = std::move(h); }

std::optional<std::filesystem::path> choose_folder(const std::string& title, const std::string& accept,
                                                   const std::filesystem::path& start) {
  // The hook learns only the title; `accept` and `start` matter to the real dialog alone.
  if (hooks().choose_folder) return hooks().choose_folder(title);
  QString dir = start.empty() ? QDir::homePath() : QString::fromStdString(start.string());
  QFileDialog dialog(nullptr, QString::fromStdString(title), dir);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(accept));
  // A tray application has no window in front: bring the dialog there.
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  // An accepted dialog without a usable selection counts as a cancel, so callers never receive an
  // empty path from it.
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.front().toStdString());
}

void alert(const std::string& message, const std::string& informative) {
  if (hooks().alert) {
    hooks().alert(message, informative);
    return;
  }
  QMessageBox box(QMessageBox::Information, QString::fromStdString(message),
                  QString::fromStdString(message), QMessageBox::Ok);
  // Left to itself the box guesses the format, and a message containing tags would be shown as
  // markup instead of literally.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QString::fromStdString(informative));
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
}

bool confirm(const std::string& message, const std::string& informative, const std::string& accept) {
  if (hooks().confirm) return hooks().confirm(message, informative);
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(message), QString::fromStdString(message));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QString::fromStdString(informative));
  QPushButton* yes = box.addButton(QString::fromStdString(accept), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(no);
  // Escape and closing the window count as pressing Cancel, so both make the comparison below
  // false.
  box.setEscapeButton(no);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
  // The button is compared because exec() returns an opaque value for a button added by text and
  // role.
  return box.clickedButton() == yes;
}

}  // namespace druvo::platform
