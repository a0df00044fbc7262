// Network file systems told apart by statfs's type and the mount's options, and the store's
// stricter reading on them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/common/Utf8.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/store/NetworkFiles.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

// Checks how a file system is judged from the number statfs gives and its line in the mount table,
// and what the store does with the verdict. The sample lines below feed ClassifyFileSystem, whose
// result goes on to the user's notice or, through SetFileSystem, into a store. That lets a local
// temporary folder stand in for a network mount, so no server is needed. The last test relies on a
// fixed order: read, change the file from outside, put its times back, then write.
constexpr const char* kExt4 = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw";
// The optional "shared:30" stands before the lone dash here and is absent from the other network
// lines, so the type has to be found from the dash and not by counting fields.
constexpr const char* kNfs =
    "40 22 0:53 / /home rw,relatime shared:30 - nfs4 srv:/home "
    "rw,vers=4.2,rsize=1048576,hard,proto=tcp,local_lock=none,addr=10.0.0.1";
constexpr const char* kNfsLocalFlock =
    "40 22 0:53 / /home rw,relatime - nfs4 srv:/home rw,vers=4.2,local_lock=flock,addr=10.0.0.1";
constexpr const char* kNfsLocalAll =
    "40 22 0:53 / /home rw,relatime - nfs srv:/home rw,vers=3,local_lock=all,addr=10.0.0.1";
constexpr const char* kNfsNolock =
    "40 22 0:53 / /home rw,relatime - nfs srv:/home rw,vers=3,nolock,addr=10.0.0.1";
constexpr const char* kCifs =
    "41 22 0:54 / /share rw,relatime - cifs //srv/share rw,vers=3.1.1,cache=strict,uid=1000";
constexpr const char* kCifsNobrl =
    "41 22 0:54 / /share rw,relatime - cifs //srv/share rw,vers=3.1.1,nobrl,uid=1000";
constexpr const char* kSshfs =
    "42 22 0:55 / /home/u rw,nosuid,nodev,relatime - fuse.sshfs u@srv:/home/u rw,user_id=1000";
constexpr const char* kGluster =
    "43 22 0:56 / /gv rw,relatime - fuse.glusterfs localhost:/gv0 rw,user_id=0,group_id=0";

TEST(NetworkFileSystems, KindAndWhetherLocksReachOthers) {
  struct Case {
    const char* name;
    long type;
    const char* line;
    FileSystemKind kind;
    bool locksReachOthers;
    const char* typeName;
  };
  // The kind has to come from the number, since rows with an empty line still expect one, while
  // the type's name comes from the line alone. With no line the defaults differ: NFS locks are
  // taken to reach others, FUSE locks are not. The cast row turns 0xFF534D42 into -11317950, which
  // must give the same kind as the positive value.
  const std::vector<Case> cases = {
      {"ext4", 0xEF53, kExt4, FileSystemKind::kLocal, true, "ext4"},
      {"NFS, local_lock=none", 0x6969, kNfs, FileSystemKind::kNfs, true, "nfs4"},
      {"NFS, local_lock=flock", 0x6969, kNfsLocalFlock, FileSystemKind::kNfs, false, "nfs4"},
      {"NFS, local_lock=all", 0x6969, kNfsLocalAll, FileSystemKind::kNfs, false, "nfs"},
      {"NFS, nolock", 0x6969, kNfsNolock, FileSystemKind::kNfs, false, "nfs"},
      {"NFS, mount unknown", 0x6969, "", FileSystemKind::kNfs, true, ""},
      {"cifs", 0xFF534D42, kCifs, FileSystemKind::kSmb, true, "cifs"},
      {"cifs, f_type as a negative long", static_cast<int>(0xFF534D42), kCifs, FileSystemKind::kSmb,
       true, "cifs"},
      {"SMB2", 0xFE534D42, kCifs, FileSystemKind::kSmb, true, "cifs"},
      {"cifs, nobrl", 0xFF534D42, kCifsNobrl, FileSystemKind::kSmb, false, "cifs"},
      {"sshfs", 0x65735546, kSshfs, FileSystemKind::kFuse, false, "fuse.sshfs"},
      {"GlusterFS", 0x65735546, kGluster, FileSystemKind::kFuse, true, "fuse.glusterfs"},
      {"FUSE, mount unknown", 0x65735546, "", FileSystemKind::kFuse, false, ""},
  };
  for (const Case& c : cases) {
    FileSystemInfo info = ClassifyFileSystem(c.type, c.line);
    EXPECT_EQ(info.kind, c.kind) << c.name;
    // Network() must hold for every kind except kLocal, even where locks do reach other machines.
    EXPECT_EQ(info.Network(), c.kind != FileSystemKind::kLocal) << c.name;
    EXPECT_EQ(info.locksReachOthers, c.locksReachOthers) << c.name;
    EXPECT_EQ(info.type, c.typeName) << c.name;
  }
}

