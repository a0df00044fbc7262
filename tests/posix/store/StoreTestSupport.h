// Helpers of the posix store's tests: literal bytes with NULs, folder listings, reads as text,
// and everything a reader can see of a file as one text.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/ProfileStore.h"

namespace velmora::platform::posix::test_support {

// The bytes of a literal that holds NULs, its closing NUL left out.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

inline std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline std::string GetString(ProfileStore& store, const std::string& path, const char* section,
                             const char* key) {
  std::string buffer(32767, '\0');
  DWORD n =
      store.GetPrivateProfileStringA(section, key, "<none>", buffer.data(), 32767, path.c_str());
  return buffer.substr(0, n);
}

// Section names, each section's lines, keys, values and integers.
inline std::string Dump(ProfileStore& store, const std::string& path) {
  std::string buffer(32767, '\0');
  std::string out;
  DWORD n = store.GetPrivateProfileSectionNamesA(buffer.data(), 32767, path.c_str());
  std::string names = buffer.substr(0, n);
  out += names + "|";
  // A list cut to the buffer ends in an entry without its NUL here: it is left out.
  for (size_t begin = 0; begin < names.size();) {
    size_t end = names.find('\0', begin);
    if (end == std::string::npos) break;
    std::string section = names.substr(begin, end - begin);
    begin = end + 1;
    n = store.GetPrivateProfileSectionA(section.c_str(), buffer.data(), 32767, path.c_str());
    out += "[" + section + "]" + buffer.substr(0, n) + "|";
    n = store.GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), 32767,
                                       path.c_str());
    std::string keys = buffer.substr(0, n);
    for (size_t k = 0; k < keys.size();) {
      size_t e = keys.find('\0', k);
      if (e == std::string::npos) break;
      std::string key = keys.substr(k, e - k);
      k = e + 1;
      out += key + "->" + GetString(store, path, section.c_str(), key.c_str()) + ";";
      out += std::to_string(
                 store.GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, path.c_str())) +
             ";";
    }
  }
  return out;
}

// A file's identity and time, to tell that it was not touched.
struct Stamp {
  ino_t inode = 0;
  int64_t mtimeNs = 0;
  mode_t mode = 0;
  bool operator==(const Stamp&) const = default;
};
inline Stamp StampOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          st.st_mode};
}

}  // namespace velmora::platform::posix::test_support
