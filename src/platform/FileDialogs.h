// The common file dialogs, shaped after GetOpenFileNameA / GetSaveFileNameA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

// Dialog flags the system uses.
inline constexpr DWORD kOfnReadOnly = 0x00000001;
inline constexpr DWORD kOfnOverwritePrompt = 0x00000002;
inline constexpr DWORD kOfnHideReadOnly = 0x00000004;
inline constexpr DWORD kOfnAllowMultiSelect = 0x00000200;
inline constexpr DWORD kOfnPathMustExist = 0x00000800;
inline constexpr DWORD kOfnFileMustExist = 0x00001000;
inline constexpr DWORD kOfnExplorer = 0x00080000;

// Extended error codes (CommDlgExtendedError).
inline constexpr DWORD kCdErrDialogFailure = 0xFFFF;
inline constexpr DWORD kCdErrInitialization = 0x0002;
inline constexpr DWORD kFnErrSubclassFailure = 0x3001;
inline constexpr DWORD kFnErrInvalidFileName = 0x3002;
inline constexpr DWORD kFnErrBufferTooSmall = 0x3003;

// The OPENFILENAME structure of the 32-bit API: the documented fields in the documented order.
// On 32-bit Windows its size is 76 bytes, the value of lStructSize; pointers here are native.
inline constexpr DWORD kOpenFileNameSize = 76;  // lStructSize of the 32-bit structure
struct OpenFileNameA {
  DWORD lStructSize = kOpenFileNameSize;
  WindowHandle hwndOwner = 0;
  uint32_t hInstance = 0;
  const char* lpstrFilter = nullptr;
  char* lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;
  char* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  uint16_t nFileOffset = 0;
  uint16_t nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
  intptr_t lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};

// Where a file dialog starts: the folder it shows and the file name it preselects.
struct DialogStart {
  std::u16string directory;
  std::u16string fileName;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Where a dialog for the path in a box starts, on a platform whose paths are not the
  // backslash paths of the core's helpers (ExtractDirectory, ExtractFileName). The default
  // answers nothing, and the caller keeps those helpers' rules.
  virtual std::optional<DialogStart> DialogStartFor(std::u16string_view path) {
    static_cast<void>(path);
    return std::nullopt;
  }
  // The same for the program part of a template: a bare name is the program the start would
  // find for it (on PATH, say). The default takes it as a path.
  virtual std::optional<DialogStart> DialogStartForProgram(std::u16string_view program) {
    return DialogStartFor(program);
  }
  // 1 when the user accepted a selection, 0 when the dialog was cancelled or failed.
  virtual BOOL GetOpenFileNameA(OpenFileNameA* ofn) = 0;
  virtual BOOL GetSaveFileNameA(OpenFileNameA* ofn) = 0;
  // The extended error code of the last dialog call: 0 after a plain cancel.
  virtual DWORD CommDlgExtendedError() = 0;
  virtual WindowHandle GetDesktopWindow() = 0;
};

}  // namespace velmora::platform
