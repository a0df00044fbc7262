// Process, screen and message-box services over the Win32 API.
#pragma once

#include <string>

#include "platform/Shell.h"
#include "platform/common/Names.h"

namespace velmora::platform::win32 {

// The part of a process command line behind the program name, with the blanks before it
// removed; the name ends as the C runtime ends argv[0]: at the next quote when it starts with
// one, else at the first blank or tab.
std::u16string ArgumentPart(std::u16string_view commandLine);

// The folder of a full path: everything before the last backslash, or the root "C:\" itself.
std::u16string FolderOf(std::u16string_view path);

// The settings folder: the executable's folder when VLM.INI can be written there (the file is
// there and writable, or the folder takes a new file), else fallback (%APPDATA%\Velmora),
// created when it is chosen.
std::u16string SettingsFolderFor(const std::u16string& executableFolder,
                                 const std::u16string& fallback);

class Win32Shell : public Shell {
 public:
  explicit Win32Shell(std::u16string appTitle = kAppTitle);

  // The folder of the executable (GetModuleFileNameW), without a trailing backslash except
  // at a drive's root; %APPDATA%\Velmora when VLM.INI cannot be written there.
  std::u16string AppPath() override;
  // The argument part of GetCommandLineW.
  std::u16string CommandLine() override;
  // 1440 twips per inch over the screen's horizontal DPI.
  float TwipsPerPixelX() override;
  std::u16string CurrentDirectory() override;
  uint32_t GetSysColor(uint32_t index) override;
  // MessageBoxW owned by the active window of this thread.
  int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                 std::optional<std::u16string_view> title) override;
  // ExitProcess(0).
  [[noreturn]] void End() override;

 private:
  std::u16string appTitle_;
};

}  // namespace velmora::platform::win32
