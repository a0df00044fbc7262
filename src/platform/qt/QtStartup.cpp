// Start-up work done ahead on threads of its own, and the first key's work done before the key.
#include "platform/qt/QtStartup.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qt/EnvironmentReaders.h"

namespace velmora::platform::qt {
namespace {

template <typename T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XReply<T> Own(T* reply) {
  return XReply<T>(reply, &std::free);
}

// A key code that the keyboard map leaves without any symbol: pressing it types nothing.
std::optional<xcb_keycode_t> InertKey(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto mapping = Own(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
  if (!mapping) return std::nullopt;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int perKey = mapping->keysyms_per_keycode;
  for (int key = 0; key < count; ++key) {
    bool empty = true;
    for (int column = 0; column < perKey && empty; ++column) {
      empty = symbols[key * perKey + column] == 0;
    }
    if (empty) return static_cast<xcb_keycode_t>(setup->min_keycode + key);
  }
  return std::nullopt;
}

// The server's current time: the stamp of a property change on a window of our own.
std::optional<xcb_timestamp_t> ServerTime(xcb_connection_t* connection,
                                          const xcb_screen_t& screen) {
  const xcb_window_t window = xcb_generate_id(connection);
  const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen.root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, 0, nullptr);
  xcb_flush(connection);
  std::optional<xcb_timestamp_t> time;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const bool stamp = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
    if (stamp) time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
    std::free(event);
    if (stamp) break;
  }
  xcb_destroy_window(connection, window);
  return time;
}

// Sends the window a press and release of a key that types nothing, through a connection of our
// own (Qt's is Qt's), as the server would deliver them.
void SendInertKey(uint32_t target) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::optional<xcb_keycode_t> key = InertKey(connection);
    const std::optional<xcb_timestamp_t> time =
        screen && key ? ServerTime(connection, *screen) : std::nullopt;
    if (time) {
      for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = type;
        event.detail = *key;
        event.time = *time;
        event.root = screen->root;
        event.event = target;
        event.child = XCB_NONE;
        event.same_screen = 1;
        const uint32_t mask =
            type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        xcb_send_event(connection, 0, target, mask, reinterpret_cast<const char*>(&event));
      }
      // The events are sent once the server has seen them: wait for a reply after them.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
  }
  xcb_disconnect(connection);
}

constexpr char kWarmUpName[] = "velmora-keyboard-warm-up";

bool UsesQtsComposeInput() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const QByteArray module = qgetenv("QT_IM_MODULE");
  return module.isEmpty() || module == "compose";
}

// Whether the keyboard map gives the key code no symbol at all (asked on Qt's connection).
bool TypesNothing(xcb_keycode_t key) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  auto mapping = Own(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, key, 1), nullptr));
  if (!mapping) return false;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
    if (symbols[column] != 0) return false;
  }
  return true;
}

// Drops a synthetic press of a key that types nothing once a real key has been pressed. The
// warm-up's key comes from another connection and, when its thread is late (a loaded machine),
// after the user's first keys: Qt's compose input context takes any key without a symbol in
// the middle of a dead-key or compose sequence as its end, and the dead acute and e would type
// a plain e. By the user's first key the compose table is loaded anyway.
class LateInertKeyFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    if ((event->response_type & 0x80) == 0) {
      typed_ = true;
      return false;
    }
    return typed_ && TypesNothing(reinterpret_cast<const xcb_key_press_event_t*>(event)->detail);
  }

 private:
  bool typed_ = false;
};

// Waits for the window to be active, gives up at the user's first key, sends the inert key from
// a thread of its own; drops it before Qt sees it when it comes after the user's first key.
class KeyboardWarmUp : public QObject {
 public:
  explicit KeyboardWarmUp(QWidget& window) : QObject(&window), window_(window) {
    setObjectName(QLatin1String(kWarmUpName));
    qApp->installNativeEventFilter(&lateKeys_);
    window_.installEventFilter(this);
    qApp->installEventFilter(this);
    if (window_.isActiveWindow()) Start();
  }
  ~KeyboardWarmUp() override {
    if (thread_.joinable()) thread_.join();
    qApp->removeNativeEventFilter(&lateKeys_);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      Stop();  // the user was first: the key's work is being done for it anyway
    } else if (object == &window_ && event->type() == QEvent::WindowActivate) {
      Start();
    }
    return false;
  }

 private:
  void Stop() {
    window_.removeEventFilter(this);
    qApp->removeEventFilter(this);
  }
  void Start() {
    Stop();
    if (thread_.joinable()) return;
    const auto target = static_cast<uint32_t>(window_.winId());
    thread_ = std::thread([target] { SendInertKey(target); });
  }

  QWidget& window_;
  LateInertKeyFilter lateKeys_;
  std::thread thread_;
};

}  // namespace