// The user hears of it only where locks stay on this machine, with the file system named.
TEST(NetworkFileSystems, TheNoticeComesWhereLocksDoNotReachOthers) {
  struct Case {
    const char* name;
    FileSystemInfo info;
    const char* named;  // nullptr: no notice
  };
  // Being on a network is not enough for a notice: plain NFS, GlusterFS and cifs expect none. The
  // last row has no type to show in parentheses, so it looks for a piece of the sentence instead.
  const std::vector<Case> cases = {
      {"ext4", ClassifyFileSystem(0xEF53, kExt4), nullptr},
      {"NFS, local_lock=none", ClassifyFileSystem(0x6969, kNfs), nullptr},
      {"GlusterFS", ClassifyFileSystem(0x65735546, kGluster), nullptr},
      {"cifs", ClassifyFileSystem(0xFF534D42, kCifs), nullptr},
      {"sshfs", ClassifyFileSystem(0x65735546, kSshfs), " (fuse.sshfs)"},
      {"NFS, nolock", ClassifyFileSystem(0x6969, kNfsNolock), " (nfs)"},
      {"cifs, nobrl", ClassifyFileSystem(0xFF534D42, kCifsNobrl), " (cifs)"},
      {"FUSE, mount unknown", ClassifyFileSystem(0x65735546, ""), "ファイル システムにあり"},
  };
  for (const Case& c : cases) {
    const std::string notice = text::ToUtf8(NetworkNotice(c.info));
    if (c.named == nullptr) {
      EXPECT_EQ(notice, "") << c.name;
      // An empty notice has no text to search, so the checks below are left out.
      continue;
    }
    EXPECT_NE(notice.find(c.named), std::string::npos) << c.name << ": " << notice;
    EXPECT_NE(notice.find("同時に保存すると"), std::string::npos) << c.name;
    EXPECT_NE(notice.find("README の「Settings on a networked home」"), std::string::npos)
        << c.name;
  }
}

// The device is compared with the third field, major:minor, and the line comes back without its
// line break.
TEST(NetworkFileSystems, TheMountIsFoundByItsDevice) {
  const std::string mountinfo = std::string(kExt4) + "\n" + kNfs + "\n" + kSshfs + "\n";
  EXPECT_EQ(MountLineOf(mountinfo, makedev(0, 53)), kNfs);
  EXPECT_EQ(MountLineOf(mountinfo, makedev(0, 55)), kSshfs);
  EXPECT_EQ(MountLineOf(mountinfo, makedev(8, 1)), kExt4);
  EXPECT_EQ(MountLineOf(mountinfo, makedev(0, 5)), "");    // 0:5 is no prefix match of 0:53
  EXPECT_EQ(MountLineOf(kSshfs, makedev(0, 55)), kSshfs);  // the last line without a break
}

TEST(NetworkFileSystems, TheTestsFolderIsLocalAndAWriteSaysSo) {
  test::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const FileSystemInfo info = FileSystemOf(fd);
  ::close(fd);
  // The descriptor is closed before this, as the skip leaves the test at once. On a network folder
  // the first check after the write would not hold.
  if (info.Network()) GTEST_SKIP() << "the temporary folder is on " << info.type;
  fakes::FakeCodePage utf8;
  PosixProfileStore store(utf8);
  const std::string path = (dir / "t.ini").string();
  ASSERT_EQ(store.WritePrivateProfileStringA("S", "K", "1", path.c_str()), 1);
  EXPECT_FALSE(store.LastFileSystem().Network());
  // The file has not moved, so the FUSE verdict after the next write can only come from this
  // setting.
  store.SetFileSystem(ClassifyFileSystem(0x65735546, kSshfs));
  ASSERT_EQ(store.WritePrivateProfileStringA("S", "K", "2", path.c_str()), 1);
  EXPECT_EQ(store.LastFileSystem().kind, FileSystemKind::kFuse);
  EXPECT_FALSE(store.LastFileSystem().locksReachOthers);
}

// Another machine's client may rewrite the file in place, leaving its inode, size and time as
// they were: on a network file system a write reads the file again under the lock all the same.
// A last line without a break that stays so is the file's own and is kept.
TEST(NetworkFileSystems, AWriteThereReadsTheFileAgainUnderTheLock) {
  struct Case {
    const char* name;
    std::string theirs;  // what the other machine leaves, of the size of the original
    std::string expected;
  };
  const std::string original = "[S]\r\nK=1\r\nJ=xx\r\n";
  const std::vector<Case> cases = {
      {"changed in place", "[S]\r\nK=2\r\nJ=xx\r\n", "[S]\r\nK=2\r\nJ=xx\r\nL=3\r\n"},
      {"a last line without a break", "[S]\r\nK=2\r\nJ=xxxx", "[S]\r\nK=2\r\nJ=xxxx\r\nL=3\r\n"},
  };
  fakes::FakeCodePage utf8;
  for (const Case& c : cases) {
    // Both replacements are 16 bytes like the original, so the size cannot give the change away.
    ASSERT_EQ(c.theirs.size(), original.size()) << c.name;
    test::TempDir dir;
    const std::string path = (dir / "t.ini").string();
    test::WriteFileBytes(path, original);
    PosixProfileStore store(utf8);
    store.SetFileSystem(ClassifyFileSystem(0x6969, kNfs));
    std::string buffer(64, '\0');
    // This read lets the store see K=1 before the file changes behind it; without it the write
    // would have nothing outdated to fall back on.
    ASSERT_EQ(store.GetPrivateProfileStringA("S", "K", "", buffer.data(), 64, path.c_str()), 1u);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Writing over the bytes from offset 0, with no truncation or rename, keeps the inode and the
    // size.
    ASSERT_EQ(::pwrite(fd, c.theirs.data(), c.theirs.size(), 0),
              static_cast<ssize_t>(c.theirs.size()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // This has to follow the pwrite, which itself moves the modification time.
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    EXPECT_EQ(store.WritePrivateProfileStringA("S", "L", "3", path.c_str()), 1) << c.name;
    // K=2 shows that the write built on the other machine's bytes; an outdated copy would bring
    // K=1 back. In the second case J=xxxx stays whole and gets a break before L=3 is added.
    EXPECT_EQ(test::ReadFileBytes(path), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform::posix
