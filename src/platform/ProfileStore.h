// The private-profile (INI file) functions, shaped after their ANSI Win32 forms.
#pragma once

#include "platform/Types.h"

namespace velmora::platform {

// All texts are bytes in the ANSI code page. Pointers marked "nullable" may be null with the
// meaning the Win32 function gives them; buffers are the caller's, with their size in bytes.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // Copies the value of (section, key), or the default, into the buffer followed by a NUL and
  // returns the bytes copied, the NUL not counted. Never writes more than nSize bytes.
  // lpDefault is nullable (the empty text).
  virtual DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                         const char* lpDefault, char* lpReturnedString,
                                         DWORD nSize, const char* lpFileName) = 0;

  // The value of (section, key) read as an integer, or nDefault when the key has no value.
  virtual UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName, int32_t nDefault,
                                     const char* lpFileName) = 0;

  // Sets (section, key) = value. A null value removes the key, a null key the whole section.
  virtual BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                          const char* lpString, const char* lpFileName) = 0;

  // The section's lines as a NUL-separated list ending in two NULs, within nSize bytes.
  virtual DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                          DWORD nSize, const char* lpFileName) = 0;

  // The names of all sections as a NUL-separated list ending in two NULs, within nSize bytes.
  virtual DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                               const char* lpFileName) = 0;

  // Replaces all lines of the section by the entries of a NUL-separated list, each unchanged.
  virtual BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                           const char* lpFileName) = 0;

  // Batches: between BeginBatch and EndBatch, writes to lpFileName may be held and reach the
  // disk together, as one replacement, at EndBatch. Reads inside the batch see the held writes.
  // Stores without batches (the Win32 pass-through) keep these no-ops.
  virtual void BeginBatch(const char* /*lpFileName*/) {}
  virtual BOOL EndBatch() { return 1; }
};

// Holds a batch on a store for the lifetime of the scope.
class ProfileBatch {
 public:
  ProfileBatch(ProfileStore& store, const char* lpFileName) : store_(store) {
    store_.BeginBatch(lpFileName);
  }
  ~ProfileBatch() { store_.EndBatch(); }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

 private:
  ProfileStore& store_;
};

}  // namespace velmora::platform
