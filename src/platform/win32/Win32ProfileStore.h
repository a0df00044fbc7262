// The private-profile functions of kernel32, handed through, after the texts that would change
// the file's structure are refused.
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
  // A section name, key or value holding a line break, or a key that would read back as a
  // section header, is refused (0, kErrorInvalidParameter) before kernel32 sees it.
  BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                  const char* lpString, const char* lpFileName) override;
  DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString, DWORD nSize,
                                  const char* lpFileName) override;
  DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                       const char* lpFileName) override;
  // The same for the section name and every line.
  BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                   const char* lpFileName) override;
  BOOL EndBatch() override;
  // ::GetLastError taken right after a failed write; kErrorInvalidParameter for a refused text.
  DWORD GetLastError() const override;
};

}  // namespace velmora::platform::win32
