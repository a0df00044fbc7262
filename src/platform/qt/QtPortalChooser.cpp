// The portal's OpenFile call: the request becomes its options, the chooser's answer (a Response
// signal on the request object it names) becomes the chosen paths and filter.
#include "platform/qt/QtPortalChooser.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>
#include <atomic>

#include "platform/common/Utf8.h"
#include "platform/qt/QtPortalResponse.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequestPrefix[] = "/org/freedesktop/portal/desktop/request/";

// "caption (patterns)" as the dialog's filters are written: the patterns.
QStringList Patterns(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(QStringLiteral(" ("));
  if (open < 0 || !nameFilter.endsWith(u')')) return {QStringLiteral("*")};
  return nameFilter.mid(open + 2, nameFilter.size() - open - 3).split(u' ', Qt::SkipEmptyParts);
}

QString Caption(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf(QStringLiteral(" ("));
  return open < 0 ? nameFilter : nameFilter.left(open);
}

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalCondition>();
    qDBusRegisterMetaType<QList<PortalCondition>>();
    qDBusRegisterMetaType<PortalFilter>();
    qDBusRegisterMetaType<QList<PortalFilter>>();
    return true;
  }();
  (void)registered;
}

// A file URI's path as its bytes (the UTF-8 converter's escapes for those that are not UTF-8);
// nullopt for anything that is no local file.
std::optional<QString> LocalPath(const QString& uri) {
  const QUrl url = QUrl::fromEncoded(uri.toUtf8(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("file")) return std::nullopt;
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty()) return std::nullopt;
  return ToQString(text::FromUtf8(std::string_view(bytes.constData(), bytes.size())));
}

// Holds the user's input to Velmora's windows back while the portal's chooser is open, as a
// modal dialog would, and runs the events until the answer. No window of its own: one would
// take the focus, and with it the dialog's default button, and give neither back.
class PortalWait : public QObject {
 public:
  PortalWait() { qApp->installEventFilter(this); }
  ~PortalWait() override { qApp->removeEventFilter(this); }
  void Run() {
    if (!ended_) loop_.exec();
  }
  void End() {
    ended_ = true;
    loop_.quit();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!object->isWidgetType()) return false;
    switch (event->type()) {
      case QEvent::Close:  // the close box: the dialog stays until the chooser has answered
        event->ignore();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }

 private:
  QEventLoop loop_;
  bool ended_ = false;
};

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalCondition& condition) {
  argument.beginStructure();
  argument << condition.type << condition.pattern;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalCondition& condition) {
  argument.beginStructure();
  argument >> condition.type >> condition.pattern;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter) {
  argument.beginStructure();
  argument << filter.caption << filter.conditions;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter) {
  argument.beginStructure();
  argument >> filter.caption >> filter.conditions;
  argument.endStructure();
  return argument;
}

QStringList ProgramMimeTypes() {
  return {QStringLiteral("application/x-executable"),
          QStringLiteral("application/x-pie-executable"),
          QStringLiteral("application/vnd.appimage"),
          QStringLiteral("application/x-iso9660-appimage"),
          QStringLiteral("application/x-shellscript"),
          QStringLiteral("text/x-python"),
          QStringLiteral("text/x-python3"),
          QStringLiteral("application/x-perl"),
          QStringLiteral("application/x-ruby")};
}

QList<PortalFilter> PortalFilters(const FileDialogRequest& request) {
  QList<PortalFilter> filters;
  for (qsizetype i = 0; i < request.nameFilters.size(); ++i) {
    const QString& nameFilter = request.nameFilters[i];
    PortalFilter filter{Caption(nameFilter), {}};
    if (i == request.programsFilter) {
      for (const QString& type : ProgramMimeTypes()) {
        filter.conditions << PortalCondition{PortalCondition::kMimeType, type};
      }
    } else {
      for (const QString& pattern : Patterns(nameFilter)) {
        filter.conditions << PortalCondition{PortalCondition::kGlob, pattern};
      }
    }
    filters << filter;
  }
  return filters;
}

