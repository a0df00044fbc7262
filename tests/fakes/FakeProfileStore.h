// An in-memory private-profile store that records every call (arguments as bytes, buffer size,
// whether the buffer held only NULs), for tests of the exact calls a class makes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProfileStore.h"

namespace velmora::fakes {

struct ProfileCall {
  std::string function;  // "GetPrivateProfileStringA", ...
  // The text arguments in order, as bytes; nullopt for a null pointer. A NUL-separated list is
  // kept up to and including the NUL that ends it.
  std::vector<std::optional<std::string>> texts;
  platform::DWORD nSize = 0;  // the buffer calls' size
  bool bufferAllNul = false;  // their buffer held nSize NULs on entry
  int32_t nDefault = 0;       // GetPrivateProfileIntA's default
};

class FakeProfileStore : public platform::ProfileStore {
 public:
  platform::DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                           const char* lpDefault, char* lpReturnedString,
                                           platform::DWORD nSize, const char* lpFileName) override;
  platform::UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                       int32_t nDefault, const char* lpFileName) override;
  platform::BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                            const char* lpString, const char* lpFileName) override;
  platform::DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                            platform::DWORD nSize, const char* lpFileName) override;
  platform::DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, platform::DWORD nSize,
                                                 const char* lpFileName) override;
  platform::BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                             const char* lpFileName) override;

  platform::BOOL EndBatch() override;
  platform::DWORD GetLastError() const override { return lastError_; }

  const std::vector<ProfileCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // What a successful write returns (any nonzero value); 0 makes every write fail and change
  // nothing. Writes also fail when the file's folder does not exist on disk. Texts that would
  // change the file's structure are refused as the real stores refuse them.
  void SetWriteResult(platform::BOOL result) { writeResult_ = result; }
  // A reason (kErrorDiskFull, ...) makes every write and EndBatch fail with it and change
  // nothing; kErrorSuccess ends that. GetLastError tells the reason of the last failure.
  void SetFailure(platform::DWORD error) { failure_ = error; }

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;  // as stored, "=" and all
  };
  using File = std::vector<Section>;

  // Whether a write may go ahead; otherwise the reason is set.
  bool Writable(const char* lpFileName);
  platform::BOOL Succeeded();
  Section* FindSection(const char* lpFileName, const char* lpAppName);
  void Record(ProfileCall call) { calls_.push_back(std::move(call)); }

  std::map<std::string, File> files_;
  std::vector<ProfileCall> calls_;
  platform::BOOL writeResult_ = 1;
  platform::DWORD failure_ = platform::kErrorSuccess;
  platform::DWORD lastError_ = platform::kErrorSuccess;
};

}  // namespace velmora::fakes
