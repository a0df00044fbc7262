// One filter on the application for every watched popup: it remembers the key a visible popup
// took and holds back that key's presses at any other window once the popup is gone.
#include "platform/qt/QtPopupKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace velmora::platform::qt {
namespace {

class PopupKeyFilter : public QObject {
 public:
  static PopupKeyFilter& Instance() {
    static QPointer<PopupKeyFilter> instance;
    if (!instance) {
      instance = new PopupKeyFilter(qApp);
      qApp->installEventFilter(instance);
    }
    return *instance;
  }

  void Watch(QWidget* popup) {
    QWidget* window = popup->window();
    if (std::find(popups_.begin(), popups_.end(), window) != popups_.end()) return;
    popups_.emplace_back(window);
  }

  void Release() { held_ = {}; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
        type != QEvent::KeyRelease) {
      return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!ClosesPopups(*key)) return false;  // typing goes on as typed, repeats too
    QWidget* window =
        receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    QWidget* popup = VisiblePopup(window);
    if (popup && type != QEvent::KeyRelease) {
      if (!key->isAutoRepeat()) held_ = {key->key(), key->timestamp(), popup, true};
      return false;
    }
    if (!held_.active || key->key() != held_.key) return false;
    if (type == QEvent::KeyRelease) {
      // The release ends the key (one of a repeat does not); it changes nothing in a dialog.
      if (!key->isAutoRepeat()) held_ = {};
      return false;
    }
    if (type == QEvent::ShortcutOverride) return false;
    // A press of the same key while the popup is still open goes to the popup as usual.
    if (held_.popup && held_.popup->isVisible()) return false;
    if (!key->isAutoRepeat() && key->timestamp() != held_.timestamp) {
      held_ = {};  // a new press, the release having been missed
      return false;
    }
    return true;
  }

 private:
  explicit PopupKeyFilter(QObject* parent) : QObject(parent) {}

  // The keys with which a popup closes itself: the ones that pick, cancel or fold the list.
  static bool ClosesPopups(const QKeyEvent& key) {
    switch (key.key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
      case Qt::Key_F4:
      case Qt::Key_Select:
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        return (key.modifiers() & Qt::AltModifier) != 0;
      default:
        return false;
    }
  }

  QWidget* VisiblePopup(QWidget* window) {
    if (!window || !window->isVisible()) return nullptr;
    for (const QPointer<QWidget>& popup : popups_) {
      if (popup == window) return window;
    }
    return nullptr;
  }

  struct Held {
    int key = 0;
    quint64 timestamp = 0;
    QPointer<QWidget> popup;
    bool active = false;
  };

  std::vector<QPointer<QWidget>> popups_;
  Held held_;
};

}  // namespace

void KeepPopupKeysInPopup(QWidget* popup) {
  if (popup) PopupKeyFilter::Instance().Watch(popup);
}

void LetPopupKeyThrough() {
  PopupKeyFilter::Instance().Release();
}

}  // namespace velmora::platform::qt
