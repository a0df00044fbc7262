// Sends a window a synthetic press and release of a key that the keyboard map leaves without a
// symbol (it types nothing), as the launcher's keyboard warm-up does, and returns once the X
// server has taken them. Usage: send_inert_key WINDOW-ID
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The first key code without any symbol, or 0.
xcb_keycode_t InertKey(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
  if (mapping == nullptr) return 0;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
  xcb_keycode_t found = 0;
  for (int key = 0; key < count && found == 0; ++key) {
    bool empty = true;
    for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
      empty = empty && symbols[key * mapping->keysyms_per_keycode + column] == 0;
    }
    if (empty) found = static_cast<xcb_keycode_t>(setup->min_keycode + key);
  }
  std::free(mapping);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: send_inert_key WINDOW-ID\n");
    return 2;
  }
  const auto target = static_cast<xcb_window_t>(std::stoul(argv[1], nullptr, 0));
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "send_inert_key: no X display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_keycode_t key = InertKey(connection);
  if (key == 0) {
    std::fprintf(stderr, "send_inert_key: every key code has a symbol\n");
    xcb_disconnect(connection);
    return 1;
  }
  for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
    xcb_key_press_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = type;
    event.detail = key;
    event.time = XCB_CURRENT_TIME;
    event.root = screen->root;
    event.event = target;
    event.child = XCB_NONE;
    event.same_screen = 1;
    xcb_send_event(connection, 0, target,
                   type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&event));
  }
  // A reply after the events: the server has handled them.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
  return 0;
}
