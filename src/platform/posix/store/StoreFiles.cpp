// The cache of parsed files, and one read-modify-write under the locks.
#include "platform/posix/store/StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ProfileStore.h"
#include "platform/common/Utf8.h"

namespace velmora::platform::posix {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
// The key of the anchored file: no path begins with a NUL.
const std::string kAnchoredKey("\0anchored", 9);

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void StoreFiles::SetCacheEnabled(bool enabled) {
  cacheEnabled_ = enabled;
  if (!enabled) cache_.clear();
}

// File names arrive in the ANSI code page with Windows' separators: a backslash is a folder
// separator, as it is where the settings file names come from (the application folder followed
// by a backslash and VLM.INI). The file system takes UTF-8. The separators are found after
// decoding, since a Shift-JIS trail byte can be 0x5C. The last name is kept: callers pass the
// same one again and again.
const std::string& StoreFiles::NativePath(const char* ansiPath) {
  if (anchored_) {
    // Compared in the code page in force now, as the caller converted it.
    if (anchored_->ansiCodePage != codePage_.GetACP() || anchored_->ansiName.empty()) {
      anchored_->ansiCodePage = codePage_.GetACP();
      anchored_->ansiName = codePage_.WideCharToMultiByte(anchored_->windowsName);
    }
    if (anchored_->ansiName == ansiPath) return kAnchoredKey;
  }
  if (lastAnsiPath_ == ansiPath) return lastNativePath_;
  lastAnsiPath_ = ansiPath;
  const char* p = ansiPath;
  while (*p != '\0' && *p != '\\' && (*p & 0x80) == 0) ++p;
  if (*p == '\0') {
    lastNativePath_ = ansiPath;  // plain ASCII without a backslash: the name as it is
  } else {
    std::u16string text = codePage_.MultiByteToWideChar(ansiPath);
    std::replace(text.begin(), text.end(), u'\\', u'/');
    lastNativePath_ = text::ToUtf8(text);
  }
  return lastNativePath_;
}

void StoreFiles::Anchor(std::u16string windowsName, FolderAnchor anchor, std::string fileName) {
  cache_.erase(kAnchoredKey);
  anchored_.emplace(
      AnchoredFile{std::move(windowsName), std::move(anchor), std::move(fileName), 0, {}});
}

DWORD StoreFiles::Locate(const std::string& key, bool create, int& dir, std::string& name) {
  if (key != kAnchoredKey || !anchored_) {
    dir = AT_FDCWD;
    name = key;
    return kErrorSuccess;
  }
  FolderAnchor& anchor = anchored_->anchor;
  if (!anchor.folder) return kErrorPathNotFound;
  if (!anchor.missing.empty()) {
    if (!create) return kErrorPathNotFound;  // nothing stored yet: nothing to read
    if (DWORD error = CompleteAnchor(anchor)) return error;
  }
  dir = anchor.folder.get();
  name = anchored_->fileName;
  return kErrorSuccess;
}

IniImage StoreFiles::Fresh(Fd fd, size_t size, DWORD& error) {
  int readError = 0;
  IniImage image = IniImage::FromFile(fd.Release(), size, codePage_, readError, reading_);
  error = readError == 0 ? kErrorSuccess : ErrorOf(readError);
  if (eager_) image.ParseAll();
  return image;
}

IniImage& StoreFiles::ImageForRead(const std::string& path) {
  int dir = AT_FDCWD;
  std::string name;
  // A symlink, a folder, a fifo or a device is no settings file: reads give defaults, and
  // nothing is opened that could block.
  struct stat st;
  if (Locate(path, false, dir, name) != kErrorSuccess ||
      ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    if (cacheEnabled_) cache_.erase(path);
    return empty_;
  }
  if (cacheEnabled_) {
    auto it = cache_.find(path);
    if (it != cache_.end() && it->second.id == IdOf(st)) return it->second.image;
  }
  // Read through one descriptor, so that the identity kept is the one of the bytes read.
  OpenFile file = OpenRegular(dir, name, O_RDONLY);
  if (file.error != 0) return empty_;
  const FileId id = IdOf(file.st);
  DWORD error = kErrorSuccess;
  IniImage image = Fresh(std::move(file.fd), static_cast<size_t>(file.st.st_size), error);
  if (error != kErrorSuccess) return empty_;
  if (!cacheEnabled_) return uncached_.emplace(std::move(image));
  auto [it, added] = cache_.insert_or_assign(path, CacheEntry{id, std::move(image)});
  return it->second.image;
}

DWORD StoreFiles::Acquire(StoreSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + lockTimeout_;
  if (DWORD error = Locate(session.path, true, session.dir, session.name)) return error;
  const int dir = session.dir;
  const std::string& name = session.name;
  OpenFile lock = OpenLockFile(dir, name + std::string(kLockSuffix));
  if (lock.error == kErrorSuccess) {
    if (DWORD error = LockUntil(lock.fd.get(), deadline)) return error;
    session.lock = std::move(lock.fd);
  } else if (lock.error != kErrorAccessDenied) {
    // A symlink or anything else at the lock's name, a missing folder, a read-only disk.
    return lock.error;
  }
  // Without a lock file (the folder takes none) the lock on the file itself serialises the
  // writers: every writer takes it.
  for (;;) {
    OpenFile file = OpenRegular(dir, name, O_RDONLY);
    if (file.error == kErrorFileNotFound) {
      if (!session.lock) return kErrorAccessDenied;  // nothing may be created here
      session.old = OldFile{};
      break;
    }
    if (file.error != kErrorSuccess) return file.error;
    if (DWORD error = LockUntil(file.fd.get(), deadline)) return error;
    // Another writer may have replaced the file while this one waited: then lock the new one.
    struct stat now;
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, file.st)) {
      if (::fstat(file.fd.get(), &file.st) != 0) return ErrorOf(errno);
      session.old = OldFileOf(file.st);
      session.file = std::move(file.fd);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return kErrorTimeout;
  }
  if (!Writable(dir, name, session.old)) return kErrorAccessDenied;
  if (!session.old.exists) {
    session.image.emplace(codePage_);
    return kErrorSuccess;
  }
  if (cacheEnabled_) {
    auto it = cache_.find(session.path);
    if (it != cache_.end() && it->second.id == session.old.id) {
      session.image.emplace(std::move(it->second.image));
      cache_.erase(it);
      return kErrorSuccess;
    }
  }
  // The image reads through a descriptor of its own: a duplicate of the locked one would share
  // its lock and keep the file locked for as long as the image is cached.
  OpenFile own = OpenRegular(dir, name, O_RDONLY);
  if (own.error != kErrorSuccess) return own.error;
  if (IdOf(own.st) != session.old.id) return kErrorWriteFault;  // replaced under the lock
  DWORD error = kErrorSuccess;
  session.image.emplace(Fresh(std::move(own.fd), static_cast<size_t>(session.old.id.size), error));
  return error;
}

