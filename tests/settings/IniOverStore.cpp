// The store behind the tables, seeding and reading sections through the store's own calls.
#include "settings/IniOverStore.h"

#include <algorithm>
#include <filesystem>

#include "fakes/FakeProfileStore.h"

namespace velmora::test {
namespace {

// Gives each settings test a profile store of the kind its parameter names, and the means to fill
// and read the INI file under cIni. The constructor makes the store, enters it and the code page
// in platform_ and points ini_ at the fixture's file. Seed then writes sections, while
// SectionNames, LinesOf and Snapshot read them back through the same store. Lists pass through the
// store's calls as entries that each end in a NUL, with one more NUL closing the list.
constexpr platform::DWORD kListSize = 65536;

// Takes such a list apart up to its first empty entry: "a=1", NUL, "b=2", NUL, NUL gives a=1 and
// b=2. A buffer that begins with a NUL gives no entries.
std::vector<std::string> SplitList(const std::string& buffer) {
  std::vector<std::string> entries;
  for (size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
    size_t nul = buffer.find('\0', at);
    entries.push_back(buffer.substr(at, nul - at));
    at = nul + 1;
  }
  return entries;
}

}  // namespace

void PrintTo(StoreKind kind, std::ostream* os) {
  *os << (kind == StoreKind::kMemory ? "the in-memory store" : "this system's store");
}

std::vector<StoreKind> StoreKinds() {
  return {StoreKind::kMemory, StoreKind::kSystem};
}

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kMemory ? "MemoryStore" : "SystemStore";
}

// Only the system's store is given the code page; the in-memory one is built without it.
std::unique_ptr<platform::ProfileStore> MakeStore(StoreKind kind,
                                                  const platform::CodePage& codePage) {
  if (kind == StoreKind::kSystem) return MakeSystemStore(codePage);
  return std::make_unique<fakes::FakeProfileStore>();
}

bool WineStore(StoreKind kind) {
  return kind == StoreKind::kSystem && SystemStoreIsWine();
}

// codePage_ is declared ahead of store_, so it exists when MakeStore uses it and is destroyed
// after the store.
IniOverStore::IniOverStore() : store_(MakeStore(GetParam(), *codePage_)) {
  platform_.profile = store_.get();
  platform_.codePage = codePage_.get();
  ini_.SetFileName(IniPath());
}

IniOverStore::~IniOverStore() = default;

void IniOverStore::SetUp() {
  // Under another code page the texts would be converted differently, so the test stops here with
  // the reason instead of failing later on garbled text.
  ASSERT_EQ(codePage_->GetACP(), 932u) << "the tables' texts are Shift-JIS; on Windows run with "
                                          "the ANSI code page 932 (LC_ALL=ja_JP.UTF-8 under Wine)";
}

std::u16string IniOverStore::PathText(const std::filesystem::path& file) const {
  return codePage_->MultiByteToWideChar(file.string());
}

void IniOverStore::Seed(const std::string& section, const std::vector<std::string>& lines) {
  Seed(IniFile(), section, lines);
}

void IniOverStore::Seed(const std::filesystem::path& file, const std::string& section,
                        const std::vector<std::string>& lines) {
  // Wine's WritePrivateProfileSectionA drops entries without "=" (Windows keeps them), so a
  // section holding such lines is added to the file as bytes there, for the reads to see.
  const bool hasLineWithoutEquals =
      std::any_of(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find('=') == line.npos; });
  if (WineStore(GetParam()) && hasLineWithoutEquals) {
    std::error_code ec;
    // The whole file is read and written back with the section at its end, so sections seeded
    // earlier survive. A section of the same name is not replaced, unlike on the store's own path
    // below.
    std::string bytes = std::filesystem::exists(file, ec) ? ReadFileBytes(file) : std::string();
    bytes += "[" + section + "]\r\n";
    for (const auto& line : lines) bytes += line + "\r\n";
    WriteFileBytes(file, bytes);
    return;
  }
  std::string list;
  // The lines a=1 and b become "a=1", NUL, "b", NUL, and the NUL added after the loop closes the
  // list.
  for (const auto& line : lines) list += line + '\0';
  list += '\0';
  // A fatal assertion leaves only this function; the calling test runs on unless it checks for the
  // failure itself.
  ASSERT_NE(
      store_->WritePrivateProfileSectionA(section.c_str(), list.c_str(), file.string().c_str()), 0)
      << "seeding [" << section << "] of " << file;
}

std::vector<std::string> IniOverStore::SectionNames() {
  // Filled with NULs beforehand, so if the store writes nothing the result is an empty list. The
  // length the call returns is not needed.
  std::string buffer(kListSize, '\0');
  store_->GetPrivateProfileSectionNamesA(buffer.data(), kListSize, IniFile().string().c_str());
  return SplitList(buffer);
}

std::vector<std::string> IniOverStore::LinesOf(const std::string& section) {
  std::string buffer(kListSize, '\0');
  store_->GetPrivateProfileSectionA(section.c_str(), buffer.data(), kListSize,
                                    IniFile().string().c_str());
  return SplitList(buffer);
}

std::string IniOverStore::Snapshot() {
  std::string out;
  for (const auto& name : SectionNames()) {
    out += "[" + name + "]\n";
    for (const auto& line : LinesOf(name)) out += line + "\n";
  }
  // The bytes show changes that the store's listing may hide, such as different spacing. A missing
  // file and an empty one also give different texts, "no file" against "file:" with nothing after
  // it.
  if (OnDisk()) {
    std::error_code ec;
    out +=
        std::filesystem::exists(IniFile(), ec) ? "file:\n" + ReadFileBytes(IniFile()) : "no file\n";
  }
  return out;
}

}  // namespace velmora::test
