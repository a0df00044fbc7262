// The start-up's load while another launcher saves the settings file: the program list is one
// version of the file, every program once, and the current one where the store can tell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LauncherFixture.h"

namespace velmora::test {
namespace {

// Forwards every call to a store; the first value read makes another store (another launcher)
// save the file once, in the middle of the load.
class SavedDuringTheLoad : public platform::ProfileStore {
 public:
  SavedDuringTheLoad(platform::ProfileStore& store, std::function<void()> save)
      : store_(store), save_(std::move(save)) {}

  platform::DWORD GetPrivateProfileStringA(const char* app, const char* key, const char* dflt,
                                           char* buffer, platform::DWORD size,
                                           const char* file) override {
    if (save_) std::exchange(save_, nullptr)();
    return store_.GetPrivateProfileStringA(app, key, dflt, buffer, size, file);
  }
  platform::UINT GetPrivateProfileIntA(const char* app, const char* key, int32_t dflt,
                                       const char* file) override {
    return store_.GetPrivateProfileIntA(app, key, dflt, file);
  }
  platform::BOOL WritePrivateProfileStringA(const char* app, const char* key, const char* value,
                                            const char* file) override {
    return store_.WritePrivateProfileStringA(app, key, value, file);
  }
  platform::DWORD GetPrivateProfileSectionA(const char* app, char* buffer, platform::DWORD size,
                                            const char* file) override {
    return store_.GetPrivateProfileSectionA(app, buffer, size, file);
  }
  platform::DWORD GetPrivateProfileSectionNamesA(char* buffer, platform::DWORD size,
                                                 const char* file) override {
    return store_.GetPrivateProfileSectionNamesA(buffer, size, file);
  }
  platform::BOOL WritePrivateProfileSectionA(const char* app, const char* lines,
                                             const char* file) override {
    return store_.WritePrivateProfileSectionA(app, lines, file);
  }
  void BeginBatch(const char* file) override { store_.BeginBatch(file); }
  platform::BOOL EndBatch() override { return store_.EndBatch(); }
  void BeginReadBatch(const char* file) override {
    ++readBatches;
    store_.BeginReadBatch(file);
  }
  platform::BOOL EndReadBatch() override { return store_.EndReadBatch(); }
  platform::DWORD GetLastError() const override { return store_.GetLastError(); }

  int readBatches = 0;

 private:
  platform::ProfileStore& store_;
  std::function<void()> save_;
};

class LoadWhileSaved : public LauncherTest {
 protected:
  std::vector<std::u16string> ProgramList() const {
    std::vector<std::u16string> entries;
    for (int16_t i = 0; i < frm_->cmbProgram.ListCount(); ++i) {
      entries.push_back(frm_->cmbProgram.List(i));
    }
    return entries;
  }
};

TEST_F(LoadWhileSaved, TheProgramListIsOneVersionOfTheFileEachProgramOnce) {
  WriteIni("[A]\r\nx=1\r\n[B]\r\nx=2\r\n");
  const auto otherStore = MakeSystemStore(*codePage_);
  const std::string file = IniPath().string();
  SavedDuringTheLoad store(*store_, [&] {
    ASSERT_EQ(otherStore->WritePrivateProfileStringA("C", "x", "3", file.c_str()), 1);
  });
  fake_.platform.profile = &store;
  Start();
  EXPECT_GE(store.readBatches, 1);
  if (SystemStoreIsWine()) {
    // The Windows functions tell no change: the list stays the version the names came from.
    EXPECT_EQ(ProgramList(), (std::vector<std::u16string>{u"B", u"A"}));
  } else {
    // The change is told at the load's end, and the list read again from the file as saved.
    EXPECT_EQ(ProgramList(), (std::vector<std::u16string>{u"C", u"B", u"A"}));
    EXPECT_EQ(store.readBatches, 2);
  }
}

}  // namespace
}  // namespace velmora::test
