// The private-profile functions of kernel32, handed through unchanged.
#include "platform/win32/Win32ProfileStore.h"

#include <windows.h>

namespace velmora::platform::win32 {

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
  return ::WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName);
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
  return ::WritePrivateProfileSectionA(lpAppName, lpString, lpFileName);
}

}  // namespace velmora::platform::win32
