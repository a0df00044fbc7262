// Qt's Wayland objects (display, seat, the last input serial, the window's surface) through its
// native interface; the token from the compositor through platform/wayland.
#include "WaylandFocus.h"

#include <qpa/qplatformnativeinterface.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/wayland/Activation.h"

namespace velmora::app {
namespace {

// Sits in front of event delivery for the whole application and only observes: an input in the
// dialog's window that may press a button first has its token stored in the environment, then goes
// on unchanged, so whatever the button starts finds the variable already set.
class FocusPasser : public QObject {
 public:
  // As the dialog's child the filter is deleted with it, so dialog_ stays valid while events
  // arrive.
  explicit FocusPasser(QWidget& dialog) : QObject(&dialog), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Non-widget objects pass through here too; the type test must come before the cast.
    if (!receiver->isWidgetType() || static_cast<QWidget*>(receiver)->window() != &dialog_) {
      return false;
    }
    if (!MayPressAButton(static_cast<QWidget*>(receiver), event)) return false;
    // Once per input: an unused key goes on to the widget's parents, each seen here.
    const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
    // Enter stamped 5000 refreshes at the first widget and is skipped at its parents; stamp 0
    // cannot tell inputs apart, so it refreshes every time.
    if (stamp == 0 || stamp != lastStamp_) Refresh();
    lastStamp_ = stamp;
    return false;
  }

 private:
  static bool MayPressAButton(QWidget* receiver, QEvent* event) {
    const bool onButton = qobject_cast<QAbstractButton*>(receiver) != nullptr;
    if (event->type() == QEvent::MouseButtonRelease) return onButton;
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter counts on any widget, since a dialog's default button can take it from elsewhere.
    return key == Qt::Key_Return || key == Qt::Key_Enter || (onButton && key == Qt::Key_Space);
  }

  void Refresh() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QWindow* window = dialog_.windowHandle();
    std::string token;
    if (native && window) {
      // The serial is a number carried in the pointer's value, not an address to read.
      const auto serial = static_cast<uint32_t>(
          reinterpret_cast<uintptr_t>(native->nativeResourceForIntegration("serial")));
      token = platform::wayland::RequestActivationToken(
          static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")),
          static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window)),
          static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat")), serial,
          QGuiApplication::desktopFileName().toStdString());
    }
    // Also reached without a native window; an earlier input's token must not linger.
    if (token.empty()) {
      ::unsetenv("XDG_ACTIVATION_TOKEN");
    } else {
      ::setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
    }
  }

  QWidget& dialog_;
  quint64 lastStamp_ = 0;
};

}  // namespace

void PassFocusToStartedPrograms(QWidget& dialog) {
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  qApp->installEventFilter(new FocusPasser(dialog));
}

}  // namespace velmora::app
