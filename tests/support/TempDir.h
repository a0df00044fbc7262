// A scoped temporary folder for tests that use real files, and the path of helper programs.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A helper program built beside the test programs (tests/helpers/NAME.cpp).
std::filesystem::path HelperPath(const std::string& name);

// Whole-file read and write, bytes unchanged.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace velmora::test
