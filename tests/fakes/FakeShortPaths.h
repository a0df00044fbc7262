// An in-memory table of short names.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ShortPaths.h"

namespace velmora::fakes {

// Looks a long path up by its exact bytes and follows the Win32 length protocol, recording path
// and buffer size before answering.
class FakeShortPaths : public platform::ShortPaths {
 public:
  std::map<std::string, std::string> table;  // long path -> short path, ANSI bytes
  std::vector<std::string> calls;            // the long paths asked for
  std::vector<platform::DWORD> bufferSizes;

  platform::DWORD GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath,
                                    platform::DWORD cchBuffer) override {
    calls.emplace_back(lpszLongPath ? lpszLongPath : "");
    bufferSizes.push_back(cchBuffer);
    auto it = table.find(calls.back());
    if (it == table.end()) return 0;
    const std::string& shortPath = it->second;
    // Too small a buffer is left untouched and the needed size, with the NUL, is returned: "C:\A"
    // needs 5, while a successful copy returns 4.
    if (shortPath.size() + 1 > cchBuffer) return static_cast<platform::DWORD>(shortPath.size() + 1);
    std::memcpy(lpszShortPath, shortPath.c_str(), shortPath.size() + 1);
    return static_cast<platform::DWORD>(shortPath.size());
  }
};

}  // namespace velmora::fakes
