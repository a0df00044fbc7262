// Choosing the settings folder: portable copies, the XDG configuration folder, and what another
// user could write. Every check is made on the descriptor that the store then uses.
#include "platform/posix/SettingsFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/common/Names.h"
#include "platform/common/Utf8.h"
#include "platform/posix/FolderWalk.h"

namespace velmora::platform::posix {

namespace {

const std::string kIniName = text::ToUtf8(kSettingsFileName);

// The settings file in a folder.
std::string SettingsFileIn(const std::string& folder) {
  return folder + "/" + kIniName;
}
constexpr std::string_view kSystemPrefixes[] = {"/usr", "/opt", "/bin", "/sbin"};

bool OwnedBy(const struct stat& st, uid_t user) {
  return st.st_uid == user;
}

std::u16string Text(const std::string& path) {
  return text::FromUtf8(path);
}

// The settings file in an open folder, not followed if it is a symlink.
bool StatIni(int folder, struct stat& st) {
  return folder >= 0 && ::fstatat(folder, kIniName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The private folder named name in the open folder parent, made when missing.
Fd PrivateFolderIn(int parent, const char* name, uid_t user) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return Fd();
  Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!folder || ::fstat(folder.get(), &st) != 0 || !OwnedBy(st, user) || (st.st_mode & 077) != 0) {
    return Fd();
  }
  return folder;
}

constexpr std::string_view kSessionPrefix = "velmora-";  // /tmp/velmora-XXXXXX

// Session folders of this user that no running velmora holds (left by one killed before its end)
// are removed before a new one is made, so that none pile up. A live one holds a shared flock
// on its folder; one just made and not locked yet is recent, and left alone.
void RemoveStaleSessionFolders() {
  DIR* tmp = ::opendir("/tmp");
  if (tmp == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const struct dirent* entry = ::readdir(tmp)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kSessionPrefix) || name.size() != kSessionPrefix.size() + 6) continue;
    Fd folder(
        ::openat(::dirfd(tmp), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || now - st.st_mtime < 60 ||
        ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    RemoveSessionFolder("/tmp/" + std::string(name), folder.get());
  }
  ::closedir(tmp);
}

// A folder that lasts for the session: $XDG_RUNTIME_DIR/velmora when that is the user's (one per
// user, reused), else a new private folder under /tmp, to be removed at the end.
void UseSessionFolder(SettingsFolder& chosen, uid_t user) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    WalkedFolder walked = WalkToFolder(runtime, user);
    if (walked.fd && walked.missing.empty() && OwnedBy(walked.st, user) &&
        !OthersCanWrite(walked.st, user)) {
      Fd folder = PrivateFolderIn(walked.fd.get(), "velmora", user);
      if (folder) {
        chosen.folder = std::string(runtime) + "/velmora";
        chosen.anchor = FolderAnchor{std::move(folder), {}};
        return;
      }
    }
  }
  RemoveStaleSessionFolders();
  char pattern[] = "/tmp/velmora-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  Fd folder(::open(pattern, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // The shared lock tells others that it is in use; it lasts while the store holds the folder.
  if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0 || ::flock(folder.get(), LOCK_SH | LOCK_NB) != 0) {
    ::rmdir(pattern);
    return;
  }
  chosen.folder = pattern;
  chosen.anchor = FolderAnchor{std::move(folder), {}};
  chosen.temporary = true;
}

