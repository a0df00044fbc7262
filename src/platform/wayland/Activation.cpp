// The token is asked for on a queue of our own: the toolkit's own thread keeps reading its
// queue meanwhile, and none of its objects sees an event of ours.
#include "platform/wayland/Activation.h"

#include <poll.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>  // made by the build

#include <chrono>
#include <cstring>

namespace velmora::platform::wayland {
namespace {

// Asks the compositor for an activation token and waits at most about a second for the answer once
// the request is sent. RequestActivationToken gives its registry a private event queue, and the
// objects made from the registry inherit that queue. The callbacks write what arrives into one
// Asking on the caller's stack: OnGlobal the activation object, OnDone the token. The proxies that
// point to it are therefore destroyed before the function returns.
struct Asking {
  xdg_activation_v1* activation = nullptr;
  std::string token;
  // Kept apart from the token, so that an empty answer also ends the wait.
  bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* asking = static_cast<Asking*>(data);
  if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !asking->activation) {
    asking->activation = static_cast<xdg_activation_v1*>(
        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnDone(void* data, xdg_activation_token_v1*, const char* token) {
  auto* asking = static_cast<Asking*>(data);
  asking->token = token ? token : "";
  asking->done = true;
}
const xdg_activation_token_v1_listener kTokenListener = {OnDone};

// Dispatches the queue's events until done or the deadline.
void WaitForToken(wl_display* display, wl_event_queue* queue, const Asking& asking) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!asking.done) {
    // A nonzero result means that events already wait in this queue. They are handled first, since
    // a read can be announced only while the queue is empty.
    while (wl_display_prepare_read_queue(display, queue) != 0) {
      if (wl_display_dispatch_queue_pending(display, queue) < 0) return;
      if (asking.done) return;
    }
    // Sends the buffered requests, the commit among them; without this the compositor might never
    // see what poll waits for.
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd ready = {wl_display_get_fd(display), POLLIN, 0};
    // The check of left comes first because a negative timeout would make poll wait without end. A
    // read once announced must be cancelled if it isn't made, or other threads reading this
    // display would block.
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
      wl_display_cancel_read(display);
      return;
    }
    if (wl_display_read_events(display) < 0) return;
    if (wl_display_dispatch_queue_pending(display, queue) < 0) return;
  }
}

}  // namespace

std::string RequestActivationToken(wl_display* display, wl_surface* surface, wl_seat* seat,
                                   uint32_t serial, const std::string& appId) {
  if (!display) return {};
  wl_event_queue* queue = wl_display_create_queue(display);
  // The registry is made through a wrapper so that it belongs to our queue from birth. Moving it
  // there afterwards would leave a moment in which the toolkit's thread could dispatch its first
  // events.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  Asking asking;
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_registry_add_listener(registry, &kRegistryListener, &asking);
  // The globals are announced before this roundtrip is answered, so a null activation afterwards
  // means that none is offered.
  wl_display_roundtrip_queue(display, queue);
  if (asking.activation) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(asking.activation);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &asking);
    // The serial, surface and app id describe the request and have to be set before the commit.
    if (seat) xdg_activation_token_v1_set_serial(token, serial, seat);
    if (surface) xdg_activation_token_v1_set_surface(token, surface);
    if (!appId.empty()) xdg_activation_token_v1_set_app_id(token, appId.c_str());
    xdg_activation_token_v1_commit(token);
    WaitForToken(display, queue, asking);
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(asking.activation);
  }
  // The queue goes last, after the proxies attached to it.
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_display_flush(display);
  wl_event_queue_destroy(queue);
  return asking.done ? asking.token : std::string();
}

}  // namespace velmora::platform::wayland
