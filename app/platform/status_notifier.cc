/*
 * Puts a tray item and its menu on the session bus, using the StatusNotifierItem and dbusmenu
 * protocols. StatusNotifier holds the state; two adaptors translate between it and D-Bus, reading
 * it back whenever a host asks. Setters store a value and, once published, emit a signal so that
 * hosts fetch it again, while clicks travel the other way into callbacks or menu actions. The
 * types must be registered with QtDBus before the objects are exported, and the objects must be
 * exported before the watcher hears of the item.
 */
#include "app/platform/status_notifier.h"

#include <unistd.h>

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QtEndian>

namespace druvo::platform::sni {

// An icon as the protocol carries it: width, height and ARGB32 pixels in network byte order.
struct Pixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using Pixmaps = QList<Pixmap>;

// (icon name, icon pixmaps, title, text)
struct ToolTip {
  QString icon;
  Pixmaps pixmaps;
  QString title;
  QString text;
};

// A dbusmenu item with its properties and, for the layout, its children (id, props, children).
struct MenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<MenuLayout> children;
};

struct MenuItem {
  int id = 0;
  QVariantMap properties;
};
using MenuItems = QList<MenuItem>;

struct MenuEvent {
  int id = 0;
  QString event;
  QDBusVariant data;
  uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

}  // namespace druvo::platform::sni

// The macro has to stand at global scope, which is why the namespace closes here and opens again
// below. It must also come before the first use of these types in a QVariant or a registration.
Q_DECLARE_METATYPE(druvo::platform::sni::Pixmap)
Q_DECLARE_METATYPE(druvo::platform::sni::ToolTip)
Q_DECLARE_METATYPE(druvo::platform::sni::MenuLayout)
Q_DECLARE_METATYPE(druvo::platform::sni::MenuItem)
Q_DECLARE_METATYPE(druvo::platform::sni::MenuEvent)

namespace druvo::platform::sni {

// The order of the streamed fields makes the D-Bus signature, here (iiay). The reader below has to
// take them in the same order, and the same holds for each pair of operators that follows.
QDBusArgument& operator<<(QDBusArgument& arg, const Pixmap& p) {
  arg.beginStructure();
  arg << p.width << p.height << p.bytes;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, Pixmap& p) {
  arg.beginStructure();
  arg >> p.width >> p.height >> p.bytes;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const ToolTip& t) {
  arg.beginStructure();
  arg << t.icon << t.pixmaps << t.title << t.text;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, ToolTip& t) {
  arg.beginStructure();
  arg >> t.icon >> t.pixmaps >> t.title >> t.text;
  arg.endStructure();
  return arg;
}

// The signature is (ia{sv}av). A D-Bus signature cannot refer to itself, so the nesting is hidden
// behind variants, and each child is marshalled by this same operator when its variant is written.
QDBusArgument& operator<<(QDBusArgument& arg, const MenuLayout& m) {
  arg.beginStructure();
  arg << m.id << m.properties;
  // The children are variants, each holding a layout of its own.
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const MenuLayout& child : m.children) arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}
// qdbus_cast unpacks each child's variant by calling this operator again, one level down. Children
// are appended to what m already holds, so m should start out empty.
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuLayout& m) {
  arg.beginStructure();
  arg >> m.id >> m.properties;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant v;
    arg >> v;
    m.children.push_back(qdbus_cast<MenuLayout>(v.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuItem& m) {
  arg.beginStructure();
  arg << m.id << m.properties;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuItem& m) {
  arg.beginStructure();
  arg >> m.id >> m.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& e) {
  arg.beginStructure();
  arg << e.id << e.event << e.data << e.timestamp;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& e) {
  arg.beginStructure();
  arg >> e.id >> e.event >> e.data >> e.timestamp;
  arg.endStructure();
  return arg;
}

// Registers the list types as well as their elements, since QtDBus needs a marshaller for each
// type that appears in a property, a slot or a variant. The list of string lists is there for menu
// shortcuts. Calls after the first do nothing.
void register_types() {
  static bool DONE = false;
  if (DONE) return;
  DONE = true;
  qDBusRegisterMetaType<Pixmap>();
  qDBusRegisterMetaType<Pixmaps>();
  qDBusRegisterMetaType<ToolTip>();
  qDBusRegisterMetaType<MenuLayout>();
  qDBusRegisterMetaType<MenuItem>();
  qDBusRegisterMetaType<MenuItems>();
  qDBusRegisterMetaType<MenuEvent>();
  qDBusRegisterMetaType<MenuEvents>();
  qDBusRegisterMetaType<QList<QStringList>>();
}

// Copies the image row by row into a tightly packed buffer, 4 bytes a pixel, so a 22 × 22 icon
// takes 1936 bytes. QRgb is a number in the machine's own byte order; the swap makes 0x80FF0000
// leave as the bytes 80 FF 00 00, alpha first, on any machine. A null image gives size 0 × 0 and
// no bytes.
Pixmap pixmap_of(const QImage& image) {
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Pixmap p{argb.width(), argb.height(), QByteArray()};
  p.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
  auto* out = reinterpret_cast<quint32*>(p.bytes.data());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian<quint32>(line[x]);
  }
  return p;
}

// A key sequence as dbusmenu writes it: [["Control", "q"]].
QList<QStringList> shortcut_of(const QKeySequence& key) {
  QList<QStringList> out;
  for (int i = 0; i < key.count(); ++i) {
    QKeyCombination combo = key[i];
    QStringList parts;
    Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ControlModifier) parts << "Control";
    if (mods & Qt::AltModifier) parts << "Alt";
    if (mods & Qt::ShiftModifier) parts << "Shift";
    if (mods & Qt::MetaModifier) parts << "Super";
    // key() leaves the modifiers out, so they are not written twice, and PortableText does not
    // depend on the user's language. Ctrl+Shift+Q becomes ["Control", "Shift", "q"].
    parts << QKeySequence(combo.key()).toString(QKeySequence::PortableText).toLower();
    out << parts;
  }
  return out;
}

