// Process, screen and user-interface services of the forms toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

// The values below are Windows' own (the Win32 back end checks that they are); the k-names keep
// them apart from <windows.h>'s macros.

// System colour references: the high bit marks an index into the system's colour scheme.
inline constexpr uint32_t kColorBtnShadow = 16;
inline constexpr uint32_t kColor3dHilight = 20;
inline constexpr uint32_t kSystemColorFlag = 0x80000000u;
inline constexpr uint32_t SystemColorReference(uint32_t index) {
  return kSystemColorFlag | index;
}

// Message-box styles: buttons in the low four bits, the icon in the next four.
inline constexpr int32_t kMbOk = 0;
inline constexpr int32_t kMbIconError = 0x10;
inline constexpr int32_t kMbIconQuestion = 0x20;
inline constexpr int32_t kMbIconWarning = 0x30;
inline constexpr int32_t kMbIconInformation = 0x40;
inline constexpr int32_t kMbIconMask = 0xF0;
inline constexpr int32_t kIdOk = 1;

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
