// The resident velmora's waits on descriptors through QSocketNotifier.
#include "platform/qt/QtResident.h"

#include <QApplication>
#include <QSocketNotifier>
#if VELMORA_QT_NATIVE_INTERFACE
#include <qpa/qplatformnativeinterface.h>
#endif

namespace velmora::platform::qt {

namespace {

constexpr int kReadable = 1;

}  // namespace

bool RunUntilReadable(int fd) {
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&notifier] {
    notifier.setEnabled(false);
    QCoreApplication::exit(kReadable);
  });
  return QApplication::exec() == kReadable;
}

void UseStartupId(const std::string& id) {
#if VELMORA_QT_NATIVE_INTERFACE
  if (id.empty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return;
  using SetStartupId = void (*)(const char*);
  // The plugin hands its function out under the generic type; it takes the id's bytes.
  if (QPlatformNativeInterface::NativeResourceForIntegrationFunction function =
          native->nativeResourceFunctionForIntegration(QByteArrayLiteral("setstartupid"))) {
    reinterpret_cast<SetStartupId>(reinterpret_cast<void*>(function))(id.c_str());
  }
#else
  (void)id;
#endif
}

ReadableWatch::ReadableWatch(int fd, std::function<void()> onReadable)
    : notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [callback = std::move(onReadable)] { callback(); });
}

ReadableWatch::~ReadableWatch() = default;

void ReadableWatch::Stop() {
  notifier_->setEnabled(false);
}

}  // namespace velmora::platform::qt
