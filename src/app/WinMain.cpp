// The velmora program for Windows: the Win32 platform services, the Win32 view of the dialog and
// the launcher dialog, wired together.
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/StartupOptions.h"
#include "launcher/frmMain.h"
#include "platform/common/WindowsCommandLine.h"
#include "platform/win32/MessageBoxText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormView.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/resources/Resources.h"

namespace {

// Gives the dialog's window the program's icon, large (Alt+Tab) and small (title bar), each
// drawn from the icon's own image of that size.
void SetWindowIcon(HWND window) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const struct {
    WPARAM which;
    int width;
    int height;
  } sizes[] = {{ICON_BIG, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)},
               {ICON_SMALL, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)}};
  for (const auto& size : sizes) {
    // Shared: the system owns the icon and frees it with the module.
    HANDLE icon = ::LoadImageW(instance, MAKEINTRESOURCEW(VELMORA_IDI_APP), IMAGE_ICON, size.width,
                               size.height, LR_SHARED);
    if (icon != nullptr) {
      ::SendMessageW(window, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    }
  }
}

// The options of the raw command line; the template is the raw text from its first argument, as
// the whole command line always was.
velmora::StartupOptions ReadStartupOptions(const std::u16string& argumentPart) {
  std::vector<size_t> starts;
  const std::vector<std::u16string> args =
      velmora::platform::SplitWindowsArguments(argumentPart, &starts);
  velmora::StartupOptions options = velmora::ParseStartupOptions(args, [&](size_t first) {
    return first < starts.size() ? argumentPart.substr(starts[first]) : std::u16string();
  });
  // No resident mode on Windows: --server is an option it does not know.
  if (options.action == velmora::StartupOptions::Action::kServer) {
    options.action = velmora::StartupOptions::Action::kError;
    options.unknownOption = u"--server";
  }
  return options;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velmora::platform::win32::Win32Platform win32;
  const velmora::StartupOptions options = ReadStartupOptions(win32.platform().shell->CommandLine());
  // A program without a console shows its usage and version in a message box.
  if (options.action != velmora::StartupOptions::Action::kDialog) {
    const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
    const std::string version = VELMORA_VERSION;
    using Action = velmora::StartupOptions::Action;
    // The usage's columns line up in a console only: the box shows each option over its text.
    const std::u16string text =
        options.action == Action::kUsage
            ? velmora::platform::win32::WithoutColumns(velmora::UsageText(japanese, false))
        : options.action == Action::kError
            ? velmora::platform::win32::WithoutColumns(
                  velmora::UnknownOptionText(options, japanese, false))
            : u"velmora " + std::u16string(version.begin(), version.end());
    win32.platform().shell->MsgBox(
        text, options.action == Action::kError ? MB_OK | MB_ICONERROR : MB_OK, std::nullopt);
    return options.action == Action::kError ? velmora::kUsageExitCode : 0;
  }
  velmora::frmMain dialog(win32.platform());
  dialog.SetStartupOptions(options);
  velmora::platform::win32::Win32FormView view(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  SetWindowIcon(static_cast<HWND>(velmora::platform::win32::ToNativeWindow(view.window())));
  dialog.Form_Load();  // may end the process through the shell; then nothing below runs
  view.Show();
  return view.Run();
}
