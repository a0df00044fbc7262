// Choosing the settings folder: portable copies, the XDG configuration folder, and what another
// user could write.
#include "platform/posix/SettingsFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/common/Names.h"
#include "platform/common/Utf8.h"

namespace velmora::platform::posix {

namespace {

// The settings file in a folder.
std::string SettingsFileIn(const std::string& folder) {
  return folder + "/" + text::ToUtf8(kSettingsFileName);
}
constexpr std::string_view kSystemPrefixes[] = {"/usr", "/opt", "/bin", "/sbin"};

// Whether a user other than the one given (and root) can write it: its owner, or the write
// permission of its group or of everybody.
bool OthersCanWrite(const struct stat& st, uid_t user) {
  return (st.st_uid != user && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool OwnedBy(const struct stat& st, uid_t user) {
  return st.st_uid == user;
}

std::u16string Text(const std::string& path) {
  return text::FromUtf8(path);
}

// Creates the folder and its missing parents, each private to the user.
bool MakePrivateFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that lasts for the session: $XDG_RUNTIME_DIR/velmora when that is the user's, else a
// new private folder under /tmp.
std::string SessionFolder(uid_t user) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      OwnedBy(st, user) && !OthersCanWrite(st, user)) {
    std::string folder = std::string(runtime) + "/velmora";
    if (MakePrivateFolders(folder) && ::stat(folder.c_str(), &st) == 0 && OwnedBy(st, user) &&
        !OthersCanWrite(st, user)) {
      return folder;
    }
  }
  char pattern[] = "/tmp/velmora-XXXXXX";
  return ::mkdtemp(pattern) != nullptr ? std::string(pattern) : std::string();
}

// The configuration folder made ready: created, or made private when it is the user's and others
// could write it. notice tells what was done or why it cannot be used.
bool PrepareConfigFolder(const std::string& folder, uid_t user, std::u16string& notice) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && !MakePrivateFolders(folder)) {
    notice = u"設定フォルダー「" + Text(folder) + u"」を作れませんでした。";
    return false;
  }
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    notice = u"設定フォルダー「" + Text(folder) + u"」がフォルダーではありません。";
    return false;
  }
  if (!OwnedBy(st, user) && st.st_uid != 0) {
    notice = u"設定フォルダー「" + Text(folder) + u"」は別のユーザーのものなので使いません。";
    return false;
  }
  if (OthersCanWrite(st, user)) {
    if (::chmod(folder.c_str(), 0700) != 0) {
      notice = u"設定フォルダー「" + Text(folder) + u"」は他のユーザーも書き込めるので使いません。";
      return false;
    }
    notice = u"設定フォルダー「" + Text(folder) +
             u"」は他のユーザーも書き込めるようになっていたので、本人だけが使えるようにしました。";
  }
  const std::string ini = SettingsFileIn(folder);
  if (::lstat(ini.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || (!OwnedBy(st, user) && st.st_uid != 0)) {
      notice = u"設定ファイル「" + Text(ini) +
               u"」は別のユーザーのものか普通のファイルではないので使いません。";
      return false;
    }
    if (OthersCanWrite(st, user)) {
      if (::chmod(ini.c_str(), st.st_mode & 0700) != 0) {
        notice = u"設定ファイル「" + Text(ini) + u"」は他のユーザーも書き込めるので使いません。";
        return false;
      }
      if (notice.empty()) {
        notice =
            u"設定ファイル「" + Text(ini) +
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
                                    const std::string& configFolder, uid_t user) {
  SettingsFolder chosen;
  std::u16string refused;  // why a VLM.INI beside the executable is not used
  struct stat folder {};
  if (!executableFolder.empty() && ::stat(executableFolder.c_str(), &folder) == 0 &&
      S_ISDIR(folder.st_mode)) {
    const std::string ini = SettingsFileIn(executableFolder);
    struct stat file {};
    const bool iniThere = ::lstat(ini.c_str(), &file) == 0;
    const bool folderSafe = !OthersCanWrite(folder, user);
    if (folderSafe && OwnedBy(folder, user) && !IsUnderSystemPrefix(executableFolder)) {
      if (!iniThere || (S_ISREG(file.st_mode) && !OthersCanWrite(file, user))) {
        chosen.folder = executableFolder;
        return chosen;
      }
    } else if (iniThere && folderSafe && S_ISREG(file.st_mode) && OwnedBy(file, user) &&
               !OthersCanWrite(file, user)) {
      chosen.folder = executableFolder;
      return chosen;
    }
    // Said until the configuration folder has settings of its own, so it is said once.
    struct stat own {};
    if (iniThere && ::stat(SettingsFileIn(configFolder).c_str(), &own) != 0) {
      if (OthersCanWrite(file, user) || !folderSafe) {
        refused = u"「" + Text(ini) + u"」は他のユーザーが書き込めるので使いません。";
      } else if (OwnedBy(file, user)) {
        refused = u"「" + Text(ini) + u"」はインストール先のフォルダーにあるので使いません。";
      }
    }
  }

  std::u16string notice;
  if (PrepareConfigFolder(configFolder, user, notice)) {
    chosen.folder = configFolder;
    if (!refused.empty()) {
      chosen.notice =
          refused + u"設定は「" + Text(SettingsFileIn(configFolder)) + u"」に保存します。";
      if (!notice.empty()) chosen.notice += u"\n" + notice;
    } else {
      chosen.notice = notice;
    }
    return chosen;
  }
  chosen.folder = SessionFolder(user);
  chosen.notice = (refused.empty() ? u"" : refused + u"\n") + notice + u"\n設定は今回だけ「" +
                  Text(chosen.folder) + u"」に置き、次の起動には残りません。";
  return chosen;
}

}  // namespace velmora::platform::posix
