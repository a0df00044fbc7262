// One OK of the launcher over the real store in hostile file-system states: the program starts
// all the same, the user is told when the settings could not be saved (and why), nothing hangs,
// and the file and everything around it are as they were (or hold the new history where the
// save could be made).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "posix/HostileFolder.h"
#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::RunProgram;

const std::string kOld = "[ED]\r\nFileNames0=old.txt\r\n";
// Ends in a backslash and the letter n, not a line break: the probe's output keeps a message of
// several lines on one line, and the reason follows directly after these two characters.
const std::string kSaveFailed = "message=設定を保存できませんでした。\\n";

using Env = test_support::HostileFolder;
using test_support::IsRoot;
using test_support::kOtherUser;

// One row of the table. In each row reason is nullptr exactly where saved is true: a save either
// works silently or fails with its cause told.
struct Case {
  const char* name;
  std::function<std::string(Env&)> setup;  // why the case cannot run here, or ""
  const char* reason;                      // the second line of the message; nullptr: none
  bool saved;                              // the file then holds the new file at its top
};

// Has the signature of a setup, so it serves as one by itself; other rows call it first and ignore
// the result.
std::string WriteOld(Env& e) {
  WriteFileBytes(e.file, kOld);
  return "";
}

const Case kCases[] = {
    {"a plain folder", WriteOld, nullptr, true},
    {"a symlink at the file",
     [](Env& e) {
       // The old settings lie in the target, and reading env.file follows the link, so the later
       // comparison shows whether the target was written through it.
       WriteFileBytes(e.dir / "target.ini", kOld);
       fs::create_symlink(e.dir / "target.ini", e.file);
       return std::string();
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"a fifo at the file",
     [](Env& e) { return ::mkfifo(e.file.c_str(), 0644) == 0 ? "" : "mkfifo failed"; },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"a directory at the lock",
     [](Env& e) {
       WriteOld(e);
       return fs::create_directory(e.lock) ? "" : "mkdir failed";
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"/dev/zero at the lock",
     [](Env& e) {
       // A read of /dev/zero never reaches an end, so a launcher that read the lock's content to
       // its end would hang.
       WriteOld(e);
       fs::create_symlink("/dev/zero", e.lock);
       return std::string();
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"another process holds the lock",
     [](Env& e) {
       WriteOld(e);
       return e.Hold(e.lock) ? "" : "the lock holder did not start";
     },
     "ほかのプログラムが設定ファイルを使用中のまま、待ち時間が過ぎました。", false},
    {"another user's directory named like a temporary file",
     [](Env& e) {
       WriteOld(e);
       // A directory cannot be opened for writing or replaced like a file left over, so the save
       // has to get by with this name taken.
       fs::create_directory(e.folder / "VLM.INI.tmp~");
       ::chown((e.folder / "VLM.INI.tmp~").c_str(), kOtherUser, kOtherUser);
       return std::string();
     },
     nullptr, true},
    {"a read-only file",
     [](Env& e) {
       // Only the file is made read-only, not its folder. Replacing the file by a rename would
       // need no write access to it, so the expected refusal shows that the file's own mode is
       // respected.
       WriteOld(e);
       ::chmod(e.file.c_str(), 0444);
       return std::string();
     },
     "設定ファイルかそのフォルダーに書き込む権限がありません。", false},
    {"another user's folder and file",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to act as another user");
       WriteOld(e);
       // The files are made by the test's own user; only the launcher then runs as the other one.
       e.user = kOtherUser;
       return std::string();
     },
     "設定ファイルかそのフォルダーに書き込む権限がありません。", false},
    {"a full disk", [](Env& e) { return e.FillUp(kOld); }, "ディスクに空きがありません。", false},
    {"a read-only file system",
     [](Env& e) {
       // The old file must be there before the file system turns read-only.
       WriteOld(e);
       return e.MakeReadOnly();
     },
     "設定ファイルのある場所は読み取り専用です。", false},
};

TEST(LauncherHostile, OKStartsTellsWhatWasNotSavedAndNeverHangs) {
  int ran = 0;
  for (const Case& c : kCases) {
    Env env;
    const std::string skip = c.setup(env);
    if (!skip.empty()) {
      std::cout << "skipped: " << c.name << ": " << skip << "\n";
      continue;
    }
    ++ran;
    // symlink_status looks at the entry itself. Reading a fifo here would block the test, so
    // anything but a regular file or a link gives an empty string, and the comparison at the end
    // is left out.
    const std::string before = fs::is_regular_file(fs::symlink_status(env.file)) ||
                                       fs::is_symlink(fs::symlink_status(env.file))
                                   ? ReadFileBytes(env.file)
                                   : std::string();
    const std::string newFile = "/home/u/new report.txt";
    std::vector<std::string> args = test_support::AsUser(env.user);
    args.insert(args.end(), {test::HelperPath("launcher_probe").string(), env.folder.string(),
                             "ED %1", newFile});
    // A launcher stuck on a fifo, a device or a lock shows up as an unfinished run instead of
    // blocking the test.
    const auto run = RunProgram(args, std::chrono::seconds(20));
    ASSERT_TRUE(run.finished) << c.name << ": OK hung";
    // Required in every row: a failed save must not keep the program from starting or the dialog
    // from ending.
    EXPECT_NE(run.output.find("started=1\n"), std::string::npos) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find("ended=1\n"), std::string::npos) << c.name << ": " << run.output;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.output.find("message="), std::string::npos) << c.name << ": " << run.output;
    } else {
      EXPECT_NE(run.output.find(kSaveFailed + c.reason + "\\n"), std::string::npos)
          << c.name << ": " << run.output;
    }
    if (c.saved) {
      // The new file must be entry 0, the top of the history, with nothing else on its line.
      EXPECT_NE(ReadFileBytes(env.file).find("FileNames0=" + newFile + "\r\n"), std::string::npos)
          << c.name;
    } else if (!before.empty()) {
      EXPECT_EQ(ReadFileBytes(env.file), before) << c.name << ": the file changed";
    }
  }
  // Of the eleven rows at most three may be skipped, so a machine where most setups fail cannot
  // pass by running next to nothing.
  EXPECT_GE(ran, 8);
}

}  // namespace
}  // namespace velmora::platform::posix
