// The foreign-toplevel watch: the toplevels listed at the start are the ones that were there;
// the first one announced after them that names the program gets the request, and the outcome is
// what the compositor reports of it afterwards.
#include "platform/wayland/ToplevelWatch.h"

#include <poll.h>
#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>  // made by the build

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

namespace velmora::platform::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// Finds a started program's new window over a connection of its own and asks the compositor to
// maximize or minimize it. The registry event binds the manager, the manager's events add a
// Toplevel to the Session, and the handle's events fill it in. RunToplevelWatch makes two
// roundtrips, one for the manager and one for the windows already there, then ends the listing so
// that later ones count as new. Dispatch then feeds the callbacks, first until a queued toplevel
// matches, then until its state shows the request or time runs out.
struct Toplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  std::string appId;
  std::string title;
  bool maximized = false;
  bool minimized = false;
  bool existing = false;  // listed before the watch began
  bool closed = false;
};

struct Session {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  // Held by pointer because the listeners and the announced list keep each Toplevel's address,
  // which must not change when the vector grows.
  std::vector<std::unique_ptr<Toplevel>> toplevels;
  std::vector<Toplevel*> announced;  // new toplevels whose first description is complete
  bool listing = true;               // the initial burst is still being read

  // The proxies are destroyed before the connection they belong to.
  ~Session() {
    for (const auto& toplevel : toplevels) {
      if (toplevel->handle) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    }
    if (manager) {
      // The manager has no destructor request: stop it, and let its proxy go here, since the
      // connection ends before its "finished" could come.
      zwlr_foreign_toplevel_manager_v1_stop(manager);
      zwlr_foreign_toplevel_manager_v1_destroy(manager);
    }
    if (registry) wl_registry_destroy(registry);
    if (display) {
      // Sends what is still buffered, which can include the state request itself when the window
      // was already in that state and no further Dispatch ran.
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }
};

void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  static_cast<Toplevel*>(data)->title = title ? title : "";
}
void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
  static_cast<Toplevel*>(data)->appId = appId ? appId : "";
}
void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  auto* toplevel = static_cast<Toplevel*>(data);
  // Each event carries the full set of states, so a state left out has ended. Without this reset a
  // restored window would still count as maximized.
  toplevel->maximized = false;
  toplevel->minimized = false;
  const auto* entry = static_cast<const uint32_t*>(states->data);
  // The array's size is in bytes: 8 bytes hold two states.
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
    if (entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) toplevel->maximized = true;
    if (entry[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) toplevel->minimized = true;
  }
}
void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
  static_cast<Toplevel*>(data)->closed = true;
}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

Session* sessionOfDone = nullptr;  // the one session of this process, for the done event
void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* toplevel = static_cast<Toplevel*>(data);
  // The listener's data is the Toplevel, which has no link to its Session, hence the global
  // pointer. A new toplevel is queued at each done event, so one that changes its title later is
  // matched again.
  if (!toplevel->existing && sessionOfDone) sessionOfDone->announced.push_back(toplevel);
}

// In the order of the protocol's events; OnOutput serves both entering and leaving an output.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent};

void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                zwlr_foreign_toplevel_handle_v1* handle) {
  auto* session = static_cast<Session*>(data);
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->handle = handle;
  toplevel->existing = session->listing;
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, toplevel.get());
  session->toplevels.push_back(std::move(toplevel));
}
void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
  zwlr_foreign_toplevel_manager_v1_destroy(manager);
  // Keeps the Session's destructor from stopping and destroying the manager a second time.
  static_cast<Session*>(data)->manager = nullptr;
}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* session = static_cast<Session*>(data);
  if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 ||
      session->manager) {
    return;
  }
  // The listeners cover the events up to version 3: an offer of 2 is bound as 2, an offer of 5 as
  // 3.
  session->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
      registry, name, &zwlr_foreign_toplevel_manager_v1_interface, version < 3 ? version : 3));
  zwlr_foreign_toplevel_manager_v1_add_listener(session->manager, &kManagerListener, session);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Connects and binds the manager; false when there is no compositor.