// The configuration folder made ready through its descriptor: made private when it is the
// user's and others could write it. notice tells what was done or why it cannot be used. A
// missing folder is made when something is stored, in a parent this user can write.
bool PrepareConfigFolder(const std::string& path, WalkedFolder& walked, uid_t user, bool changes,
                         std::u16string& notice) {
  // Asked without changes: a folder or file that would be made private is a change.
  constexpr char16_t kWouldChange[] = u"?";
  const std::u16string named = FolderName(path, walked);
  if (!walked.refusal.empty()) {
    notice = path.empty() ? walked.refusal
                          : u"設定フォルダー「" + Text(path) + u"」を使いません。" + walked.refusal;
    return false;
  }
  if (!walked.missing.empty()) {
    if (::faccessat(walked.fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      notice = u"設定フォルダー" + named + u"を作れません。";
      return false;
    }
    return true;
  }
  const struct stat& st = walked.st;
  if (!OwnedBy(st, user) && st.st_uid != 0) {
    notice = u"設定フォルダー" + named + u"は別のユーザーのものなので使いません。";
    return false;
  }
  if (OthersCanWrite(st, user)) {
    // A folder shared on purpose, or one that a symlink points to, may be others' too: it is
    // left as it is.
    const bool shared = (st.st_mode & (S_ISVTX | S_ISGID)) != 0;
    if (!changes) {
      notice = kWouldChange;
      return false;
    }
    if (!OwnedBy(st, user) || shared || walked.lastIsLink || ::fchmod(walked.fd.get(), 0700) != 0) {
      notice = u"設定フォルダー" + named + u"は他のユーザーも書き込めるので使いません。";
      return false;
    }
    notice = u"設定フォルダー" + named +
             u"は他のユーザーも書き込めるようになっていたので、本人だけが使えるようにしました。";
  }
  const std::u16string ini = Text(SettingsFileIn(path));
  struct stat file {};
  if (StatIni(walked.fd.get(), file)) {
    if (!S_ISREG(file.st_mode) || (!OwnedBy(file, user) && file.st_uid != 0)) {
      notice = u"設定ファイル「" + ini +
               u"」は別のユーザーのものか普通のファイルではないので使いません。";
      return false;
    }
    if (OthersCanWrite(file, user)) {
      if (!changes) {
        notice = kWouldChange;
        return false;
      }
      Fd fd(::openat(walked.fd.get(), kIniName.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      struct stat now {};
      if (!fd || ::fstat(fd.get(), &now) != 0 || now.st_ino != file.st_ino ||
          ::fchmod(fd.get(), file.st_mode & 0700) != 0) {
        notice = u"設定ファイル「" + ini + u"」は他のユーザーも書き込めるので使いません。";
        return false;
      }
      if (notice.empty()) {
        notice =
            u"設定ファイル「" + ini +
            u"」は他のユーザーも書き込めるようになっていたので、本人だけが使えるようにしました。";
      }
    }
  }
  return true;
}

}  // namespace

bool IsUnderSystemPrefix(std::string_view path) {
  for (std::string_view prefix : kSystemPrefixes) {
    if (path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/')) {
      return true;
    }
  }
  return false;
}

SettingsFolder ChooseSettingsFolder(const std::string& executableFolder,
                                    const std::string& configFolder, uid_t user, bool changes) {
  SettingsFolder chosen;
  WalkedFolder config;
  if (configFolder.empty()) {
    config.refusal =
        u"環境変数 HOME が設定されていないか絶対パスでないので、設定フォルダーが決まりません。";
  } else {
    config = WalkToFolder(configFolder, user);
  }
  struct stat own {};
  const bool configHasSettings = config.missing.empty() && StatIni(config.fd.get(), own);

  std::u16string refused;  // why a VLM.INI beside the executable is not used
  WalkedFolder exe;
  if (!executableFolder.empty()) exe = WalkToFolder(executableFolder, user);
  if (exe.fd && exe.missing.empty()) {
    const std::string ini = SettingsFileIn(executableFolder);
    struct stat file {};
    const bool iniThere = StatIni(exe.fd.get(), file);
    const bool folderSafe = !OthersCanWrite(exe.st, user);
    const bool installed = IsUnderSystemPrefix(executableFolder);
    const bool iniSafe = iniThere && S_ISREG(file.st_mode) && !OthersCanWrite(file, user);
    if (!installed && folderSafe &&
        (OwnedBy(exe.st, user) ? !iniThere || iniSafe : iniSafe && OwnedBy(file, user))) {
      chosen.folder = executableFolder;
      chosen.anchor = FolderAnchor{std::move(exe.fd), {}};
      return chosen;
    }
    // Said until the configuration folder has settings of its own, so it is said once.
    if (iniThere && !configHasSettings) {
      if (!S_ISREG(file.st_mode)) {
        refused = u"「" + Text(ini) + u"」は普通のファイルではないので使いません。";
      } else if (OthersCanWrite(file, user) || !folderSafe) {
        refused = u"「" + Text(ini) + u"」は他のユーザーが書き込めるので使いません。";
      } else if (OwnedBy(file, user)) {
        refused = u"「" + Text(ini) + u"」はインストール先のフォルダーにあるので使いません。";
      }
    }
  }

  std::u16string notice;
  if (PrepareConfigFolder(configFolder, config, user, changes, notice)) {
    chosen.folder = configFolder;
    chosen.anchor = FolderAnchor{std::move(config.fd), std::move(config.missing)};
    if (!refused.empty()) {
      chosen.notice =
          refused + u"設定は「" + Text(SettingsFileIn(configFolder)) + u"」に保存します。";
      if (!notice.empty()) chosen.notice += u"\n" + notice;
    } else {
      chosen.notice = notice;
    }
    return chosen;
  }
  if (!changes) {
    chosen.temporary = true;
    chosen.notice = notice.empty() ? u"?" : notice;
    return chosen;
  }
  UseSessionFolder(chosen, user);
  chosen.notice = (refused.empty() ? u"" : refused + u"\n") + notice;
  chosen.notice +=
      chosen.folder.empty()
          ? u"\n設定を置くフォルダーがないので、設定は保存されません。"
          : u"\n設定は今回だけ「" + Text(chosen.folder) + u"」に置き、次の起動には残りません。";
  return chosen;
}

void RemoveSessionFolder(const std::string& path, int folder) {
  Fd listing(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
  if (dir == nullptr) return;
  listing.Release();  // the stream owns it now
  ::rewinddir(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
  // Only the folder created: the path must still name it.
  struct stat held {
  }, named{};
  if (::fstat(folder, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    ::rmdir(path.c_str());
  }
}

}  // namespace velmora::platform::posix
