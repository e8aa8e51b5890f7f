/*
 * Turns a path into a percent-encoded file URI and asks the desktop's file manager over the
 * session bus to show it, falling back to opening the enclosing folder. Both desktop calls look
 * first at one process-wide set of hooks, so a replaced hook stays in force until it is set again.
 */
#include "app/platform/reveal.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace druvo::platform {
namespace {

QString to_qstring(const std::filesystem::path& path) {
  // Local 8-bit decoding keeps bytes that are not UTF-8 as the file system has them.
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

RevealHooks& hooks() {
  static RevealHooks HOOKS;
  return HOOKS;
}

bool show_items(const QString& uri) {
  if (hooks().show_items) return hooks().show_items(uri.toStdString());
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusInterface manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", bus);
  if (!manager.isValid()) return false;
  // The call waits for its reply on the calling thread, so this limit bounds how long a silent
  // file manager delays the fallback.
  manager.setTimeout(2000);
  QDBusMessage reply = manager.call("ShowItems", QStringList{uri}, QString());
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

void set_reveal_hooks(RevealHooks h) { hooks() = std::move(h); }

std::string file_uri(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(to_qstring(path)).toString(QUrl::FullyEncoded).toStdString();
}

RevealedBy reveal(const std::filesystem::path& path) {
  if (show_items(QString::fromStdString(file_uri(path)))) return RevealedBy::FileManager;
  std::filesystem::path folder = path.parent_path();
  // stat follows symbolic links, so a link to a folder counts as a folder. A bare name such as
  // "relative" has an empty parent and ends in Nothing.
  struct stat st {};
  // Only a real folder is handed to the desktop: opening anything else could run it.
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return RevealedBy::Nothing;
  }
  QUrl url = QUrl::fromLocalFile(to_qstring(folder));
  bool opened = hooks().open_folder ? hooks().open_folder(url.toString(QUrl::FullyEncoded).toStdString())
                                    : QDesktopServices::openUrl(url);
  return opened ? RevealedBy::ParentFolder : RevealedBy::Nothing;
}

}  // namespace druvo::platform
