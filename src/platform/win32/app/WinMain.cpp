// The velmora program for Windows: the Win32 platform services, the Win32 view of the dialog and
// the launcher dialog, wired together.
#include "launcher/frmMain.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormView.h"
#include "platform/win32/Win32Platform.h"

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>

#include "Resources.h"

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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velmora::platform::win32::Win32Platform win32;
  velmora::frmMain dialog(win32.platform());
  velmora::platform::win32::Win32FormView view(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  SetWindowIcon(static_cast<HWND>(velmora::platform::win32::ToNativeWindow(view.window())));
  dialog.Form_Load();  // may end the process through the shell; then nothing below runs
  view.Show();
  return view.Run();
}