// Lists "enabled" and "visible" only when they are false, because dbusmenu takes a missing
// property as its default, which is true for both. An empty `wanted` asks for everything;
// otherwise names that the action has no entry for are left out of the result.
QVariantMap properties_of(const QAction* action, const QStringList& wanted) {
  QVariantMap p;
  if (action->isSeparator()) {
    p["type"] = QStringLiteral("separator");
  } else {
    p["label"] = action->text();
    if (!action->shortcut().isEmpty()) p["shortcut"] = QVariant::fromValue(shortcut_of(action->shortcut()));
  }
  if (!action->isEnabled()) p["enabled"] = false;
  if (!action->isVisible()) p["visible"] = false;
  if (wanted.isEmpty()) return p;
  QVariantMap picked;
  for (const QString& name : wanted)
    if (p.contains(name)) picked[name] = p[name];
  return picked;
}

constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";

// org.kde.StatusNotifierItem on ITEM_PATH.
class ItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ window_id)
  Q_PROPERTY(bool ItemIsMenu READ item_is_menu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)
  Q_PROPERTY(QString IconName READ empty)
  Q_PROPERTY(QList<druvo::platform::sni::Pixmap> IconPixmap READ icon_pixmap)
  Q_PROPERTY(QString OverlayIconName READ empty)
  Q_PROPERTY(QList<druvo::platform::sni::Pixmap> OverlayIconPixmap READ no_pixmaps)
  Q_PROPERTY(QString AttentionIconName READ empty)
  Q_PROPERTY(QList<druvo::platform::sni::Pixmap> AttentionIconPixmap READ no_pixmaps)
  Q_PROPERTY(QString AttentionMovieName READ empty)
  Q_PROPERTY(QString IconThemePath READ empty)
  Q_PROPERTY(druvo::platform::sni::ToolTip ToolTip READ tool_tip)
  Q_PROPERTY(QString XAyatanaLabel READ label)
  Q_PROPERTY(QString XAyatanaLabelGuide READ label_guide)
  Q_PROPERTY(uint XAyatanaOrderingIndex READ ordering_index)

 public:
  // Being a child of the item is what makes the adaptor visible on the bus: ExportAdaptors looks
  // for adaptors among the exported object's children. The parent also deletes it.
  explicit ItemAdaptor(StatusNotifier* item) : QDBusAbstractAdaptor(item), item_(item) {}

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("druvo"); }
  QString title() const { return item_->title(); }
  QString status() const { return QStringLiteral("Active"); }
  int window_id() const { return 0; }
  bool item_is_menu() const { return false; }
  QDBusObjectPath menu() const { return QDBusObjectPath(MENU_PATH); }
  QString empty() const { return {}; }
  Pixmaps no_pixmaps() const { return {}; }
  Pixmaps icon_pixmap() const {
    Pixmaps out;
    for (const QImage& image : item_->icons()) out << pixmap_of(image);
    return out;
  }
  // The tip travels in the title field; the icon and the longer text stay empty.
  sni::ToolTip tool_tip() const { return {QString(), {}, item_->tool_tip(), QString()}; }
  QString label() const { return item_->label(); }
  // The widest label expected, so that hosts keep the item's width steady as the total changes.
  QString label_guide() const { return item_->label().isEmpty() ? QString() : QStringLiteral("1023.9G"); }
  uint ordering_index() const { return 0; }

 public Q_SLOTS:
  void Activate(int x, int y) { item_->activated({x, y}); }
  void SecondaryActivate(int, int) {}
  void ContextMenu(int x, int y) { item_->context_menu_requested({x, y}); }
  void Scroll(int, const QString&) {}
  void ProvideXdgActivationToken(const QString&) {}

 Q_SIGNALS:
  // QtDBus relays these signals onto the bus. Most carry no value, so the host answers them by
  // reading the matching property again.
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);
  void XAyatanaNewLabel(const QString& label, const QString& guide);

 private:
  StatusNotifier* item_;
};

