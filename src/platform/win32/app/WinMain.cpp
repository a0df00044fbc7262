// The velmora program for Windows: the Win32 platform services, the Win32 view of the dialog and
// the launcher dialog, wired together.
#include "launcher/frmMain.h"
#include "platform/win32/Win32FormView.h"
#include "platform/win32/Win32Platform.h"

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velmora::platform::win32::Win32Platform win32;
  velmora::frmMain dialog(win32.platform());
  velmora::platform::win32::Win32FormView view(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  dialog.Form_Load();  // may end the process through the shell; then nothing below runs
  view.Show();
  return view.Run();
}
