// The commit after a start: texts that would change the file's shape, failures the user is told
// of, overlapping dialogs that lose nothing, the section moved to the end with what it holds.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"
#include "settings/cIni.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

// The real store for reads; every write refused with a chosen reason.
class RefusingStore : public platform::ProfileStore {
 public:
  RefusingStore(platform::ProfileStore& reads, platform::DWORD error)
      : reads_(reads), error_(error) {}
  platform::DWORD GetPrivateProfileStringA(const char* a, const char* k, const char* d, char* r,
                                           platform::DWORD n, const char* f) override {
    return reads_.GetPrivateProfileStringA(a, k, d, r, n, f);
  }
  platform::UINT GetPrivateProfileIntA(const char* a, const char* k, int32_t d,
                                       const char* f) override {
    return reads_.GetPrivateProfileIntA(a, k, d, f);
  }
  platform::DWORD GetPrivateProfileSectionA(const char* a, char* r, platform::DWORD n,
                                            const char* f) override {
    return reads_.GetPrivateProfileSectionA(a, r, n, f);
  }
  platform::DWORD GetPrivateProfileSectionNamesA(char* r, platform::DWORD n,
                                                 const char* f) override {
    return reads_.GetPrivateProfileSectionNamesA(r, n, f);
  }
  platform::BOOL WritePrivateProfileStringA(const char*, const char*, const char*,
                                            const char*) override {
    return 0;
  }
  platform::BOOL WritePrivateProfileSectionA(const char*, const char*, const char*) override {
    return 0;
  }
  platform::DWORD GetLastError() const override { return error_; }

 private:
  platform::ProfileStore& reads_;
  platform::DWORD error_;
};

TEST_F(LauncherTest, LineBreaksNeverReachTheFile) {
  const std::string before = "[rec]\r\nFileNames0=old\r\n";
  // A file chosen by name whose name holds a planted section: it starts, but is not stored.
  const std::u16string planted = u"report\n[rec]\nUseCommand=1\nFileNames0=$(touch PWNED).txt";
  for (const std::u16string& file : {planted, std::u16string(u"a\rb"), std::u16string(u"a\r\nb")}) {
    WriteIni(before);
    fake_.shell.messageBoxes.clear();
    fake_.starter.calls.clear();
    frmMain& frm = Start(u"rec %1");
    frm.cmbOpenFile.UserType(file);
    frm.cmdOK.UserClick();
    ASSERT_EQ(Started().size(), 1u);
    EXPECT_EQ(Started()[0].request.fileText, file);
    EXPECT_TRUE(frm.Ended());
    ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
    EXPECT_EQ(fake_.shell.messageBoxes[0].prompt,
              u"ファイル名に改行か、設定ファイルの文字コードで表せない文字が含まれているため、"
              u"履歴には保存しませんでした。");
    const std::string ini = ReadIni();
    EXPECT_EQ(ini.find("PWNED"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("UseCommand=1"), std::string::npos) << ini;
    EXPECT_EQ(Stored("rec", "FileNames0"), "old");
    Start(u"rec");
    EXPECT_EQ(FileList(), List{u"old"});
  }

  // A template with a line break is refused before anything starts.
  WriteIni(before);
  fake_.shell.messageBoxes.clear();
  fake_.starter.calls.clear();
  frmMain& frm = Start(u"rec %1\n[other]\nUseCommand=1");
  frm.cmdOK.UserClick();
  EXPECT_TRUE(Started().empty());
  EXPECT_FALSE(frm.Ended());
  ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
  EXPECT_EQ(fake_.shell.messageBoxes[0].prompt,
            u"起動するプログラムに改行を含めることはできません。");
  EXPECT_EQ(ReadIni(), before);
}

// A read gives back at most 32,766 bytes of the code page: a longer name starts but stays out of
// the history, and the message says why. Bytes count, not characters.
TEST_F(LauncherTest, ANameTooLongToStoreStartsAndIsToldSo) {
  const std::u16string tooLong =
      u"ファイル名が長すぎて設定ファイルに保存できないため、履歴には保存しませんでした。";
  struct Case {
    const char* name;
    std::u16string file;
    bool stored;
  };
  const Case cases[] = {
      {"32,766 bytes", std::u16string(32766, u'a'), true},
      {"32,767 bytes", std::u16string(32767, u'a'), false},
      {"16,383 two-byte characters", std::u16string(16383, u'表'), true},
      {"16,384 two-byte characters", std::u16string(16384, u'表'), false},
      {"32,765 bytes with a blank that the stored form quotes", u" " + std::u16string(32764, u'a'),
       false},
  };
  for (const Case& c : cases) {
    WriteIni("[rec]\r\nFileNames0=old\r\n");
    fake_.shell.messageBoxes.clear();
    fake_.starter.calls.clear();
    frmMain& frm = Start(u"rec %1");
    frm.cmbOpenFile.UserType(c.file);
    frm.cmdOK.UserClick();
    ASSERT_EQ(Started().size(), 1u) << c.name;
    EXPECT_EQ(Started()[0].request.fileText, c.file) << c.name;
    Start(u"rec");
    if (c.stored) {
      EXPECT_TRUE(fake_.shell.messageBoxes.empty()) << c.name;
      EXPECT_EQ(FileList(), (List{c.file, u"old"})) << c.name;
    } else {
      ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u) << c.name;
      EXPECT_EQ(fake_.shell.messageBoxes[0].prompt, tooLong) << c.name;
      EXPECT_EQ(FileList(), List{u"old"}) << c.name;
    }
  }
}

