// The private-profile (INI file) functions, shaped after their ANSI Win32 forms.
#pragma once

#include <string>

#include "platform/Types.h"

namespace velmora::platform {

// Why a call failed, as the Win32 GetLastError codes name it (the values are Windows' own).
inline constexpr DWORD kErrorSuccess = 0;
inline constexpr DWORD kErrorFileNotFound = 2;
inline constexpr DWORD kErrorPathNotFound = 3;       // the file's folder does not exist
inline constexpr DWORD kErrorAccessDenied = 5;       // no right to write the file or its folder
inline constexpr DWORD kErrorWriteProtect = 19;      // a read-only file system
inline constexpr DWORD kErrorWriteFault = 29;        // an input or output error
inline constexpr DWORD kErrorInvalidParameter = 87;  // a text that would change the file's shape
inline constexpr DWORD kErrorDiskFull = 112;         // no space left (or over quota)
inline constexpr DWORD kErrorSemTimeout = 121;       // the file system did not answer in time
inline constexpr DWORD kErrorTimeout = 1460;  // another process held the file's lock too long
inline constexpr DWORD kErrorCantAccessFile = 1920;  // not a regular file (a folder, fifo, device,
                                                     // symlink where none is allowed)

// All texts are bytes in the ANSI code page. Pointers marked "nullable" may be null with the
// meaning the Win32 function gives them; buffers are the caller's, with their size in bytes.
// The caller's section and key names lose the blanks around them (blanks only: a tab is part of
// the name); in the file, blanks, tabs and vertical tabs around names and values are trimmed.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // Copies the value of (section, key), or the default, into the buffer followed by a NUL and
  // returns the bytes copied, the NUL not counted. Never writes more than nSize bytes.
  // lpDefault is nullable (the empty text).
  virtual DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                         const char* lpDefault, char* lpReturnedString, DWORD nSize,
                                         const char* lpFileName) = 0;

  // The value of (section, key) read as an integer, or nDefault when the key has no value:
  // blanks, tabs and vertical tabs, a sign, 0x for hex, digits while they last, modulo 2^32;
  // any other character first (a form feed, a control character) reads as 0.
  virtual UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName, int32_t nDefault,
                                     const char* lpFileName) = 0;

  // Sets (section, key) = value. A null value removes the key, a null key the whole section;
  // either succeeds on a missing file (in an existing folder) and creates it, empty.
  virtual BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                          const char* lpString, const char* lpFileName) = 0;

  // The section's lines as a NUL-separated list ending in two NULs, within nSize bytes.
  virtual DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                          DWORD nSize, const char* lpFileName) = 0;

  // The names of all sections as a NUL-separated list ending in two NULs, within nSize bytes.
  // Names that fill the buffer exactly (each name and its NUL, and the final NUL) count as a
  // cut list: nSize - 2. With no file, one NUL at the start and the next byte as it was.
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

  // Read batches: between BeginReadBatch and EndReadBatch, reads of lpFileName may all be
  // answered from one view of the file, checked against the file once at each end instead of at
  // every read; no lock is taken. EndReadBatch gives 1 when the file was still the one viewed at
  // the end, 0 when it changed meanwhile (the answers may then be a version another process has
  // replaced since: read again for the current one). Inner read batches join the outer one.
  // Stores that check at every read (the Win32 pass-through) keep these no-ops.
  virtual void BeginReadBatch(const char* /*lpFileName*/) {}
  virtual BOOL EndReadBatch() { return 1; }

  // Whether the store gave up on lpFileName because its file system did not answer in time (a
  // network server that stopped answering). From then on its reads give what they give for a
  // missing file and its writes fail with kErrorSemTimeout: nothing is written over a file
  // that could not be read. Stores that wait as long as the system does (the Win32
  // pass-through) keep this 0.
  virtual BOOL FileTimedOut(const char* /*lpFileName*/) { return 0; }

  // A mark of lpFileName's version as it is now, for a caller that keeps what it read and asks
  // later whether the file changed meanwhile: two marks are equal only when no save came between
  // them. Empty when there is no regular file. 0 when it cannot be told (the file system did not
  // answer in time; stores that do not say, the Win32 pass-through).
  virtual BOOL GetFileVersion(const char* /*lpFileName*/, std::string& /*version*/) { return 0; }

  // The reason of the last call on this thread that failed (returned 0 from a write or from
  // EndBatch), one of the kError codes above or another Win32 code; kErrorSuccess after a
  // call that succeeded. Reads do not set it.
  virtual DWORD GetLastError() const { return kErrorSuccess; }
};

// Holds a batch on a store for the lifetime of the scope. End() ends it early and gives the
// result, which the destructor would throw away.
class ProfileBatch {
 public:
  ProfileBatch(ProfileStore& store, const char* lpFileName) : store_(store) {
    store_.BeginBatch(lpFileName);
  }
  ~ProfileBatch() {
    if (open_) store_.EndBatch();
  }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  BOOL End() {
    if (!open_) return 1;
    open_ = false;
    return store_.EndBatch();
  }

 private:
  ProfileStore& store_;
  bool open_ = true;
};

}  // namespace velmora::platform
