// Process, screen and user-interface services of the forms toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

// System colour references: the high bit marks an index into the system's colour scheme.
inline constexpr uint32_t COLOR_BTNSHADOW = 16;
inline constexpr uint32_t COLOR_3DHILIGHT = 20;
inline constexpr uint32_t SystemColorReference(uint32_t index) { return 0x80000000u | index; }

// Message-box styles.
inline constexpr int32_t MB_OK = 0;
inline constexpr int32_t MB_ICONWARNING = 48;
inline constexpr int32_t IDOK = 1;

class Shell {
 public:
  virtual ~Shell() = default;
  // The application's folder; a trailing separator may or may not be present.
  virtual std::u16string AppPath() = 0;
  // The argument part of the process's command line.
  virtual std::u16string CommandLine() = 0;
  // The width of one screen pixel in twips.
  virtual float TwipsPerPixelX() = 0;
  virtual std::u16string CurrentDirectory() = 0;
  // The RGB value (0x00BBGGRR) of a system colour index.
  virtual uint32_t GetSysColor(uint32_t index) = 0;
  // A modal message box; without a title the application's title is used. Returns the answer.
  virtual int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                         std::optional<std::u16string_view> title) = 0;
  // Ends the application at once; no further event runs.
  virtual void End() = 0;
};

}  // namespace velmora::platform
