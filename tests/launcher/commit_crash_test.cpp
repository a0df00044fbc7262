// The commit killed at a random moment, on Linux where our store replaces the file: the file is
// always the old or the new version, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "launcher/LauncherFixture.h"

namespace velmora::test {
namespace {

TEST_F(LauncherTest, KilledCommitLeavesTheOldOrTheNewFile) {
  std::string ini = "[ED]\r\n";
  for (int i = 0; i < 3000; ++i) {
    ini += "FileNames" + std::to_string(i) + "=C:\\DOCS\\file" + std::to_string(i) + ".txt\r\n";
  }
  ini += "MaxRecentFiles=0\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n";
  const std::string before = ini;

  // The file the commit writes when it completes.
  WriteIni(before);
  Start(u"ED").cmbOpenFile.UserType(u"C:\\DOCS\\new.txt");
  frm_->cmdOK.UserClick();
  const std::string after = ReadIni();
  ASSERT_NE(after, before);

  std::mt19937 random(20261220);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 20; ++round) {
    WriteIni(before);
    frmMain& frm = Start(u"ED");
    frm.cmbOpenFile.UserType(u"C:\\DOCS\\new.txt");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      frm.cmdOK.UserClick();
      _exit(0);
    }
    usleep(std::uniform_int_distribution<int>(0, 30000)(random));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = ReadIni();
    ASSERT_TRUE(now == before || now == after) << "round " << round << ": a torn file";
    (now == before ? sawOld : sawNew)++;
  }
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
}

}  // namespace
}  // namespace velmora::test
