// The store behind the tables, seeding and reading sections through the store's own calls.
#include "settings/IniOverStore.h"

#include <filesystem>

#include "fakes/FakeProfileStore.h"
#include "platform/posix/PosixProfileStore.h"

namespace velmora::test {
namespace {

constexpr platform::DWORD kListSize = 65536;

std::unique_ptr<platform::ProfileStore> MakeStore(StoreKind kind,
                                                  const platform::CodePage& codePage) {
  if (kind == StoreKind::kPosix) {
    return std::make_unique<platform::posix::PosixProfileStore>(codePage);
  }
  return std::make_unique<fakes::FakeProfileStore>();
}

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

std::vector<StoreKind> StoreKinds() {
  return {StoreKind::kMemory, StoreKind::kPosix};
}

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kPosix ? "PosixStore" : "MemoryStore";
}

IniOverStore::IniOverStore() : store_(MakeStore(GetParam(), codePage_)) {
  platform_.profile = store_.get();
  platform_.codePage = &codePage_;
  ini_.SetFileName(IniPath());
}

IniOverStore::~IniOverStore() = default;

std::u16string IniOverStore::PathText(const std::filesystem::path& file) const {
  return codePage_.MultiByteToWideChar(file.string());
}

void IniOverStore::Seed(const std::string& section, const std::vector<std::string>& lines) {
  Seed(IniFile(), section, lines);
}

void IniOverStore::Seed(const std::filesystem::path& file, const std::string& section,
                        const std::vector<std::string>& lines) {
  std::string list;
  for (const auto& line : lines) list += line + '\0';
  list += '\0';
  ASSERT_NE(store_->WritePrivateProfileSectionA(section.c_str(), list.c_str(), file.c_str()), 0)
      << "seeding [" << section << "] of " << file;
}

std::vector<std::string> IniOverStore::SectionNames() {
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
  if (OnDisk()) {
    std::error_code ec;
    out +=
        std::filesystem::exists(IniFile(), ec) ? "file:\n" + ReadFileBytes(IniFile()) : "no file\n";
  }
  return out;
}

}  // namespace velmora::test