DWORD StoreFiles::Commit(StoreSession& session) {
  IniImage& image = *session.image;
  const std::vector<IniPiece>& pieces = image.Layout();
  FileId written;
  Fd kept;
  bool folderRefused = false;
  DWORD error = ReplaceFile(session.dir, session.name, pieces, image.Source(), session.old, written,
                            kept, folderRefused);
  if (error == kErrorSuccess) {
    RemoveLeftovers(session.dir, session.name);
  } else if (folderRefused && session.old.exists) {
    // The folder takes no new file, but the file itself may be written: in place, under the
    // lock on the file. Such a folder has no crash safety.
    OpenFile file = OpenRegular(session.dir, session.name, O_RDWR);
    error = file.error;
    if (error == kErrorSuccess &&
        (file.st.st_dev != session.old.id.device || file.st.st_ino != session.old.id.inode)) {
      error = kErrorAccessDenied;
    }
    // What is copied from the file must be read before the file is overwritten.
    if (error == kErrorSuccess && !image.HoldPiecesInMemory()) error = kErrorWriteFault;
    if (error == kErrorSuccess) error = WriteInPlace(file.fd.get(), pieces, session.old, written);
    if (error == kErrorSuccess) kept = Fd(::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0));
  }
  if (error != kErrorSuccess) {
    cache_.erase(session.path);
    return error;
  }
  // The image now stands on the file written: the file's new version.
  image.Settle(kept.Release());
  if (cacheEnabled_) {
    cache_.insert_or_assign(session.path, CacheEntry{written, std::move(image)});
  }
  return kErrorSuccess;
}

void StoreFiles::Keep(StoreSession& session) {
  if (!cacheEnabled_ || !session.old.exists || !session.image) return;
  cache_.insert_or_assign(session.path, CacheEntry{session.old.id, std::move(*session.image)});
}

}  // namespace velmora::platform::posix