namespace {

// Lets the window's size go when it is maximized or full screen, and fixes it again once the
// compositor has given the window its own size back in the normal state.
class SizeKeeper : public QObject {
 public:
  SizeKeeper(QWidget& window, QWindow& handle)
      : QObject(&window), window_(window), handle_(handle) {
    // The request has gone out when the state changes here, and the compositor's answer (the
    // screen's size) has not come yet: the size is let go before it comes.
    connect(&handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { Check(); });
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == &window_ && event->type() == QEvent::Resize) Check();
    return false;
  }

 private:
  void Check() {
    const bool sized = handle_.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (sized && fixed_.isEmpty()) {
      fixed_ = window_.maximumSize();
      grown_ = false;
      window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      return;
    }
    if (fixed_.isEmpty()) return;
    // Qt may pass through the normal state on the way (the widget's own state catching up):
    // the size is fixed again only after the window has been larger and is its own size again.
    if (window_.width() > fixed_.width() || window_.height() > fixed_.height()) grown_ = true;
    if (!sized && grown_ && window_.size() == fixed_) {
      window_.setMaximumSize(fixed_);
      fixed_ = QSize();
    }
  }

  QWidget& window_;
  QWindow& handle_;
  QSize fixed_;  // the fixed size while it is let go
  bool grown_ = false;
};

}  // namespace

bool UsesOwnFileDialogs(const QString& platformName) {
  return platformName.startsWith(QLatin1String("wayland"));
}

void ChooseFileDialogs() {
  if (UsesOwnFileDialogs(QGuiApplication::platformName())) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }
}

void TellOnceOnChoosingBeyondFirst(QComboBox& box, std::function<void()> tell) {
  auto pending = std::make_shared<std::function<void()>>(std::move(tell));
  QObject::connect(&box, &QComboBox::activated, &box, [pending](int index) {
    if (index <= 0 || !*pending) return;
    const std::function<void()> now = std::move(*pending);
    *pending = nullptr;
    now();
  });
}

void KeepFixedSize(QWidget& window) {
  window.winId();  // the window's QWindow, made now if it is not there yet
  if (QWindow* handle = window.windowHandle()) new SizeKeeper(window, *handle);
}

void WarmUpKeyboard(QWidget& window) {
  if (!UsesQtsComposeInput() ||
      window.findChild<QObject*>(QLatin1String(kWarmUpName), Qt::FindDirectChildrenOnly)) {
    return;
  }
  new KeyboardWarmUp(window);
}

namespace {

// Qt's platform plugin is loaded here first when QApplication will load the same file: the X11
// one, from where this Qt keeps it, with no other plugin folder or platform asked for. Loading a
// library twice gives the same one.
void PreloadPlatformPlugin() {
#ifdef VELMORA_XCB_PLUGIN
  // The C library's getenv, not Qt's: Qt's takes the lock that a writer on the main thread
  // (qunsetenv) holds while it waits for this thread to end.
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string_view(text != nullptr ? text : "");
  };
  const std::string_view platform = value("QT_QPA_PLATFORM");
  const bool x11 = (platform.empty() || platform == "xcb") && !value("DISPLAY").empty() &&
                   value("WAYLAND_DISPLAY").empty() && value("XDG_SESSION_TYPE") != "wayland";
  if (!x11 || !value("QT_PLUGIN_PATH").empty()) return;
  // Kept loaded: QApplication takes it over.
  dlopen(VELMORA_XCB_PLUGIN, RTLD_NOW | RTLD_LOCAL);
#endif
}

}  // namespace

// The font configuration read ahead: Qt's font database reads the same configuration on its
// first use, and finds it loaded (fontconfig keeps one, made once, whichever thread asks first).
StartupPrefetch::StartupPrefetch()
    : StartupPrefetch([] {
        PreloadPlatformPlugin();
        FcInit();
      }) {}

// The environment is not written while the work reads it (see EnvironmentReaders.h).
StartupPrefetch::StartupPrefetch(std::function<void()> work) {
  BeginEnvironmentReader();
  thread_ = std::thread([work = std::move(work)] {
    MarkEnvironmentReaderThread();
    work();
    EndEnvironmentReader();
  });
}

StartupPrefetch::~StartupPrefetch() {
  if (thread_.joinable()) thread_.join();
}

NoSessionBusAutolaunch::NoSessionBusAutolaunch() {
  static constexpr char kAddress[] = "DBUS_SESSION_BUS_ADDRESS";
  if (qEnvironmentVariableIsSet(kAddress)) return;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const std::string bus =
      (runtime.isEmpty() ? "/run/user/" + std::to_string(::getuid()) : runtime.toStdString()) +
      "/bus";
  struct stat status {};
  // There, libdbus finds it by itself (or the user's system has something of its own there).
  if (::lstat(bus.c_str(), &status) == 0) return;
  set_ = qputenv(kAddress, QByteArray::fromStdString("unix:path=" + bus));
}

NoSessionBusAutolaunch::~NoSessionBusAutolaunch() {
  End();
}

void NoSessionBusAutolaunch::End() {
  if (set_) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  set_ = false;
}

}  // namespace velmora::platform::qt
