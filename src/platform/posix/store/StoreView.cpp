// A read view: the reads of one load answered from one image, the file checked at the view's
// start and end instead of at every read. No lock is taken: another process may commit
// meanwhile, which the end's check reports.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/ProfileStore.h"
#include "platform/posix/store/StoreFiles.h"

namespace velmora::platform::posix {

std::optional<FileId> StoreFiles::Identity(const std::string& path) {
  int dir = AT_FDCWD;
  std::string name;
  if (Locate(path, false, dir, name) != kErrorSuccess) return std::nullopt;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return IdOf(st);
}

bool StoreFiles::Version(const std::string& path, std::string& version) {
  version.clear();
  int dir = AT_FDCWD;
  std::string name;
  const DWORD located = Locate(path, false, dir, name);
  if (located == kErrorPathNotFound) return true;  // no folder, so no file
  if (located != kErrorSuccess) return false;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT || errno == ENOTDIR;
  }
  // A symlink, a folder or a device reads as no file, whatever it is (as ImageForRead reads it).
  if (!S_ISREG(st.st_mode)) return true;
  // The version of the file as an open finds it: a network client checks the file again when it
  // is opened, where a lookup of the name may still give what it cached of the file replaced.
  const Fd fd(
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return true;
  // The change time too: a write in place that keeps the size within one modification tick.
  version = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
            std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
            std::to_string(st.st_ctim.tv_nsec);
  return true;
}

IniImage* StoreFiles::Viewed(const std::string& path) {
  if (!view_ || view_->path != path) return nullptr;
  auto it = cache_.find(path);
  if (it != cache_.end() && view_->id && it->second.id == *view_->id) return &it->second.image;
  if (it == cache_.end() && view_->empty) return &empty_;
  // The viewed image was dropped (it could not be read) or replaced: the reads from here on
  // check the file, and their answers no longer come from one version.
  if (cacheEnabled_) view_->broken = true;
  return nullptr;
}

void StoreFiles::BeginView(const std::string& path) {
  view_.reset();
  // Taken before the read: a file that appears between the two shows as a change at the end.
  std::optional<FileId> before = Identity(path);
  IniImage& image = ImageForRead(path);
  View view{path, before, &image == &empty_};
  if (auto it = cache_.find(path); it != cache_.end() && &it->second.image == &image) {
    view.id = it->second.id;  // the identity of the bytes read
  }
  view_ = std::move(view);
}

bool StoreFiles::EndView() {
  if (!view_) return true;
  const View view = std::move(*view_);
  view_.reset();
  return !view.broken && Identity(view.path) == view.id;
}

void StoreFiles::ViewWritten(const std::string& path, const std::optional<FileId>& before,
                             const FileId& after) {
  if (!view_ || view_->path != path) return;
  // Another process's commit before ours: the reads before it were of an older version.
  if (before != view_->id) view_->broken = true;
  view_->id = after;
}

}  // namespace velmora::platform::posix