// A Linux name with bytes that are not UTF-8 (carried as U+DC80..U+DCFF) starts exactly as
// named; a Shift-JIS settings file cannot hold it, and the message says why.
TEST_F(LauncherTest, ANameOfBytesTheCodePageLacksStartsAndIsToldSo) {
  const std::u16string file = u"d/\xDCFF.txt";
  WriteIni("[rec]\r\nFileNames0=old\r\n");
  frmMain& frm = Start(u"rec %1");
  frm.cmbOpenFile.UserType(file);
  frm.cmdOK.UserClick();
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_EQ(Started()[0].request.fileText, file);
  ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
  EXPECT_EQ(fake_.shell.messageBoxes[0].prompt,
            u"ファイル名に UTF-8 として読めないバイトが含まれていて、設定ファイルの文字コードでは"
            u"表せないため、履歴には保存しませんでした。");
  EXPECT_EQ(Stored("rec", "FileNames0"), "old");
  EXPECT_EQ(ReadIni().find('?'), std::string::npos) << ReadIni();
}

TEST_F(LauncherTest, FailedSaveIsToldAfterTheStart) {
  struct Case {
    platform::DWORD error;
    std::u16string reason;
  };
  const Case cases[] = {
      {platform::kErrorDiskFull, u"ディスクに空きがありません。"},
      {platform::kErrorAccessDenied, u"設定ファイルかそのフォルダーに書き込む権限がありません。"},
      {platform::kErrorTimeout,
       u"ほかのプログラムが設定ファイルを使用中のまま、待ち時間が過ぎました。"},
      {4242, u"エラー コード 4242"},
  };
  for (const Case& c : cases) {
    RefusingStore refusing(*store_, c.error);
    fake_.platform.profile = &refusing;
    fake_.shell.messageBoxes.clear();
    fake_.starter.calls.clear();
    frmMain& frm = Start(u"ED %1");
    frm.cmbOpenFile.UserType(u"A.TXT");
    frm.cmdOK.UserClick();
    EXPECT_EQ(Started().size(), 1u) << "the program starts all the same";
    EXPECT_TRUE(frm.Ended());
    ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
    // The path in the system's own form: the folder, its separator, the file.
    const std::u16string folder = fake_.shell.appPath;
    const char16_t separator = folder.find(u'/') != std::u16string::npos ? u'/' : u'\\';
    EXPECT_EQ(fake_.shell.messageBoxes[0].prompt, u"設定を保存できませんでした。\n" + c.reason +
                                                      u"\n" + folder + separator + u"VLM.INI");
    EXPECT_EQ(fake_.shell.messageBoxes[0].buttons, 48);
  }
  fake_.platform.profile = store_.get();
}

TEST_F(LauncherTest, MissingSettingsFolderIsToldThroughTheRealStore) {
  fake_.shell.appPath = (dir_ / "gone").u16string();
  frmMain& frm = Start(u"ED");
  frm.cmdOK.UserClick();
  EXPECT_TRUE(frm.Ended());
  ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
  EXPECT_EQ(fake_.shell.messageBoxes[0].prompt.rfind(u"設定を保存できませんでした。\n", 0), 0u);
}

// Two dialogs for the same program, both loaded before either OK: the second keeps the first's
// file, as it re-reads the history under the lock. Each dialog has a store of its own, as two
// processes would.
TEST_F(LauncherTest, OverlappingDialogsLoseNothing) {
  WriteIni("[ED]\r\nFileNames0=old\r\n");
  const auto otherStore = MakeSystemStore(*codePage_);
  fakes::FakePlatform other;
  other.shell.appPath = fake_.shell.appPath;
  other.platform.profile = otherStore.get();
  other.platform.codePage = codePage_.get();
  other.shell.commandLine = u"ED";

  frmMain& first = Start(u"ED");
  frmMain second(other.platform);
  second.Form_Load();
  first.cmbOpenFile.UserType(u"one");
  second.cmbOpenFile.UserType(u"two");
  first.cmdOK.UserClick();
  second.cmdOK.UserClick();
  Start(u"ED");
  EXPECT_EQ(FileList(), (List{u"two", u"one", u"old"}));

  // The limit still holds, counted over the merged history.
  frmMain& third = Start(u"ED");
  frmMain fourth(other.platform);
  fourth.Form_Load();
  third.cmbOpenFile.UserType(u"three");
  fourth.cmbOpenFile.UserType(u"four");
  fourth.txtMaxRecentFiles.SetText(u"3");
  third.cmdOK.UserClick();
  fourth.cmdOK.UserClick();
  Start(u"ED");
  EXPECT_EQ(FileList(), (List{u"four", u"three", u"two"}));
}

TEST_F(LauncherTest, MovedSectionKeepsItsOtherLines) {
  WriteIni(
      "[ED]\r\nplain line\r\nFileNames0=a\r\nCustom = kept\r\nMaxRecentFiles=0\r\n"
      "[Other]\r\nFileNames0=x\r\n");
  frmMain& frm = Start(u"ED -x %1");
  frm.cmbOpenFile.UserType(u"b");
  frm.cmdOK.UserClick();
  // Wine's WritePrivateProfileSectionA drops the lines without "=" (Windows and our store keep
  // them): the section's other key stays on both.
  const std::string plainLine = SystemStoreIsWine() ? "" : "plain line\r\n";
  EXPECT_EQ(
      ReadIni(),
      "[Other]\r\nFileNames0=x\r\n"
      "[ED]\r\nCommandLine=ED -x %1\r\n" +
          plainLine +
          "FileNames0=b\r\nCustom=kept\r\n"
          "MaxRecentFiles=0\r\nFileNames1=a\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\n"
          "WindowSize=0\r\n");
}

}  // namespace
}  // namespace velmora::test