bool Connect(Session& session) {
  session.display = wl_display_connect(nullptr);
  if (!session.display) return false;
  session.registry = wl_display_get_registry(session.display);
  wl_registry_add_listener(session.registry, &kRegistryListener, &session);
  // The globals arrive before this roundtrip is answered, so a manager still null afterwards means
  // that the protocol isn't offered.
  return wl_display_roundtrip(session.display) >= 0;
}

// Reads and handles the compositor's events until the deadline; false when the connection broke
// or the time is up.
bool Dispatch(Session& session, Clock::time_point deadline) {
  wl_display* display = session.display;
  // Events already queued are handled first, since a read can be announced only on an empty queue.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  wl_display_flush(display);
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A negative timeout would make poll wait without end. Leaving without the read requires
  // cancelling it, here and after poll.
  if (left <= 0) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd ready = {wl_display_get_fd(display), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(left)) <= 0) {
    wl_display_cancel_read(display);
    // poll can also end early, for instance at a signal; true lets the caller try again while time
    // is left.
    return Clock::now() < deadline;
  }
  if (wl_display_read_events(display) < 0) return false;
  return wl_display_dispatch_pending(display) >= 0;
}

// Any value but 3 is taken as minimizing, which holds because RunToplevelWatch turns away
// everything except 3 and 6.
bool Reached(const Toplevel& toplevel, int32_t showWindow) {
  return showWindow == 3 ? toplevel.maximized : toplevel.minimized;
}

}  // namespace

bool CompositorOffersToplevelState() {
  Session session;
  return Connect(session) && session.manager != nullptr;
}

ToplevelOutcome RunToplevelWatch(const ToplevelRequest& request) {
  // Other values ask for nothing to be done, so they succeed without a connection.
  if (request.showWindow != 3 && request.showWindow != 6) return ToplevelOutcome::kApplied;
  Session session;
  sessionOfDone = &session;
  // Declared after session and so destroyed before it: the global pointer is cleared before the
  // Session goes away.
  struct Forget {
    ~Forget() { sessionOfDone = nullptr; }
  } forget;
  if (!Connect(session)) return ToplevelOutcome::kNoDisplay;
  if (!session.manager) return ToplevelOutcome::kNoProtocol;
  // The toplevels there now, each with its description.
  if (wl_display_roundtrip(session.display) < 0) return ToplevelOutcome::kNoDisplay;
  // Toplevels created from here on are marked as new.
  session.listing = false;
  session.announced.clear();

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.timeoutMs);
  Toplevel* target = nullptr;
  while (!target) {
    for (Toplevel* toplevel : session.announced) {
      if (!toplevel->closed && request.programNames &&
          ToplevelMatches(toplevel->appId, toplevel->title, request.programNames())) {
        target = toplevel;
        break;
      }
    }
    session.announced.clear();
    // A connection that breaks during this wait is reported as kTimedOut too. So is a request
    // without programNames, since nothing can match it.
    if (!target && !Dispatch(session, deadline)) return ToplevelOutcome::kTimedOut;
  }
  if (request.showWindow == 3) {
    zwlr_foreign_toplevel_handle_v1_set_maximized(target->handle);
  } else {
    zwlr_foreign_toplevel_handle_v1_set_minimized(target->handle);
  }
  const Clock::time_point confirm = Clock::now() + std::chrono::milliseconds(request.confirmMs);
  // A window that already has the state passes at once. A closed one ends the wait early, and the
  // last state reported decides the outcome.
  while (!Reached(*target, request.showWindow) && !target->closed) {
    if (!Dispatch(session, confirm)) break;
  }
  return Reached(*target, request.showWindow) ? ToplevelOutcome::kApplied
                                              : ToplevelOutcome::kNotTakenUp;
}

}  // namespace velmora::platform::wayland
