// X client that starts a program and times its first top-level window: the map, then the first
// paint (the window's area is no longer one colour); optionally presses Return in it afterwards.
//
//   startup_probe [--stdin-line] [--press-return STAMPFILE] [--dump PPMFILE] -- PROGRAM [ARG...]
//
// Prints one line of key=value pairs: map_ms, paint_ms (from just before posix_spawn), start_ns
// (that moment on CLOCK_MONOTONIC, to line up a traced program's own times), rss_kb
// (VmHWM of the program, read just before the key press or the kill), the window's size, the
// number of screen samples taken, and with --press-return ok_ms: from the sending of the key
// press to the CLOCK_MONOTONIC stamp that the started recorder wrote into STAMPFILE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC on Linux, shared by all processes

constexpr uint16_t kMinimumSide = 16;
constexpr auto kWindowTimeout = std::chrono::seconds(15);
constexpr auto kPaintTimeout = std::chrono::seconds(15);
constexpr auto kStampTimeout = std::chrono::seconds(10);
constexpr auto kSampleGap = std::chrono::microseconds(500);
constexpr xcb_keysym_t kReturnKeysym = 0xff0d;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "startup_probe: %s\n", message.c_str());
  std::exit(2);
}

struct Options {
  bool stdinLine = false;
  std::string stampFile;  // set: press Return after the first paint and wait for the stamp
  std::string dumpFile;   // set: the first sample with several colours is written there (PPM)
  std::vector<char*> command;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--stdin-line") {
      options.stdinLine = true;
    } else if (arg == "--press-return" && i + 1 < argc) {
      options.stampFile = argv[++i];
    } else if (arg == "--dump" && i + 1 < argc) {
      options.dumpFile = argv[++i];
    } else {
      Fail("unknown option " + arg);
    }
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty()) Fail("no program given");
  options.command.push_back(nullptr);
  return options;
}

// Starts the program; with stdinLine its standard input is a pipe holding one empty line.
pid_t StartProgram(const Options& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (options.stdinLine) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail("pipe failed");
    if (::write(pipeFds[1], "\n", 1) != 1) Fail("pipe write failed");
    ::close(pipeFds[1]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  }
  pid_t pid = 0;
  int error =
      posix_spawnp(&pid, options.command[0], &actions, nullptr, options.command.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (options.stdinLine) ::close(pipeFds[0]);
  if (error != 0) Fail(std::string("cannot start ") + options.command[0] + ": " + strerror(error));
  return pid;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!WaitForExit(pid, std::chrono::milliseconds(2000))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

struct Area {
  xcb_window_t window = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

// Waits for the first MapNotify of a child of the root at least kMinimumSide pixels square.
std::optional<Area> WaitForTopLevelMap(xcb_connection_t* connection) {
  int fd = xcb_get_file_descriptor(connection);
  Clock::time_point end = Clock::now() + kWindowTimeout;
  while (Clock::now() < end) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      auto ownedEvent = Own(event);
      if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
      auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      auto geometry = Own(
          xcb_get_geometry_reply(connection, xcb_get_geometry(connection, map->window), nullptr));
      if (!geometry || geometry->width < kMinimumSide || geometry->height < kMinimumSide) continue;
      return Area{map->window, geometry->x, geometry->y, geometry->width, geometry->height};
    }
    if (xcb_connection_has_error(connection)) Fail("X connection broken");
    pollfd waitFd{fd, POLLIN, 0};
    ::poll(&waitFd, 1, 50);
  }
  return std::nullopt;
}

// Clips the area to the screen: what lies outside cannot be read from the root.
Area OnScreen(Area area, const xcb_screen_t& screen) {
  int x0 = std::max<int>(area.x, 0);
  int y0 = std::max<int>(area.y, 0);
  int x1 = std::min<int>(area.x + area.width, screen.width_in_pixels);
  int y1 = std::min<int>(area.y + area.height, screen.height_in_pixels);
  area.x = static_cast<int16_t>(x0);
  area.y = static_cast<int16_t>(y0);
  area.width = static_cast<uint16_t>(std::max(x1 - x0, 0));
  area.height = static_cast<uint16_t>(std::max(y1 - y0, 0));
  return area;
}

// Writes 32-bit pixels (blue, green, red, pad) as a binary PPM, to look at what counted as painted.
void WritePpm(const std::string& path, const uint8_t* data, const Area& area) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << area.width << ' ' << area.height << "\n255\n";
  for (size_t i = 0; i < size_t{area.width} * area.height; ++i) {
    const uint8_t* pixel = data + i * 4;
    file.put(static_cast<char>(pixel[2])).put(static_cast<char>(pixel[1]));
    file.put(static_cast<char>(pixel[0]));
  }
}