QVariantMap PortalOpenOptions(const FileDialogRequest& request, const QString& token) {
  RegisterTypes();
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), true);
  options.insert(QStringLiteral("multiple"), request.fileMode == QFileDialog::ExistingFiles);
  const QList<PortalFilter> filters = PortalFilters(request);
  if (!filters.isEmpty()) {
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    options.insert(QStringLiteral("current_filter"),
                   QVariant::fromValue(filters.value(request.selectedFilter, filters.front())));
  }
  if (!request.directory.isEmpty()) {
    // A byte string with its NUL: the folder's name as the file system has it.
    const std::string bytes = text::ToUtf8(ToU16(request.directory));
    QByteArray folder(bytes.data(), static_cast<qsizetype>(bytes.size()));
    folder.append('\0');
    options.insert(QStringLiteral("current_folder"), folder);
  }
  return options;
}

QString PortalParentWindow(const FileDialogRequest& request) {
  if (!request.owner || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  const WId id = request.owner->window()->winId();
  return QStringLiteral("x11:") + QString::number(static_cast<qulonglong>(id), 16);
}

QDBusConnection PortalBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) return bus;
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                       QStringLiteral("velmora-portal"));
}

std::optional<FileDialogAnswer> RunPortalChooser(const FileDialogRequest& request,
                                                 QDBusConnection bus) {
  if (!bus.isConnected() || request.mode != FileDialogRequest::Mode::Open) return std::nullopt;
  RegisterTypes();
  static std::atomic<int> calls{0};
  const QString token = QStringLiteral("velmora%1_%2").arg(::getpid()).arg(++calls);
  QString sender = bus.baseService().mid(1);
  sender.replace(u'.', u'_');
  const QString expected = QLatin1String(kRequestPrefix) + sender + u'/' + token;

  // The answer may come as soon as the call is made: listen before calling.
  PortalResponse response;
  PortalWait blocker;
  QObject::connect(&response, &PortalResponse::Answered, &response, [&blocker] { blocker.End(); });
  if (!response.Listen(bus, QLatin1String(kService), expected)) return std::nullopt;

  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                     QLatin1String(kInterface), QStringLiteral("OpenFile"));
  call << PortalParentWindow(request) << request.title << PortalOpenOptions(request, token);
  const QDBusReply<QDBusObjectPath> handle = bus.call(call);
  if (!handle.isValid()) return std::nullopt;
  // Portals before the handle token: the request object is the one the call names.
  if (handle.value().path() != expected &&
      !response.Listen(bus, QLatin1String(kService), handle.value().path())) {
    return std::nullopt;
  }
  // A portal that goes away before it answers never will.
  QDBusServiceWatcher watcher(QLatin1String(kService), bus,
                              QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &watcher,
                   [&blocker] { blocker.End(); });
  const bool there =
      response.answered() || bus.interface()->isServiceRegistered(QLatin1String(kService));
  if (!response.answered() && there) blocker.Run();
  if (!response.answered() || response.code() == PortalResponse::kFailed) return std::nullopt;

  FileDialogAnswer answer;
  answer.selectedFilter = request.selectedFilter;
  answer.exact = true;
  if (response.code() != PortalResponse::kChosen) return answer;  // cancelled
  for (const QString& uri : response.Uris()) {
    if (const std::optional<QString> path = LocalPath(uri)) answer.paths << *path;
  }
  if (answer.paths.isEmpty()) return std::nullopt;  // nothing local was chosen
  if (request.fileMode != QFileDialog::ExistingFiles) answer.paths = answer.paths.mid(0, 1);
  if (const std::optional<PortalFilter> chosen = response.Filter()) {
    // The filter as it was given, or one of that caption (a chooser may rewrite conditions).
    const QList<PortalFilter> filters = PortalFilters(request);
    qsizetype index = filters.indexOf(*chosen);
    for (qsizetype i = 0; index < 0 && i < filters.size(); ++i) {
      if (filters[i].caption == chosen->caption) index = i;
    }
    if (index >= 0) answer.selectedFilter = static_cast<int>(index);
  }
  return answer;
}

}  // namespace velmora::platform::qt