// com.canonical.dbusmenu on MENU_PATH: the item's QMenu, one level deep, ids 1 to n in order.
class MenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ text_direction)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ icon_theme_path)

 public:
  MenuAdaptor(QObject* parent, StatusNotifier* item) : QDBusAbstractAdaptor(parent), item_(item) {}

  uint version() const { return 3; }
  QString text_direction() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList icon_theme_path() const { return {}; }

  // The layout's version number, returned by GetLayout. A published set_menu() raises it before
  // announcing the new layout, so a host can tell an old layout from the current one.
  uint revision = 1;

 public Q_SLOTS:
  // QtDBus sends the return value first and the non-const reference as a second output, so the
  // reply is the revision followed by the layout. Parent 0 is the root: for a menu of three
  // actions and depth -1 it gets children 1, 2 and 3, and depth 0 gives the root alone. Parent 2
  // yields the second action's properties without children, and an unknown id yields an empty
  // layout bearing that id.
  uint GetLayout(int parent, int depth, const QStringList& names, druvo::platform::sni::MenuLayout& layout) {
    layout = MenuLayout{};
    layout.id = parent;
    if (parent == 0) layout.properties["children-display"] = QStringLiteral("submenu");
    QList<QAction*> actions = this->actions();
    if (parent == 0 && depth != 0) {
      for (int i = 0; i < actions.size(); ++i) layout.children << MenuLayout{i + 1, properties_of(actions[i], names), {}};
    } else if (QAction* a = action(parent)) {
      layout.properties = properties_of(a, names);
    }
    return revision;
  }
  // An empty `ids` means the whole menu. Results come in menu order, not in the order asked for,
  // and ids without an action are skipped.
  QList<druvo::platform::sni::MenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& names) {
    MenuItems out;
    QList<QAction*> actions = this->actions();
    for (int i = 0; i < actions.size(); ++i)
      if (ids.isEmpty() || ids.contains(i + 1)) out << MenuItem{i + 1, properties_of(actions[i], names)};
    return out;
  }
  QDBusVariant GetProperty(int id, const QString& name) {
    QAction* a = action(id);
    return QDBusVariant(a ? properties_of(a, {name}).value(name) : QVariant());
  }
  void Event(int id, const QString& event, const QDBusVariant&, uint) {
    // Hosts also report events such as "hovered" or "opened", which need no action here.
    if (event != QLatin1String("clicked")) return;
    // Triggered after the reply: the host is not kept waiting on what the item does (quit).
    if (QAction* a = action(id)) QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
  }
  // Handles the events in the order given and returns the ids that match no action; Event()
  // ignores those by itself, so one bad id does not stop the rest.
  QList<int> EventGroup(const QList<druvo::platform::sni::MenuEvent>& events) {
    QList<int> unknown;
    for (const MenuEvent& e : events) {
      if (action(e.id) == nullptr) unknown << e.id;
      Event(e.id, e.event, e.data, e.timestamp);
    }
    return unknown;
  }
  // False tells the host that the layout it already has needs no refresh before the menu opens.
  bool AboutToShow(int) { return false; }
  QList<int> AboutToShowGroup(const QList<int>&, QList<int>& errors) {
    errors.clear();
    return {};
  }

 Q_SIGNALS:
  void LayoutUpdated(uint revision, int parent);

 private:
  QList<QAction*> actions() const { return item_->menu() ? item_->menu()->actions() : QList<QAction*>(); }
  // Ids are positions in the current action list, counted from 1, so id 1 is all[0]. Id 0 (the
  // root), negative ids and ids past the end give null, which callers must check.
  QAction* action(int id) const {
    QList<QAction*> all = actions();
    return id >= 1 && id <= all.size() ? all[id - 1] : nullptr;
  }

  StatusNotifier* item_;
};

}  // namespace druvo::platform::sni

