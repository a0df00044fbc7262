// The private-profile functions of kernel32, handed through unchanged, the structure rules
// before the writes and the reason of every failed write.
#include "platform/win32/Win32ProfileStore.h"

#include "platform/ProfileStoreRules.h"

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>

namespace velmora::platform::win32 {
namespace {

// The reason of the last write on this thread, kept apart from Windows' own last error, which
// any later call may overwrite.
thread_local DWORD tLastError = kErrorSuccess;

BOOL Result(BOOL result) {
  if (result != 0) {
    tLastError = kErrorSuccess;
  } else {
    const DWORD error = ::GetLastError();
    tLastError = error != ERROR_SUCCESS ? error : kErrorWriteFault;
  }
  return result;
}

BOOL Refused() {
  tLastError = kErrorInvalidParameter;
  return 0;
}

}  // namespace

DWORD Win32ProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                  const char* lpDefault, char* lpReturnedString,
                                                  DWORD nSize, const char* lpFileName) {
  return ::GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                    lpFileName);
}

UINT Win32ProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                              int32_t nDefault, const char* lpFileName) {
  return ::GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, lpFileName);
}

BOOL Win32ProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                   const char* lpString, const char* lpFileName) {
  if (!KeepsStructure(lpAppName, lpKeyName, lpString)) return Refused();
  return Result(::WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName));
}

DWORD Win32ProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                   DWORD nSize, const char* lpFileName) {
  return ::GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, lpFileName);
}

DWORD Win32ProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                        const char* lpFileName) {
  return ::GetPrivateProfileSectionNamesA(lpszReturnBuffer, nSize, lpFileName);
}

BOOL Win32ProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                    const char* lpFileName) {
  if (!KeepsStructure(lpAppName, lpString)) return Refused();
  return Result(::WritePrivateProfileSectionA(lpAppName, lpString, lpFileName));
}

BOOL Win32ProfileStore::EndBatch() {
  tLastError = kErrorSuccess;
  return 1;
}

DWORD Win32ProfileStore::GetLastError() const {
  return tLastError;
}

}  // namespace velmora::platform::win32
