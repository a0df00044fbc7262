// The resident velmora's waits on descriptors through QSocketNotifier.
#include "platform/qt/QtResident.h"

#include <QApplication>
#include <QSocketNotifier>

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
