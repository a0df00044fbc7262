// The real Win32 services in one object; each can be swapped for another implementation.
#include "platform/win32/Win32Platform.h"

#include <windows.h>
// commdlg.h builds on the types of windows.h.
#include <cderr.h>
#include <commdlg.h>

#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32ProfileStore.h"
#include "platform/win32/Win32ProgramStarter.h"
#include "platform/win32/Win32RecentFiles.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32ShortPaths.h"
#include "platform/win32/Win32UserSettings.h"

namespace velmora::platform::win32 {

// The platform's constants are Windows' values under names of their own: the core passes them to
// the real functions unchanged.
static_assert(kMbOk == MB_OK && kMbIconError == MB_ICONERROR &&
              kMbIconQuestion == MB_ICONQUESTION && kMbIconWarning == MB_ICONWARNING &&
              kMbIconInformation == MB_ICONINFORMATION && kMbIconMask == MB_ICONMASK &&
              kIdOk == IDOK);
// These are indices into the system's colour table, not colours: a wrong number would still draw,
// only in another system colour.
static_assert(kColorBtnShadow == COLOR_BTNSHADOW && kColor3dHilight == COLOR_3DHILIGHT);
// A show command is a plain number, so a mismatch would bring a window up in another state instead
// of failing to compile.
static_assert(kSwShowNormal == SW_SHOWNORMAL && kSwShowMaximized == SW_SHOWMAXIMIZED &&
              kSwMinimize == SW_MINIMIZE);
// Flags are combined bit by bit into one word, so each has to match by itself: a wrong bit would
// leave its option off and could switch on another.
static_assert(kOfnReadOnly == OFN_READONLY && kOfnOverwritePrompt == OFN_OVERWRITEPROMPT &&
              kOfnHideReadOnly == OFN_HIDEREADONLY &&
              kOfnAllowMultiSelect == OFN_ALLOWMULTISELECT &&
              kOfnPathMustExist == OFN_PATHMUSTEXIST && kOfnFileMustExist == OFN_FILEMUSTEXIST &&
              kOfnExplorer == OFN_EXPLORER);
// Common dialogs report failures through CommDlgExtendedError, whose codes are numbered apart from
// those of GetLastError below.
static_assert(kCdErrDialogFailure == CDERR_DIALOGFAILURE &&
              kCdErrInitialization == CDERR_INITIALIZATION &&
              kFnErrSubclassFailure == FNERR_SUBCLASSFAILURE &&
              kFnErrInvalidFileName == FNERR_INVALIDFILENAME &&
              kFnErrBufferTooSmall == FNERR_BUFFERTOOSMALL);
// Win32ProfileStore keeps either Windows' own code or one of these constants as its last error: a
// write that breaks the structure rules gives kErrorInvalidParameter, a failed one what
// GetLastError said. Callers can compare both alike only while the values agree.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
              kErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
              kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorWriteProtect == ERROR_WRITE_PROTECT && kErrorWriteFault == ERROR_WRITE_FAULT &&
              kErrorInvalidParameter == ERROR_INVALID_PARAMETER &&
              kErrorDiskFull == ERROR_DISK_FULL && kErrorSemTimeout == ERROR_SEM_TIMEOUT &&
              kErrorTimeout == ERROR_TIMEOUT && kErrorCantAccessFile == ERROR_CANT_ACCESS_FILE);

// Members are built in the order the header declares them, whatever the order here. If one
// constructor throws, the services already made are destroyed again.
Win32Platform::Win32Platform()
    : store_(std::make_unique<Win32ProfileStore>()),
      codePage_(std::make_unique<Win32CodePage>()),
      shortPaths_(std::make_unique<Win32ShortPaths>()),
      fileDialogs_(std::make_unique<Win32FileDialogs>()),
      starter_(std::make_unique<Win32ProgramStarter>()),
      userSettings_(std::make_unique<Win32UserSettings>()),
      shell_(std::make_unique<Win32Shell>()),
      recentFiles_(std::make_unique<Win32RecentFiles>()) {
  // The table borrows the services and the unique_ptr members keep them, so a setter can later
  // overwrite an entry without freeing anything.
  platform_.profile = store_.get();
  platform_.codePage = codePage_.get();
  platform_.shortPaths = shortPaths_.get();
  platform_.fileDialogs = fileDialogs_.get();
  platform_.starter = starter_.get();
  platform_.userSettings = userSettings_.get();
  platform_.shell = shell_.get();
  platform_.recentFiles = recentFiles_.get();
}

// Defined here, where Win32ProgramStarter and Win32Shell are complete: the header only declares
// them, and unique_ptr needs the full type to delete them.
Win32Platform::~Win32Platform() = default;

}  // namespace velmora::platform::win32
