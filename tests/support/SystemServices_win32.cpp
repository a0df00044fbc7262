// This system's services for the tests, on Windows: kernel32's profile functions and the
// system's conversions.
#include <windows.h>

#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32ProfileStore.h"
#include "support/SystemServices.h"

namespace velmora::test {

std::unique_ptr<platform::CodePage> MakeCodePage(platform::UINT codePage) {
  return std::make_unique<platform::win32::Win32CodePage>(codePage);
}

std::unique_ptr<platform::CodePage> MakeStoreCodePage() {
  return MakeCodePage(CP_ACP);
}

std::unique_ptr<platform::ProfileStore> MakeSystemStore(const platform::CodePage&) {
  return std::make_unique<platform::win32::Win32ProfileStore>();
}

bool SystemStoreIsWine() {
  static const bool onWine = [] {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return onWine;
}

}  // namespace velmora::test
