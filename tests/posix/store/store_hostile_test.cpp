// The real store against hostile or unlucky file-system states: symlinks, fifos, folders and
// devices where the settings file or its lock belongs, foreign locks, planted names, read-only
// files and folders, a full disk, a read-only disk, another user's folder. Each state meets a
// write and a batch in a process of its own (with a deadline, so a hang fails the case, and as
// another user where the state needs one): the result and its reason, the file, and everything
// around it as expected. Rows that need root (mounts, other users) are skipped without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "platform/ProfileStore.h"
#include "posix/HostileFolder.h"
#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::Listing;
using test_support::ProgramRun;
using test_support::RunProgram;

constexpr uid_t kThirdUser = 65533;
const std::string kOld = "[S]\r\nK=old\r\n";

using test_support::IsRoot;
using test_support::kOtherUser;

// One case's folder, and the inode a case notes to see that the file stays the same.
struct Env : test_support::HostileFolder {
  ino_t inode = 0;
};

// Runs the probe as the case's user: "<result> <error>" of a write or batch, or a read's value.
ProgramRun Probe(const Env& env, const std::string& op, size_t bytes = 0) {
  std::vector<std::string> args = test_support::AsUser(env.user);
  args.push_back(test::HelperPath("store_probe").string());
  args.insert(args.end(), {env.file, op, "300", std::to_string(bytes)});
  return RunProgram(args, std::chrono::seconds(20));
}

struct HostileCase {
  const char* name;
  // Makes the state; returns why the case cannot run here, or "".
  std::function<std::string(Env&)> setup;
  BOOL result;  // of the write and of the batch's end
  DWORD error;
  bool written;       // the settings file then holds the new text
  const char* value;  // what a read gives afterwards (nullptr: not checked)
  std::function<void(Env&, const std::string&)> around;  // checks of everything else
  size_t bytes = 0;                                      // the value's size (0: "new")
};

std::string WriteOld(Env& e) {
  WriteFileBytes(e.file, kOld);
  return "";
}

