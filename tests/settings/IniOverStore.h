// A cIni over a real profile store in a temporary folder, Shift-JIS as the ANSI code page; the
// store is the in-memory fake or the platform's store (Linux: our own, Windows: kernel32's), so
// the same tables run over each.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/cIni.h"
#include "support/SystemServices.h"
#include "support/TempDir.h"

namespace velmora::test {

// The in-memory store, or this system's store over files (Linux: our own, Windows: kernel32's).
enum class StoreKind { kMemory, kSystem };
void PrintTo(StoreKind kind, std::ostream* os);

// The kinds that the tables run over: the in-memory store and this platform's store.
std::vector<StoreKind> StoreKinds();
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

// A new store of the kind; the code page must outlive it.
std::unique_ptr<platform::ProfileStore> MakeStore(StoreKind kind,
                                                  const platform::CodePage& codePage);

// Whether this is the Windows store running on Wine's kernel32, which differs from Windows (and
// from our store) in places that the tables mark.
bool WineStore(StoreKind kind);

// What a table row expects of Wine's store where that differs from the others, with why.
template <typename T>
struct OnWine {
  T expected;
  const char* why;
};

// The difference that the tables meet on Wine.
inline constexpr const char* kWineDropsLinesWithoutEquals =
    "Wine's WritePrivateProfileSectionA drops entries without \"=\"; Windows and our store keep "
    "them";

// The row's expectation for the store in use: Wine's where the row has one, else the common one.
template <typename T>
T ExpectedOf(StoreKind kind, const T& common, const std::optional<OnWine<T>>& onWine) {
  return onWine && WineStore(kind) ? onWine->expected : common;
}
// For a failure message: why the store in use is expected to differ, if it is.
template <typename T>
std::string WhyOf(StoreKind kind, const std::optional<OnWine<T>>& onWine) {
  return onWine && WineStore(kind) ? std::string(" (on Wine: ") + onWine->why + ")" : "";
}

class IniOverStore : public ::testing::TestWithParam<StoreKind> {
 public:
  IniOverStore();
  ~IniOverStore() override;
  void SetUp() override;

  bool OnDisk() const { return GetParam() != StoreKind::kMemory; }
  // The fixture's file VLM.INI in the temporary folder, as cIni's FileName takes it.
  std::u16string IniPath() const { return PathText(IniFile()); }
  std::u16string PathText(const std::filesystem::path& file) const;
  std::filesystem::path IniFile() const { return dir_ / "VLM.INI"; }

  // Writes a section's lines (Shift-JIS bytes, one entry per line) through the store itself; on
  // Wine a section with a line without "=" goes into the file as bytes, as Wine's own write would
  // drop that line.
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
  // The tables' texts are Shift-JIS: the code page the system's store reads and writes files in
  // (on Windows the ANSI code page, which has to be 932: LC_ALL=ja_JP.UTF-8 under Wine).
  std::unique_ptr<platform::CodePage> codePage_ = MakeStoreCodePage();
  std::unique_ptr<platform::ProfileStore> store_;
  platform::Platform platform_;
  cIni ini_{platform_};
};

}  // namespace velmora::test
