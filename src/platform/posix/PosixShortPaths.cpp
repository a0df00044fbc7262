// Short names on Linux: an existing path that needs no quoting stands for itself.
#include "platform/posix/PosixShortPaths.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

namespace velmora::platform::posix {

namespace {

// Characters that would make the bare path split, or be read as quoting, on a command line.
bool NeedsQuoting(std::string_view path) {
  return path.find_first_of(" \t\n\r,\"") != std::string_view::npos;
}

}  // namespace

DWORD PosixShortPaths::GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath,
                                         DWORD cchBuffer) {
  if (lpszLongPath == nullptr || *lpszLongPath == '\0') return 0;
  std::string_view path(lpszLongPath);
  struct stat info {};
  if (NeedsQuoting(path) || ::stat(lpszLongPath, &info) != 0) return 0;
  if (path.size() + 1 > cchBuffer || lpszShortPath == nullptr) {
    return static_cast<DWORD>(path.size() + 1);
  }
  std::memcpy(lpszShortPath, path.data(), path.size());
  lpszShortPath[path.size()] = '\0';
  return static_cast<DWORD>(path.size());
}

}  // namespace velmora::platform::posix