const HostileCase kCases[] = {
    {"symlink at the file",
     [](Env& e) {
       WriteFileBytes(e.dir / "target.ini", kOld);
       fs::create_symlink(e.dir / "target.ini", e.file);
       return std::string();
     },
     0, kErrorCantAccessFile, false, "dflt",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(ReadFileBytes(e.dir / "target.ini"), kOld) << label;
       EXPECT_TRUE(fs::is_symlink(e.file)) << label;
     }},
    {"symlink at the lock",
     [](Env& e) {
       WriteOld(e);
       WriteFileBytes(e.dir / "victim", "x");
       fs::create_symlink(e.dir / "victim", e.lock);
       return std::string();
     },
     0, kErrorCantAccessFile, false, "old",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(ReadFileBytes(e.dir / "victim"), "x") << label;
     }},
    {"another user's dangling lock symlink in a shared folder",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to own the symlink by another user");
       WriteOld(e);
       ::chmod(e.folder.c_str(), 01777);
       fs::create_symlink(e.dir / "planted", e.lock);
       ::lchown(e.lock.c_str(), kOtherUser, kOtherUser);
       return std::string();
     },
     0, kErrorCantAccessFile, false, "old",
     [](Env& e, const std::string& label) {
       EXPECT_FALSE(fs::exists(fs::symlink_status(e.dir / "planted"))) << label;
     }},
    {"fifo at the file",
     [](Env& e) { return ::mkfifo(e.file.c_str(), 0644) == 0 ? "" : "mkfifo failed"; }, 0,
     kErrorCantAccessFile, false, "dflt",
     [](Env& e, const std::string& label) { EXPECT_TRUE(fs::is_fifo(e.file)) << label; }},
    {"fifo at the lock",
     [](Env& e) {
       WriteOld(e);
       return ::mkfifo(e.lock.c_str(), 0644) == 0 ? "" : "mkfifo failed";
     },
     0, kErrorCantAccessFile, false, "old", nullptr},
    {"directory at the file", [](Env& e) { return fs::create_directory(e.file) ? "" : "mkdir"; }, 0,
     kErrorCantAccessFile, false, "dflt", nullptr},
    {"directory at the lock",
     [](Env& e) {
       WriteOld(e);
       return fs::create_directory(e.lock) ? "" : "mkdir";
     },
     0, kErrorCantAccessFile, false, "old", nullptr},
    {"/dev/zero at the file",
     [](Env& e) {
       fs::create_symlink("/dev/zero", e.file);
       return std::string();
     },
     0, kErrorCantAccessFile, false, "dflt", nullptr},
    {"a device node at the file",
     [](Env& e) {
       return ::mknod(e.file.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 ? "" : "mknod failed";
     },
     0, kErrorCantAccessFile, false, "dflt", nullptr},
    {"/dev/zero at the lock",
     [](Env& e) {
       WriteOld(e);
       fs::create_symlink("/dev/zero", e.lock);
       return std::string();
     },
     0, kErrorCantAccessFile, false, "old", nullptr},
    {"a foreign process holds the lock file",
     [](Env& e) {
       WriteOld(e);
       return e.Hold(e.lock) ? "" : "the lock holder did not start";
     },
     0, kErrorTimeout, false, "old", nullptr},
    // Only the lock file serialises the store's writers: a lock on the file itself (which a
    // network file system could make mandatory, or refuse through a read-only descriptor) is
    // neither taken nor waited for.
    {"a foreign process holds the file's lock",
     [](Env& e) {
       WriteOld(e);
       return e.Hold(e.file) ? "" : "the lock holder did not start";
     },
     1, kErrorSuccess, true, "new", nullptr},
    {"another user's directories named like temporary files",
     [](Env& e) {
       WriteOld(e);
       for (const char* name : {"VLM.INI.tmp~", "VLM.INI.tmp~Ab12Cd"}) {
         fs::create_directory(e.folder / name);
         ::chown((e.folder / name).c_str(), kOtherUser, kOtherUser);
       }
       return std::string();
     },
     1, kErrorSuccess, true, "new",
     [](Env& e, const std::string& label) {
       EXPECT_TRUE(fs::is_directory(e.folder / "VLM.INI.tmp~")) << label;
       EXPECT_TRUE(fs::is_directory(e.folder / "VLM.INI.tmp~Ab12Cd")) << label;
     }},
    {"read-only file",
     [](Env& e) {
       WriteOld(e);
       ::chmod(e.file.c_str(), 0444);
       return std::string();
     },
     0, kErrorAccessDenied, false, "old",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(fs::status(e.file).permissions(), fs::perms(0444)) << label;
     }},
    {"read-only folder with a writable file: written in place",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to act as another user");
       WriteOld(e);
       ::chown(e.file.c_str(), kOtherUser, kOtherUser);
       ::chown(e.folder.c_str(), kOtherUser, kOtherUser);
       ::chmod(e.folder.c_str(), 0555);
       e.user = kOtherUser;
       e.inode = test_support::StampOf(e.file).inode;
       return std::string();
     },
     1, kErrorSuccess, true, "new",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(Listing(e.folder), (std::set<std::string>{"VLM.INI"})) << label;
       EXPECT_EQ(test_support::StampOf(e.file).inode, e.inode) << label;
     }},
    {"read-only folder without a file",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to act as another user");
       ::chown(e.folder.c_str(), kOtherUser, kOtherUser);
       ::chmod(e.folder.c_str(), 0555);
       e.user = kOtherUser;
       return std::string();
     },
     0, kErrorAccessDenied, false, "dflt",
     [](Env& e, const std::string& label) { EXPECT_TRUE(Listing(e.folder).empty()) << label; }},
    {"another user's folder and file",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to act as another user");
       WriteOld(e);
       ::chmod(e.file.c_str(), 0644);
       e.user = kOtherUser;
       return std::string();
     },
     0, kErrorAccessDenied, false, "old",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(Listing(e.folder), (std::set<std::string>{"VLM.INI"})) << label;
     }},
    {"another user's lock file in a shared folder: the file's own lock serves",
     [](Env& e) {
       if (!IsRoot()) return std::string("needs root to act as other users");
       ::chmod(e.folder.c_str(), 01777);
       WriteFileBytes(e.lock, "");
       ::chown(e.lock.c_str(), kOtherUser, kOtherUser);
       ::chmod(e.lock.c_str(), 0600);
       WriteOld(e);
       ::chown(e.file.c_str(), kThirdUser, kThirdUser);
       e.user = kThirdUser;
       return std::string();
     },
     1, kErrorSuccess, true, "new", nullptr},
    {"full disk", [](Env& e) { return e.FillUp(kOld); }, 0, kErrorDiskFull, false, "old",
     [](Env& e, const std::string& label) {
       EXPECT_EQ(Listing(e.folder), (std::set<std::string>{"VLM.INI", "VLM.INI.lock", "filler"}))
           << label << ": a temporary file stayed";
     },
     32 * 1024},
    {"read-only file system",
     [](Env& e) {
       WriteOld(e);
       return e.MakeReadOnly();
     },
     0, kErrorWriteProtect, false, "old", nullptr},
};

TEST(StoreHostile, EveryStateMeetsAWriteAndABatchAsExpected) {
  int ran = 0;
  for (const HostileCase& c : kCases) {
    for (const char* op : {"write", "batch"}) {
      const std::string label = std::string(c.name) + ", " + op;
      Env env;
      std::string skip = c.setup(env);
      if (!skip.empty()) {
        std::cout << "skipped: " << label << ": " << skip << "\n";
        continue;
      }
      ++ran;
      ProgramRun run = Probe(env, op, c.bytes);
      ASSERT_TRUE(run.finished) << label << ": no answer within the deadline";
      unsigned result = 9;
      unsigned error = 9;
      ASSERT_EQ(std::sscanf(run.output.c_str(), "%u %u", &result, &error), 2) << label;
      std::cout << label << ": " << result << ", error " << error << "\n";
      EXPECT_EQ(result, static_cast<unsigned>(c.result)) << label;
      EXPECT_EQ(error, c.error) << label;
      if (fs::is_regular_file(fs::symlink_status(env.file))) {
        std::string expected = kOld;
        if (c.written)
          expected = std::string(op) == "write" ? "[S]\r\nK=new\r\n" : "[S]\r\nK=new\r\nB=2\r\n";
        EXPECT_EQ(ReadFileBytes(env.file), expected) << label;
      }
      if (c.value != nullptr) {
        ProgramRun read = Probe(env, "read");
        ASSERT_TRUE(read.finished) << label << ": the read did not end";
        EXPECT_EQ(read.output, std::string(c.value) + "\n") << label;
      }
      if (c.around) c.around(env, label);
    }
  }
  EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace velmora::platform::posix
