// Finding a started program's first top-level window on the X server and asking the window
// manager (EWMH, ICCCM) to maximize or iconify it. A window is the program's by the startup id or
// the process id it tells (_NET_STARTUP_ID, _NET_WM_PID); a window that tells neither, by the
// process id of its X client as the server knows it (the X-Resource extension).
#include "platform/x11/WindowWatch.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/ProcessFamily.h"

namespace velmora::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kShowMaximized = 3;
constexpr int32_t kShowMinimized = 6;
constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE / WM_CHANGE_STATE value
constexpr int kConfirmMs = 2000;      // how long the window manager is given to show the state
// How often the process table and the windows are looked at again without an event: catches a
// short-lived parent before it exits and a WM_STATE set after the window's map.
constexpr int kRescanMs = 50;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class Watch {
 public:
  Watch(xcb_connection_t* connection, int screenNumber, const WatchRequest& request)
      : connection_(connection),
        screenNumber_(screenNumber),
        request_(request),
        family_(request.pid) {}
  ~Watch() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  WatchOutcome Run();

 private:
  bool Initialise();
  xcb_atom_t Intern(const char* name);
  void ReadWindowManager();
  std::vector<xcb_window_t> Candidates();
  std::vector<xcb_window_t> TopLevelChildren();
  std::optional<xcb_window_t> ClientWithin(xcb_window_t window, int depth);
  bool HasWmState(xcb_window_t window);
  bool ServerKnowsOurPids();
  std::optional<pid_t> ClientPid(uint32_t resource);
  std::optional<xcb_window_t> FindProgramWindow();
  bool Belongs(xcb_window_t window);
  void Apply(xcb_window_t window);
  bool Shows(xcb_window_t window);
  bool HandleEvents();

  xcb_connection_t* connection_;
  int screenNumber_;
  WatchRequest request_;
  ProcessFamily family_;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t wmState_ = XCB_NONE;
  xcb_atom_t wmChangeState_ = XCB_NONE;
  xcb_atom_t startupIdAtom_ = XCB_NONE;
  bool wmPresent_ = false;
  bool wmListsClients_ = false;
  bool clientPidsUsable_ = false;
};

bool Watch::Initialise() {
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
  if (cookies == nullptr || !xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr)) return false;
  ewmhReady_ = true;
  if (screenNumber_ < 0 || screenNumber_ >= ewmh_.nb_screens) return false;
  root_ = ewmh_.screens[screenNumber_]->root;
  wmState_ = Intern("WM_STATE");
  wmChangeState_ = Intern("WM_CHANGE_STATE");
  startupIdAtom_ = Intern("_NET_STARTUP_ID");
  if (wmState_ == XCB_NONE || wmChangeState_ == XCB_NONE || startupIdAtom_ == XCB_NONE) {
    return false;
  }
  // Events first, windows second: a window that appears in between is seen either way.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  ReadWindowManager();
  clientPidsUsable_ = ServerKnowsOurPids();
  return true;
}

// Client process ids from the server are of use only when the extension gives them (version 1.2)
// and they are this machine's: a server elsewhere (ssh -X) or in another pid namespace reports
// numbers that may name an unrelated local process. The server's id for this connection tells.
bool Watch::ServerKnowsOurPids() {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_res_id);
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_res_query_version_reply_t> version(
      xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
  if (!version || version->server_major < 1 ||
      (version->server_major == 1 && version->server_minor < 2)) {
    return false;
  }
  // A resource of this connection to ask about.
  const xcb_pixmap_t own = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, ewmh_.screens[screenNumber_]->root_depth, own, root_, 1, 1);
  const std::optional<pid_t> self = ClientPid(own);
  xcb_free_pixmap(connection_, own);
  return self == ::getpid();
}

// The process id of the client that owns the resource, as the server records it for a local
// connection.
std::optional<pid_t> Watch::ClientPid(uint32_t resource) {
  const xcb_res_client_id_spec_t query = {resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
      connection_, xcb_res_query_client_ids(connection_, 1, &query), nullptr));
  if (!reply) return std::nullopt;
  for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply.get());
       it.rem > 0; xcb_res_client_id_value_next(&it)) {
    const auto& [client, length] = *it.data;  // which client id this is, and its value's size
    if ((client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      const uint32_t pid = *xcb_res_client_id_value_value(it.data);
      if (pid > 0 && pid <= INT32_MAX) return static_cast<pid_t>(pid);
    }
  }
  return std::nullopt;
}