// True when the area of the root holds more than one colour. The root is read, not the window,
// so that the pixels are what the screen shows (no backing store is involved).
bool HasSeveralColours(xcb_connection_t* connection, xcb_window_t root, const Area& area,
                       const std::string& dumpFile) {
  auto image =
      Own(xcb_get_image_reply(connection,
                              xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, area.x,
                                            area.y, area.width, area.height, 0x00ffffff),
                              nullptr));
  if (!image) return false;
  const uint8_t* data = xcb_get_image_data(image.get());
  int length = xcb_get_image_data_length(image.get());
  if (image->depth != 24 || length < 4) Fail("expected a 24-bit screen");
  uint32_t first = 0;
  std::memcpy(&first, data, 4);
  for (int offset = 4; offset + 4 <= length; offset += 4) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, data + offset, 4);
    if ((pixel & 0x00ffffff) != (first & 0x00ffffff)) {
      if (!dumpFile.empty() && length >= area.width * area.height * 4)
        WritePpm(dumpFile, data, area);
      return true;
    }
  }
  return false;
}

xcb_keycode_t ReturnKeycode(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto mapping = Own(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
  if (!mapping) Fail("no keyboard mapping");
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  int perKey = mapping->keysyms_per_keycode;
  for (int key = 0; key < count; ++key) {
    for (int column = 0; column < perKey; ++column) {
      if (keysyms[key * perKey + column] == kReturnKeysym) {
        return static_cast<xcb_keycode_t>(setup->min_keycode + key);
      }
    }
  }
  Fail("no key for Return");
}

// Reads the recorder's stamp (nanoseconds of CLOCK_MONOTONIC); it renames the file into place
// whole, so a file that exists is complete.
std::optional<Clock::time_point> WaitForStamp(const std::string& path) {
  Clock::time_point end = Clock::now() + kStampTimeout;
  while (Clock::now() < end) {
    std::ifstream file(path);
    long long nanoseconds = 0;
    if (file >> nanoseconds) {
      return Clock::time_point(
          std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) Fail("cannot open the display");
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_screen_t screen = *screens.data;

  // The selection is in force (checked, so the server has applied it) before the program starts,
  // so that no map can be missed.
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  auto selectError =
      Own(xcb_request_check(connection, xcb_change_window_attributes_checked(
                                            connection, screen.root, XCB_CW_EVENT_MASK, &mask)));
  if (selectError) Fail("cannot select SubstructureNotify on the root");

  if (!options.stampFile.empty()) ::unlink(options.stampFile.c_str());
  Clock::time_point start = Clock::now();
  pid_t pid = StartProgram(options);

  std::optional<Area> window = WaitForTopLevelMap(connection);
  Clock::time_point mapped = Clock::now();
  if (!window) {
    Stop(pid);
    Fail("no window was mapped");
  }
  Area area = OnScreen(*window, screen);
  if (area.width == 0 || area.height == 0) {
    Stop(pid);
    Fail("the window lies off the screen");
  }

  int samples = 0;
  std::optional<Clock::time_point> painted;
  Clock::time_point paintEnd = mapped + kPaintTimeout;
  while (Clock::now() < paintEnd) {
    ++samples;
    if (HasSeveralColours(connection, screen.root, area, options.dumpFile)) {
      painted = Clock::now();
      break;
    }
    std::this_thread::sleep_for(kSampleGap);
  }
  if (!painted) {
    Stop(pid);
    Fail("the window was never painted");
  }

  std::printf(
      "map_ms=%.3f paint_ms=%.3f width=%u height=%u samples=%d start_ns=%lld",
      MillisecondsBetween(start, mapped), MillisecondsBetween(start, *painted), window->width,
      window->height, samples,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()));

  if (options.stampFile.empty()) {
    std::printf(" rss_kb=%ld\n", PeakRssKb(pid));
    Stop(pid);
    xcb_disconnect(connection);
    return 0;
  }

  // Without a window manager nobody gives the window the focus: give it, let the program take
  // in the FocusIn, then press and release Return through XTEST.
  xcb_keycode_t returnKey = ReturnKeycode(connection);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window->window, XCB_CURRENT_TIME);
  Own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long rssKb = PeakRssKb(pid);

  Clock::time_point pressed = Clock::now();
  xcb_test_fake_input(connection, XCB_KEY_PRESS, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection, XCB_KEY_RELEASE, returnKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(connection);

  std::optional<Clock::time_point> stamped = WaitForStamp(options.stampFile);
  bool ended = WaitForExit(pid, std::chrono::milliseconds(5000));
  if (!ended) Stop(pid);
  std::printf(" rss_kb=%ld", rssKb);
  if (stamped) {
    std::printf(" ok_ms=%.3f ended=%d\n", MillisecondsBetween(pressed, *stamped), ended ? 1 : 0);
  } else {
    std::printf(" ok_ms=none ended=%d\n", ended ? 1 : 0);
  }
  xcb_disconnect(connection);
  return stamped ? 0 : 1;
}
