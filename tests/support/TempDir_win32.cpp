// Scoped temporary folders and the helpers' folder for the tests, on Windows.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "support/TempDir.h"

namespace velmora::test {

namespace {

// Folder of the running test program: a null module handle asks for the executable itself. A
// failed query returns 0, which ends the loop too and yields an empty folder.
std::filesystem::path ModuleFolder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  // A result equal to the buffer size means the path was cut off, so the buffer doubles (260, 520,
  // ...) until the length stays below it.
  while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  return std::filesystem::path(path).parent_path();
}

}  // namespace

TempDir::TempDir() {
  // Shared by the whole process, so two folders made within one tick still get different names;
  // the process id keeps parallel test programs apart.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = L"velmora-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(counter++);
    const std::filesystem::path candidate = base / name;
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a taken name is worth another try, as the counter changes it; other errors would just
    // repeat.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overloads keep file system errors from throwing out of the destructor.
  std::error_code ec;
  // Read-only files cannot be removed on Windows: give the write right back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path HelperPath(const std::string& name) {
  std::filesystem::path path = ModuleFolder() / name;
  // "probe" becomes "probe.exe"; a name that brings its own extension stays as given.
  if (!path.has_extension()) path += ".exe";
  return path;
}

}  // namespace velmora::test
