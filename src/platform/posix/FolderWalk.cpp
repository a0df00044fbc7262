// The folder walk: one openat(O_NOFOLLOW) per name, symlinks followed only where they are safe.
#include "platform/posix/FolderWalk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/common/Utf8.h"

namespace velmora::platform::posix {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one path

void SplitInto(const std::string& path, std::deque<std::string>& parts, bool front) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (front) {
    parts.insert(parts.begin(), names.begin(), names.end());
  } else {
    parts.insert(parts.end(), names.begin(), names.end());
  }
}

std::string Parent(const std::string& shown) {
  const size_t slash = shown.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : shown.substr(0, slash);
}

std::u16string Text(const std::string& path) {
  return text::FromUtf8(path);
}

bool OpenRoot(WalkedFolder& walked) {
  walked.fd = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return walked.fd && ::fstat(walked.fd.get(), &walked.st) == 0;
}

WalkedFolder Refused(WalkedFolder walked, std::u16string why) {
  walked.fd.Reset();
  walked.refusal = std::move(why);
  return walked;
}

}  // namespace

bool OthersCanWrite(const struct stat& st, uid_t user) {
  return (st.st_uid != user && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

WalkedFolder WalkToFolder(const std::string& path, uid_t user) {
  WalkedFolder walked;
  if (path.empty() || path[0] != '/') {
    return Refused(std::move(walked), u"「" + Text(path) + u"」は絶対パスではありません。");
  }
  if (!OpenRoot(walked)) return Refused(std::move(walked), u"「/」を開けません。");
  std::deque<std::string> parts;
  SplitInto(path, parts, false);
  std::string shown;  // the folder reached so far, symlinks resolved
  int links = 0;
  while (!parts.empty()) {
    const std::string name = std::move(parts.front());
    parts.pop_front();
    if (name == ".") continue;
    const std::string here = shown + "/" + name;
    // O_PATH: a folder that may only be searched (mode 0711) can be passed too, and a symlink
    // opens as itself, so what is looked at is what was opened.
    Fd next(::openat(walked.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next) {
      if (errno == ENOENT) {
        walked.missing.push_back(name);
        for (std::string& rest : parts) {
          if (rest == "..") {
            return Refused(std::move(walked),
                           u"「" + Text(path) + u"」の途中のフォルダーがありません。");
          }
          if (rest != ".") walked.missing.push_back(std::move(rest));
        }
        return walked;
      }
      return Refused(std::move(walked), u"「" + Text(here) + u"」を開けません。");
    }
    if (::fstat(next.get(), &st) != 0) {
      return Refused(std::move(walked), u"「" + Text(here) + u"」を調べられません。");
    }
    if (S_ISDIR(st.st_mode)) {
      walked.fd = std::move(next);
      walked.st = st;
      shown = name == ".." ? Parent(shown) : here;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      return Refused(std::move(walked), u"「" + Text(here) + u"」はフォルダーではありません。");
    }
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
      return Refused(std::move(walked),
                     u"シンボリック リンク「" + Text(here) + u"」を読めません。");
    }
    target.resize(static_cast<size_t>(n));
    // In a folder that someone else can write, the link may be theirs, or theirs to swap.
    if (OthersCanWrite(walked.st, user) || (st.st_uid != user && st.st_uid != 0)) {
      return Refused(std::move(walked), u"「" + Text(here) + u"」は「" + Text(target) +
                                            u"」を指すシンボリック リンクで、他のユーザーも"
                                            u"書き込めるフォルダーにあるので使いません。");
    }
    if (++links > kMaxLinks) {
      return Refused(std::move(walked),
                     u"「" + Text(path) + u"」はシンボリック リンクが多すぎてたどれません。");
    }
    walked.link = here;
    walked.target = target;
    walked.lastIsLink = walked.lastIsLink || parts.empty();
    SplitInto(target, parts, true);
    if (target[0] == '/') {
      if (!OpenRoot(walked)) return Refused(std::move(walked), u"「/」を開けません。");
      shown.clear();
    }
  }
  // The folder itself opened for reading too (listing, fchmod, fsync), where its mode lets this
  // user; "." of the descriptor is the same folder, whatever its path names now.
  if (walked.missing.empty()) {
    Fd full(::openat(walked.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (full) walked.fd = std::move(full);
  }
  return walked;
}

std::u16string FolderName(const std::string& path, const WalkedFolder& walked) {
  std::u16string name = u"「" + Text(path) + u"」";
  if (!walked.link.empty()) {
    name += u"（シンボリック リンク「" + Text(walked.link) + u"」の指す「" + Text(walked.target) +
            u"」）";
  }
  return name;
}

}  // namespace velmora::platform::posix