namespace druvo::platform {

using namespace sni;

StatusNotifier::StatusNotifier() {
  register_types();
  item_adaptor_ = new ItemAdaptor(this);
  // ExportAdaptors exports every adaptor of an object at one path. The menu has a path of its own,
  // so its adaptor hangs on a separate object.
  menu_object_ = new QObject(this);
  menu_adaptor_ = new MenuAdaptor(menu_object_, this);
}

// Undoes what publish() put on the bus; an item that was never published has nothing to withdraw.
// The adaptors go later, with their parent objects.
StatusNotifier::~StatusNotifier() {
  if (!published_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(ITEM_PATH);
  bus.unregisterObject(MENU_PATH);
  bus.unregisterService(service_);
}

// A watcher on the bus is not enough, since it can run with no panel to draw items; its property
// tells whether a host has registered. A failed or late reply counts as no host, and the wait is
// limited to two seconds.
bool StatusNotifier::host_present() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  if (!bus.interface()->isServiceRegistered(WATCHER).value()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(WATCHER, "/StatusNotifierWatcher",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QString(WATCHER) << QStringLiteral("IsStatusNotifierHostRegistered");
  QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

bool StatusNotifier::publish() {
  if (published_) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The name is unique per process: process 4321 asks for "org.kde.StatusNotifierItem-4321-1".
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
  if (!bus.registerService(service_)) return false;
  if (!bus.registerObject(ITEM_PATH, this, QDBusConnection::ExportAdaptors) ||
      !bus.registerObject(MENU_PATH, menu_object_, QDBusConnection::ExportAdaptors)) {
    // Either registration may have failed, so the item's path and the name are both released,
    // which leaves a later publish() free to start over.
    bus.unregisterObject(ITEM_PATH);
    bus.unregisterService(service_);
    return false;
  }
  published_ = true;
  // A panel restarted brings a new watcher: register with it again.
  auto* watch = new QDBusServiceWatcher(WATCHER, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(watch, &QDBusServiceWatcher::serviceRegistered, this, [this] { register_with_watcher(); });
  // Comes last because a host may read the item as soon as the watcher announces it. If the
  // watcher does not answer, the result is false, but the item stays exported and the service
  // watch registers it when a watcher appears.
  return register_with_watcher();
}

// Passes only the service name; the host then looks for the item at the protocol's standard path,
// ITEM_PATH. The call blocks for at most five seconds.
bool StatusNotifier::register_with_watcher() {
  QDBusMessage call = QDBusMessage::createMethodCall(WATCHER, "/StatusNotifierWatcher", WATCHER,
                                                     "RegisterStatusNotifierItem");
  call << service_;
  QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

// An unchanged title sends nothing, which spares hosts needless reads. Before publishing, the
// value is only stored, and hosts find it when they first read the property.
void StatusNotifier::set_title(const QString& title) {
  if (title == title_) return;
  title_ = title;
  if (published_) Q_EMIT item_adaptor_->NewTitle();
}

void StatusNotifier::set_tool_tip(const QString& tip) {
  if (tip == tool_tip_) return;
  tool_tip_ = tip;
  if (published_) Q_EMIT item_adaptor_->NewToolTip();
}

void StatusNotifier::set_label(const QString& label) {
  if (label == label_) return;
  label_ = label;
  // This signal carries the values themselves. label_ is set first because label_guide() reads it:
  // clearing the label sends an empty guide too.
  if (published_) Q_EMIT item_adaptor_->XAyatanaNewLabel(label_, item_adaptor_->label_guide());
}

// Images are not compared with the old ones, so each call on a published item makes hosts fetch
// the icons again.
void StatusNotifier::set_icons(const std::vector<QImage>& images) {
  icons_ = images;
  if (published_) Q_EMIT item_adaptor_->NewIcon();
}

void StatusNotifier::set_menu(QMenu* menu) {
  menu_ = menu;
  // Parent 0 declares the whole layout changed, not a single submenu.
  if (published_) Q_EMIT menu_adaptor_->LayoutUpdated(++menu_adaptor_->revision, 0);
}

// Runs the callback within the host's D-Bus call, so the reply waits until it returns, unlike a
// menu click, which is queued. Without a callback the click is ignored.
void StatusNotifier::activated(QPoint at) {
  if (activate_) activate_(at);
}

void StatusNotifier::context_menu_requested(QPoint at) {
  if (context_menu_) context_menu_(at);
}

}  // namespace druvo::platform

#include "status_notifier.moc"
