// The private-profile functions of kernel32, handed through unchanged.
#pragma once

#include "platform/ProfileStore.h"

namespace velmora::platform::win32 {

// Windows writes every change through at once, so there is nothing to batch.
class Win32ProfileStore : public ProfileStore {
 public:
  DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                 const char* lpDefault, char* lpReturnedString, DWORD nSize,
                                 const char* lpFileName) override;
  UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName, int32_t nDefault,
                             const char* lpFileName) override;
  BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                  const char* lpString, const char* lpFileName) override;
  DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString, DWORD nSize,
                                  const char* lpFileName) override;
  DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                       const char* lpFileName) override;
  BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                   const char* lpFileName) override;
};

}  // namespace velmora::platform::win32
