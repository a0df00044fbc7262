// Our own private-profile store: Windows-compatible INI reading and writing, durable atomic
// replacement, a lock between processes, and a cache checked against the file's identity.
//
// The store's room (platform/posix/store/): this class, the file's image and its parser
// (Ini*, NameIndex), the profile functions' buffers (ProfileBuffers), and the file handling
// (FileBytes, ProfileFiles, StoreFiles). It may include the interfaces (platform/*.h) and the
// shared helpers (platform/common/), never the code pages' or the starter's room nor the rest
// of platform/posix/: it converts through the CodePage interface it is given.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/CodePage.h"
#include "platform/ProfileStore.h"
#include "platform/posix/store/NetworkFiles.h"
#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

class PosixProfileStore : public ProfileStore {
 public:
  // The code page decodes files before they are parsed (a Shift-JIS trail byte can be '\\',
  // '[' or ']') and encodes what is written. It must outlive the store.
  explicit PosixProfileStore(const CodePage& codePage);
  ~PosixProfileStore() override;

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
  void BeginBatch(const char* lpFileName) override;
  BOOL EndBatch() override;
  // One view of the file for the batch's reads, checked at its start and at its end.
  void BeginReadBatch(const char* lpFileName) override;
  BOOL EndReadBatch() override;
  BOOL GetFileVersion(const char* lpFileName, std::string& version) override;
  DWORD GetLastError() const override;

  // Off: every call parses the file anew (for measurements).
  void SetCacheEnabled(bool enabled);
  // On: every section is parsed as soon as a file is read, as an eager reader would do (the
  // fuzzer checks that both give the same answers).
  void SetEagerParsing(bool eager);
  // How long a write or batch waits for another process's lock before it fails with
  // kErrorTimeout (5 s unless set; tests make it short).
  void SetLockTimeout(std::chrono::milliseconds timeout);
  // Files up to wholeFile bytes are read whole (4 MiB unless set); larger ones are scanned
  // through a buffer of scanBuffer bytes (1 MiB), by that many threads (0: four from 16 MiB,
  // else one), and their sections read when needed. Tests make them small, to take that road
  // with small files. Sections of lookupFrom bytes (8 MiB) and more are read through a key
  // index over their bytes until an edit parses them.
  void SetFileReading(size_t wholeFile, size_t scanBuffer, size_t workers = 0,
                      size_t lookupFrom = size_t{8} << 20);

  // From now on the file name windowsName (the UTF-16 text a caller converts to ANSI and passes
  // as lpFileName) means the file fileName in the folder of folder.folder, reached only through
  // that descriptor (its missing folders made on the first write): the name is neither converted
  // back nor looked up by its path, so what was checked is what is used, byte for byte.
  void AnchorFile(std::u16string windowsName, FolderAnchor folder, std::string fileName);

  // On a network file system (NFS, SMB, a FUSE client) a write always reads the file again
  // under the lock, reads it to its end and waits for a cut last line to settle. The file
  // system of the file the last write or batch locked: where its locks do not reach the other
  // machines, saving from two of them at once can lose entries, which the user is to be told.
  FileSystemInfo LastFileSystem() const;
  // Takes every file for one on that file system (tests); nullopt: each is found out.
  void SetFileSystem(std::optional<FileSystemInfo> info);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform::posix