xcb_atom_t Watch::Intern(const char* name) {
  xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// A window manager is there when _NET_SUPPORTING_WM_CHECK on the root names a window that names
// itself; whether it keeps _NET_CLIENT_LIST decides how its clients are found.
void Watch::ReadWindowManager() {
  wmPresent_ = false;
  wmListsClients_ = false;
  xcb_window_t check = XCB_NONE;
  if (!xcb_ewmh_get_supporting_wm_check_reply(
          &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, root_), &check, nullptr)) {
    return;
  }
  xcb_window_t self = XCB_NONE;
  if (!xcb_ewmh_get_supporting_wm_check_reply(
          &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, check), &self, nullptr) ||
      self != check) {
    return;
  }
  wmPresent_ = true;
  xcb_ewmh_get_atoms_reply_t supported;
  if (xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screenNumber_),
                                   &supported, nullptr)) {
    wmListsClients_ = std::find(supported.atoms, supported.atoms + supported.atoms_len,
                                ewmh_._NET_CLIENT_LIST) != supported.atoms + supported.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
  }
}

bool Watch::HasWmState(xcb_window_t window) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2), nullptr));
  return reply && reply->type == wmState_ && xcb_get_property_value_length(reply.get()) > 0;
}

// The client window inside a frame: the first descendant that carries WM_STATE.
std::optional<xcb_window_t> Watch::ClientWithin(xcb_window_t window, int depth) {
  if (HasWmState(window)) return window;
  if (depth == 0) return std::nullopt;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
  if (!tree) return std::nullopt;
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (auto client = ClientWithin(children[i], depth - 1)) return client;
  }
  return std::nullopt;
}

// Without a client list: the mapped, ordinary children of the root, or the clients in them.
std::vector<xcb_window_t> Watch::TopLevelChildren() {
  std::vector<xcb_window_t> result;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return result;
  xcb_window_t* children = xcb_query_tree_children(tree.get());
  int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  for (int i = 0; i < count; ++i) {
    cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
  }
  for (int i = 0; i < count; ++i) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, cookies[i], nullptr));
    if (!attributes || attributes->override_redirect ||
        attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
      continue;
    }
    if (auto client = ClientWithin(children[i], 3)) {
      result.push_back(*client);
    } else if (!wmPresent_) {
      result.push_back(children[i]);
    }
  }
  return result;
}

std::vector<xcb_window_t> Watch::Candidates() {
  if (!wmListsClients_) return TopLevelChildren();
  std::vector<xcb_window_t> result;
  xcb_ewmh_get_windows_reply_t clients;
  if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_),
                                     &clients, nullptr)) {
    result.assign(clients.windows, clients.windows + clients.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&clients);
  }
  return result;
}

// The program's window: its _NET_STARTUP_ID is the one handed to the program, or its
// _NET_WM_PID is the started process or a descendant. A window that carries neither property is
// the program's when the server's record of its client's process is the started one or a
// descendant.
bool Watch::Belongs(xcb_window_t window) {
  xcb_get_property_cookie_t startupCookie =
      xcb_get_property(connection_, 0, window, startupIdAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  xcb_get_property_cookie_t pidCookie =
      xcb_get_property(connection_, 0, window, ewmh_._NET_WM_PID, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
  Reply<xcb_get_property_reply_t> startup(
      xcb_get_property_reply(connection_, startupCookie, nullptr));
  Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection_, pidCookie, nullptr));
  const bool hasStartupId = startup && startup->type != XCB_NONE;
  const bool hasPid = pid && pid->type != XCB_NONE;

  if (hasStartupId && !request_.startupId.empty() && startup->format == 8) {
    std::string value(static_cast<const char*>(xcb_get_property_value(startup.get())),
                      static_cast<size_t>(xcb_get_property_value_length(startup.get())));
    if (value == request_.startupId) return true;
  }
  if (hasPid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 &&
      xcb_get_property_value_length(pid.get()) >= 4) {
    const uint32_t value = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
    if (value > 0 && value <= INT32_MAX && family_.Contains(static_cast<pid_t>(value))) return true;
  }
  if (hasStartupId || hasPid || !clientPidsUsable_) return false;
  const std::optional<pid_t> client = ClientPid(window);
  return client && family_.Contains(*client);
}

