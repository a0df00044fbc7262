// The desktop's setting for remembering recent files (GNOME's org.gnome.desktop.privacy), read
// through GSettings only where that schema is installed.
#pragma once

namespace velmora::platform::posix {

struct DesktopPrivacy {
  bool remember = true;
  int maxAgeDays = -1;  // -1: any age; 0: none is kept
};

// The schema's values; without the schema (or a key of it), the defaults above.
DesktopPrivacy ReadDesktopPrivacy();

}  // namespace velmora::platform::posix
