// The dialog over a settings file whose server stops answering, through the deadline store as
// velmora has it: start-up past its deadline shows nothing of the file and says so, and OK starts
// the program, says that nothing was stored and never writes over the file. Deadlines are short,
// the margins generous: the checks are that nothing waited past its deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "launcher/LauncherFixture.h"
#include "launcher/Texts.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "posix/store/GatedStore.h"
#include "posix/store/StoreTestSupport.h"

namespace velmora::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kRead{300};
constexpr milliseconds kWrite{500};
constexpr auto kMargin = std::chrono::seconds(5);

const std::string kIni =
    "[ED]\r\nCommandLine=ED %1\r\nFileNames0=/docs/a.txt\r\nFileNames1=/docs/b.txt\r\n"
    "MaxRecentFiles=7\r\nUseCommand=1\r\n[VI]\r\nCommandLine=VI %1\r\nFileNames0=/docs/c.txt\r\n";

class HungStoreTest : public LauncherTest {
 protected:
  HungStoreTest() {
    WriteIni(kIni);
    deadlines_.SetDeadlines({kRead, kWrite});
    fake_.platform.profile = &deadlines_;
  }
  ~HungStoreTest() override {
    gated_.Open();
    EXPECT_TRUE(profile_->WaitForAbandonedCall(std::chrono::seconds(30)));
  }

  // OK with a typed file: the program must start, and the user hear that nothing was stored.
  void PressOkAndExpectNothingStored(frmMain& frm,
                                     platform::posix::DeadlineProfileStore& deadlines) {
    frm.cmbOpenFile.UserType(u"/docs/new.txt");
    fake_.shell.messageBoxes.clear();
    const auto pressed = Clock::now();
    frm.cmdOK.UserClick();
    EXPECT_LT(Clock::now() - pressed, kWrite + kMargin);
    ASSERT_EQ(Started().size(), 1u) << "the program starts all the same";
    EXPECT_EQ(Started()[0].request.fileText, u"/docs/new.txt");
    EXPECT_TRUE(frm.Ended());
    ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
    EXPECT_EQ(fake_.shell.messageBoxes[0].prompt,
              std::u16string(texts::kSaveFailed) + u"\n" +
                  u"設定ファイルのある場所（ネットワーク上のサーバーなど）が時間内に応答しません"
                  u"でした。プログラムは起動しています。\n" +
                  (dir_ / "VLM.INI").u16string());
    // Once the server answers again, the abandoned call ends and the file is as it was.
    gated_.Open();
    ASSERT_TRUE(deadlines.WaitForAbandonedCall(std::chrono::seconds(30)));
    EXPECT_EQ(ReadIni(), kIni);
    for (const std::string& name : platform::posix::test_support::Listing(dir_.path())) {
      EXPECT_TRUE(name == "VLM.INI" || name == "VLM.INI.lock") << "left behind: " << name;
    }
  }

  GatedStore gated_{*store_};
  platform::posix::DeadlineProfileStore deadlines_{gated_, *codePage_};
  platform::posix::DeadlineProfileStore* profile_ = &deadlines_;  // the one the dialog uses
};

TEST_F(HungStoreTest, StartUpPastItsDeadlineShowsNothingOfTheFileAndSaysSo) {
  // The server stops before the first read, and in the middle of the program list or of the
  // history: no part of a list is shown as the whole.
  for (int answered : {0, 1, 4, 9}) {
    SCOPED_TRACE("calls answered: " + std::to_string(answered));
    gated_.Open();
    gated_.CloseAfter(answered);
    platform::posix::DeadlineProfileStore deadlines(gated_, *codePage_);
    deadlines.SetDeadlines({kRead, kWrite});
    fake_.platform.profile = &deadlines;
    const auto start = Clock::now();
    frmMain& frm = Start(u"ED %1");
    EXPECT_LT(Clock::now() - start, kRead * 2 + kMargin);
    if (!deadlines.FileTimedOut(nullptr)) {
      ADD_FAILURE() << "the load ended before the server stopped";
      continue;
    }
    EXPECT_EQ(frm.StartupNotice(), texts::kSettingsNotRead);
    EXPECT_EQ(frm.cmbProgram.Text(), u"ED %1");
    EXPECT_EQ(frm.cmbProgram.ListCount(), 0);
    EXPECT_EQ(frm.cmbOpenFile.ListCount(), 0);
    EXPECT_EQ(frm.cmbOpenFile.Text(), u"");
    EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"0") << "the options as for a new program";
    EXPECT_EQ(frm.chkUseCommand.Value(), 0);
    fake_.starter.calls.clear();
    profile_ = &deadlines;
    PressOkAndExpectNothingStored(frm, deadlines);
    profile_ = &deadlines_;
    fake_.platform.profile = &deadlines_;
  }
}

TEST_F(HungStoreTest, AFileHandedOverStaysWhenStartUpGivesUp) {
  gated_.Close();
  StartupOptions options;
  options.open = true;
  options.openFile = u"/docs/handed.txt";
  frmMain& frm = StartWith(options);
  EXPECT_EQ(frm.StartupNotice(), texts::kSettingsNotRead);
  EXPECT_EQ(frm.cmbProgram.Text(), u"") << "no program used last is known";
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"/docs/handed.txt");
}

TEST_F(HungStoreTest, ServerStoppedAfterStartUpOkStartsAndSaysNothingWasStored) {
  frmMain& frm = Start(u"ED %1");
  EXPECT_EQ(frm.StartupNotice(), u"");
  EXPECT_EQ(frm.cmbOpenFile.ListCount(), 2);
  EXPECT_EQ(frm.cmbProgram.ListCount(), 2);
  gated_.Close();
  PressOkAndExpectNothingStored(frm, deadlines_);
}

TEST_F(HungStoreTest, AnAnsweringServerStoresAsBefore) {
  frmMain& frm = Start(u"ED %1");
  frm.cmbOpenFile.UserType(u"/docs/new.txt");
  frm.cmdOK.UserClick();
  EXPECT_EQ(fake_.shell.messageBoxes.size(), 0u);
  EXPECT_EQ(Stored("ED", "FileNames0"), "/docs/new.txt");
  EXPECT_EQ(Stored("ED", "FileNames2"), "/docs/b.txt");
  EXPECT_FALSE(deadlines_.FileTimedOut(nullptr));
}

}  // namespace
}  // namespace velmora::test