std::optional<xcb_window_t> Watch::FindProgramWindow() {
  family_.Refresh();
  for (xcb_window_t window : Candidates()) {
    if (Belongs(window)) return window;
  }
  return std::nullopt;
}

void Watch::Apply(xcb_window_t window) {
  if (request_.showWindow == kShowMaximized) {
    xcb_ewmh_request_change_wm_state(
        &ewmh_, screenNumber_, window, XCB_EWMH_WM_STATE_ADD, ewmh_._NET_WM_STATE_MAXIMIZED_VERT,
        ewmh_._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  } else {
    const uint32_t iconic = kIconicState;
    xcb_ewmh_send_client_message(connection_, window, root_, wmChangeState_, sizeof(iconic),
                                 &iconic);
  }
  // A round trip, so that the server has the request before this process goes away.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Whether the window is in the state asked for, as the window manager has marked it.
bool Watch::Shows(xcb_window_t window) {
  if (request_.showWindow != kShowMaximized) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2), nullptr));
    return reply && reply->type == wmState_ && xcb_get_property_value_length(reply.get()) >= 4 &&
           *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == kIconicState;
  }
  xcb_ewmh_get_atoms_reply_t states;
  if (!xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &states,
                                   nullptr)) {
    return false;
  }
  xcb_atom_t* const end = states.atoms + states.atoms_len;
  const bool shown = std::find(states.atoms, end, ewmh_._NET_WM_STATE_MAXIMIZED_VERT) != end &&
                     std::find(states.atoms, end, ewmh_._NET_WM_STATE_MAXIMIZED_HORZ) != end;
  xcb_ewmh_get_atoms_reply_wipe(&states);
  return shown;
}

// Drains the queued events; true when one of them may have brought the program's window.
bool Watch::HandleEvents() {
  bool relevant = false;
  while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
    Reply<xcb_generic_event_t> event(raw);
    switch (event->response_type & 0x7f) {
      case XCB_CREATE_NOTIFY:
      case XCB_MAP_NOTIFY:
      case XCB_REPARENT_NOTIFY:
        relevant = true;
        break;
      case XCB_PROPERTY_NOTIFY: {
        auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
        if (property->atom == ewmh_._NET_SUPPORTING_WM_CHECK ||
            property->atom == ewmh_._NET_SUPPORTED) {
          ReadWindowManager();
          relevant = true;
        } else if (property->atom == ewmh_._NET_CLIENT_LIST) {
          relevant = true;
        }
        break;
      }
      default:
        break;
    }
  }
  return relevant;
}

WatchOutcome Watch::Run() {
  if (!Initialise()) return WatchOutcome::kNoDisplay;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max<int32_t>(request_.timeoutMs, 0));
  const int fd = xcb_get_file_descriptor(connection_);
  while (true) {
    if (auto window = FindProgramWindow()) {
      Apply(*window);
      // Success only when the window manager shows the state (some ignore a request).
      const Clock::time_point confirm = Clock::now() + std::chrono::milliseconds(kConfirmMs);
      while (!Shows(*window) && Clock::now() < confirm) ::usleep(50 * 1000);
      return Shows(*window) ? WatchOutcome::kApplied : WatchOutcome::kNotTakenUp;
    }
    // Wait for an event that may bring a window, or the next look at the process table.
    Clock::time_point nextScan = Clock::now() + std::chrono::milliseconds(kRescanMs);
    while (true) {
      Clock::time_point now = Clock::now();
      if (now >= deadline) return WatchOutcome::kTimedOut;
      if (now >= nextScan) break;
      // Replies read since the last poll may have queued events that the socket no longer shows.
      if (HandleEvents()) break;
      auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, nextScan) - now);
      pollfd waiter{fd, POLLIN, 0};
      ::poll(&waiter, 1, static_cast<int>(wait.count()) + 1);
      if (xcb_connection_has_error(connection_)) return WatchOutcome::kNoDisplay;
    }
  }
}

}  // namespace

WatchOutcome RunWindowWatch(const WatchRequest& request) {
  if (request.showWindow != kShowMaximized && request.showWindow != kShowMinimized) {
    return WatchOutcome::kNothingToDo;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  WatchOutcome outcome = WatchOutcome::kNoDisplay;
  if (xcb_connection_has_error(connection) == 0) {
    Watch watch(connection, screenNumber, request);
    outcome = watch.Run();
  }
  xcb_disconnect(connection);
  return outcome;
}

}  // namespace velmora::platform::x11
