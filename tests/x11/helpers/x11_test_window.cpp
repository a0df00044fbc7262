// A small X client for the window-state tests: opens one top-level window that tells its process
// id (_NET_WM_PID) and, when DESKTOP_STARTUP_ID is set, its startup id, and prints the window id.
//   x11_test_window [--no-window] [--no-pid] [--delay-ms N] [--fork N] [--lifetime-ms N]
// --fork N opens the window from a descendant N generations down; the ancestors wait for it.
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Options {
  bool openWindow = true;
  bool setPid = true;
  int delayMs = 0;
  int forkDepth = 0;
  int lifetimeMs = 30000;
};

void SleepMs(int ms) {
  ::usleep(static_cast<useconds_t>(ms) * 1000);
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

int OpenWindow(const Options& options) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) return 3;
  xcb_ewmh_connection_t ewmh;
  if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
    return 3;
  }
  xcb_screen_t* screen = ewmh.screens[screenNumber];
  xcb_window_t window = xcb_generate_id(connection);
  const uint32_t values[] = {screen->white_pixel};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 150, 1,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  const std::string title = "velmora test window " + std::to_string(::getpid());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, static_cast<uint32_t>(title.size()), title.data());
  // The class names the program, as toolkits do (a Wayland compositor lists it as the app id).
  static constexpr char kClass[] = "x11_test_window\0X11_test_window";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      8, sizeof kClass, kClass);
  if (options.setPid) xcb_ewmh_set_wm_pid(&ewmh, window, static_cast<uint32_t>(::getpid()));
  if (const char* startupId = std::getenv("DESKTOP_STARTUP_ID")) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        Intern(connection, "_NET_STARTUP_ID"), ewmh.UTF8_STRING, 8,
                        static_cast<uint32_t>(std::strlen(startupId)), startupId);
  }
  xcb_map_window(connection, window);
  xcb_flush(connection);
  std::printf("%u\n", window);
  std::fflush(stdout);
  SleepMs(options.lifetimeMs);
  xcb_ewmh_connection_wipe(&ewmh);
  xcb_disconnect(connection);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (argument == "--no-window") {
      options.openWindow = false;
    } else if (argument == "--no-pid") {
      options.setPid = false;
    } else if (argument == "--delay-ms") {
      options.delayMs = next();
    } else if (argument == "--fork") {
      options.forkDepth = next();
    } else if (argument == "--lifetime-ms") {
      options.lifetimeMs = next();
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  for (int depth = 0; depth < options.forkDepth; ++depth) {
    pid_t child = ::fork();
    if (child < 0) return 3;
    if (child > 0) {
      int status = 0;
      ::waitpid(child, &status, 0);
      return 0;
    }
  }
  SleepMs(options.delayMs);
  if (!options.openWindow) {
    SleepMs(options.lifetimeMs);
    return 0;
  }
  return OpenWindow(options);
}
