// A cIni over a real profile store in a temporary folder, Shift-JIS as the ANSI code page; the
// store is the in-memory fake or the Linux store, so the same tables run over both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/IconvCodePage.h"
#include "settings/cIni.h"
#include "support/TempDir.h"

namespace velmora::test {

enum class StoreKind { kMemory, kPosix };
inline void PrintTo(StoreKind kind, std::ostream* os) {
  *os << (kind == StoreKind::kPosix ? "the Linux store" : "the in-memory store");
}

// The kinds that the tables run over.
std::vector<StoreKind> StoreKinds();
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

class IniOverStore : public ::testing::TestWithParam<StoreKind> {
 public:
  IniOverStore();
  ~IniOverStore() override;

  bool OnDisk() const { return GetParam() == StoreKind::kPosix; }
  // The fixture's file VLM.INI in the temporary folder, as cIni's FileName takes it.
  std::u16string IniPath() const { return PathText(IniFile()); }
  std::u16string PathText(const std::filesystem::path& file) const;
  std::filesystem::path IniFile() const { return dir_ / "VLM.INI"; }

  // Writes a section's lines (Shift-JIS bytes, one entry per line) through the store itself.
  void Seed(const std::string& section, const std::vector<std::string>& lines);
  void Seed(const std::filesystem::path& file, const std::string& section,
            const std::vector<std::string>& lines);
  // The section's lines as the store lists them, as bytes.
  std::vector<std::string> LinesOf(const std::string& section);
  // The file's section names as the store lists them, as bytes.
  std::vector<std::string> SectionNames();
  // Every section with its lines, for "nothing changed" checks; with the file's bytes on disk.
  std::string Snapshot();

  TempDir dir_;
  platform::posix::IconvCodePage codePage_{932};
  std::unique_ptr<platform::ProfileStore> store_;
  platform::Platform platform_;
  cIni ini_{platform_};
};

}  // namespace velmora::test
