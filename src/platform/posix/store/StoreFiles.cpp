// The cache of parsed files, and one read-modify-write under the locks.
#include "platform/posix/store/StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ProfileStore.h"
#include "platform/common/Utf8.h"
#include "platform/posix/store/FileAccess.h"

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

IniImage StoreFiles::Fresh(Fd fd, size_t size, int& readError) {
  IniImage image = IniImage::FromFile(fd.Release(), size, codePage_, readError, reading_);
  if (eager_ && readError == 0) image.ParseAll();
  if (readError == 0 && image.Source().ReadFailed()) readError = ESTALE;
  return image;
}

IniImage& StoreFiles::ImageForRead(const std::string& path) {
  if (IniImage* viewed = Viewed(path)) return *viewed;
  BeforeFileAccess();
  int dir = AT_FDCWD;
  std::string name;
  if (Locate(path, false, dir, name) != kErrorSuccess) {
    if (cacheEnabled_) cache_.erase(path);
    return empty_;
  }
  // Another machine replacing the file shows as a stale handle, or for a moment as no file: the
  // file is looked at again, up to the deadline.
  Backoff backoff(std::chrono::steady_clock::now() + lockTimeout_);
  bool missingOnce = false;
  // A busy share's EIO is asked again, as a stale handle is.
  auto transient = [&](int cause) {
    return cause == EIO &&
           Transient(cause, fileSystem_ ? fileSystem_->Network() : FolderOnNetwork(dir, name));
  };
  for (;;) {
    // A symlink, a folder, a fifo or a device is no settings file: reads give defaults, and
    // nothing is opened that could block.
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int cause = errno;
      const bool known = cacheEnabled_ && cache_.contains(path);
      if ((ReplacedMeanwhile(cause) || transient(cause) ||
           (cause == ENOENT && known && !missingOnce)) &&
          backoff.Wait()) {
        missingOnce |= cause == ENOENT;
        continue;
      }
      if (cacheEnabled_) cache_.erase(path);
      return empty_;
    }
    if (!S_ISREG(st.st_mode)) {
      if (cacheEnabled_) cache_.erase(path);
      return empty_;
    }
    if (cacheEnabled_) {
      auto it = cache_.find(path);
      if (it != cache_.end() && it->second.id == IdOf(st)) return it->second.image;
    }
    // Read through one descriptor, so that the identity kept is the one of the bytes read.
    OpenFile file = OpenRegular(dir, name, O_RDONLY);
    if (ReplacedMeanwhile(file.cause) || transient(file.cause) ||
        file.error == kErrorFileNotFound) {
      if (backoff.Wait()) continue;
      return empty_;
    }
    if (file.error != 0) return empty_;
    const FileId id = IdOf(file.st);
    std::optional<IniImage> image;
    int readError = 0;
    if (FileSystemAt(file.fd.get()).Network()) {
      if (ReadWhole(file.fd.get(), image, backoff, readError) != kErrorSuccess) {
        if ((ReplacedMeanwhile(readError) || Transient(readError, true)) && backoff.Wait()) {
          continue;
        }
        return empty_;
      }
    } else {
      image.emplace(Fresh(std::move(file.fd), static_cast<size_t>(file.st.st_size), readError));
      if (ReplacedMeanwhile(readError) && backoff.Wait()) continue;
      if (readError != 0) return empty_;
    }
    if (!cacheEnabled_) return uncached_.emplace(std::move(*image));
    auto [it, added] = cache_.insert_or_assign(path, CacheEntry{id, std::move(*image)});
    return it->second.image;
  }
}

DWORD StoreFiles::Acquire(StoreSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + lockTimeout_;
  if (DWORD error = Locate(session.path, true, session.dir, session.name)) return error;
  Backoff backoff(deadline);
  const std::string lockName = session.name + std::string(kLockSuffix);
  std::optional<bool> networkFolder;  // asked only once a lock file cannot be opened
  for (;;) {
    OpenFile lock = OpenLockFile(session.dir, lockName);
    // Without a lock file (the folder takes none) the file itself is locked, read and written
    // in place through one descriptor.
    if (lock.error == kErrorAccessDenied) return AcquireInPlace(session, deadline);
    int cause = lock.cause;
    DWORD error = lock.error;
    if (error == kErrorSuccess) {
      lastFileSystem_ = FileSystemAt(lock.fd.get());
      error = LockUntil(lock.fd.get(), deadline, !lastFileSystem_.Network(), cause);
    }
    if (error == kErrorSuccess) {
      session.lock = std::move(lock.fd);
      if (lastFileSystem_.Network() && !lastFileSystem_.locksReachOthers) {
        // The lock excludes this machine's writers only: the others are kept out by the folder.
        if (DWORD held =
                session.held.Take(session.dir, session.name, session.lock.get(), deadline)) {
          return held;
        }
      }
      break;
    }
    if (ReplacedMeanwhile(cause) && backoff.Wait()) continue;
    if (cause == EIO) {
      if (lock.fd) {
        networkFolder = lastFileSystem_.Network();
      } else if (!networkFolder) {
        networkFolder =
            fileSystem_ ? fileSystem_->Network() : FolderOnNetwork(session.dir, session.name);
      }
      if (Transient(cause, *networkFolder) && backoff.Wait()) continue;
    }
    // A symlink or anything else at the lock's name, a missing folder, a read-only disk.
    return error;
  }
  // Whatever this store holds open on the file is let go (a cached image that turns out to be
  // current is taken over below): nothing may be open on it across the rename.
  std::optional<CacheEntry> cached;
  if (auto it = cache_.find(session.path); it != cache_.end()) {
    cached.emplace(std::move(it->second));
    cache_.erase(it);
  }
  uncached_.reset();
  // A network client may still answer for the file another machine replaced a moment ago.
  const bool network = lastFileSystem_.Network();
  if (network) RefreshFolderOf(session.dir, session.name, lockName, kTempMarker);
  // The file as it is under the lock. No writer of this store replaces it now; another machine
  // that did so a moment ago may still show as a stale handle, or as no file at all: before a
  // missing file is taken for none (which would start the file anew), it is asked for again.
  bool missingOnce = false;
  for (;;) {
    OpenFile file = OpenRegular(session.dir, session.name, O_RDONLY);
    if (file.error == kErrorFileNotFound) {
      struct stat st;
      const bool seen = ::fstatat(session.dir, session.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if ((seen || !missingOnce) && backoff.Wait()) {
        missingOnce = true;
        continue;
      }
      if (seen) return kErrorTimeout;
      if (network) {
        const MissingFile missing = MissingOnNetwork(session, lockName, backoff);
        if (missing == MissingFile::kAskAgain) continue;
        if (missing == MissingFile::kTimedOut) return kErrorTimeout;
        if (missing == MissingFile::kTakenUp) return kErrorSuccess;
      }
      session.old = OldFile{};
      session.image.emplace(codePage_);
      return kErrorSuccess;
    }
    if ((ReplacedMeanwhile(file.cause) || Transient(file.cause, network)) && backoff.Wait()) {
      continue;
    }
    if (file.error != kErrorSuccess) return file.error;
    session.old = OldFileOf(file.st);
    if (!Writable(session.dir, session.name, session.old)) return kErrorAccessDenied;
    // Another machine's client may keep the same identity for changed bytes: there the file is
    // always read again under the lock.
    if (lastFileSystem_.Network()) {
      int cause = 0;
      DWORD error = ReadWhole(file.fd.get(), session.image, backoff, cause);
      if (error != kErrorSuccess && (ReplacedMeanwhile(cause) || Transient(cause, network)) &&
          backoff.Wait()) {
        continue;
      }
      return error;
    }
    if (cached && cached->id == session.old.id) {
      session.image.emplace(std::move(cached->image));
      return kErrorSuccess;
    }
    cached.reset();
    int readError = 0;
    IniImage image = Fresh(std::move(file.fd), static_cast<size_t>(session.old.id.size), readError);
    if (ReplacedMeanwhile(readError) && backoff.Wait()) continue;
    if (readError != 0) return ErrorOf(readError);
    session.image.emplace(std::move(image));
    return kErrorSuccess;
  }
}

DWORD StoreFiles::AcquireInPlace(StoreSession& session,
                                 std::chrono::steady_clock::time_point deadline) {
  Backoff backoff(deadline);
  for (;;) {
    OpenFile file = OpenRegular(session.dir, session.name, O_RDWR);
    if (file.error == kErrorFileNotFound) return kErrorAccessDenied;  // nothing may be created
    int cause = file.cause;
    DWORD error = file.error;
    if (error == kErrorSuccess) {
      lastFileSystem_ = FileSystemAt(file.fd.get());
      error = LockUntil(file.fd.get(), deadline, !lastFileSystem_.Network(), cause);
    }
    if (ReplacedMeanwhile(cause) && backoff.Wait()) continue;
    if (error != kErrorSuccess) return error;
    // Another writer may have replaced the file while this one waited: then lock the new one.
    struct stat now;
    if (::fstatat(session.dir, session.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(now, file.st) || ::fstat(file.fd.get(), &file.st) != 0) {
      if (backoff.Wait()) continue;
      return kErrorTimeout;
    }
    session.old = OldFileOf(file.st);
    if (!Writable(session.dir, session.name, session.old)) return kErrorAccessDenied;
    // Read through the locked descriptor itself: a file system whose locks are mandatory refuses
    // reads through any other while the lock is held.
    FileBytes bytes;
    if (!ReadToEnd(file.fd.get(), bytes, cause)) {
      if (ReplacedMeanwhile(cause) && backoff.Wait()) continue;
      return ErrorOf(cause);
    }
    session.image.emplace(IniImage::FromBytes(std::move(bytes), codePage_));
    if (eager_) session.image->ParseAll();
    session.file = std::move(file.fd);
    return kErrorSuccess;
  }
}

DWORD StoreFiles::Commit(StoreSession& session) {
  IniImage& image = *session.image;
  const std::vector<IniPiece>& pieces = image.Layout();
  FileId written;
  DWORD error = kErrorSuccess;
  bool replaced = false;
  if (session.file) {
    error = image.HoldPiecesInMemory()
                ? WriteInPlace(session.file.get(), pieces, session.old, written)
                : kErrorWriteFault;
  } else {
    bool folderRefused = false;
    // Nothing stays open on the old file across the rename: the image's descriptor is closed
    // once the new file is written.
    error = ReplaceFile(session.dir, session.name, pieces, image.Source(), session.old, written,
                        folderRefused, [&image] { image.CloseSourceFile(); });
    replaced = error == kErrorSuccess;
    if (error != kErrorSuccess && folderRefused && session.old.exists) {
      // The folder takes no new file, but the file itself may be written: in place, under the
      // lock file's lock. Such a folder has no crash safety.
      OpenFile file = OpenRegular(session.dir, session.name, O_RDWR);
      error = file.error;
      if (error == kErrorSuccess &&
          (file.st.st_dev != session.old.id.device || file.st.st_ino != session.old.id.inode)) {
        error = kErrorAccessDenied;
      }
      // What is copied from the file must be read before the file is overwritten.
      if (error == kErrorSuccess && !image.HoldPiecesInMemory()) error = kErrorWriteFault;
      if (error == kErrorSuccess) error = WriteInPlace(file.fd.get(), pieces, session.old, written);
    }
  }
  if (error != kErrorSuccess) {
    cache_.erase(session.path);
    return error;
  }
  if (replaced) {
    RemoveLeftovers(session.dir, session.name);
    // On a network file system nothing is kept open on the new file: a share would refuse
    // another machine's rename over it. It is read again when next needed.
    if (lastFileSystem_.Network()) {
      cache_.erase(session.path);
      session.image.reset();
      return kErrorSuccess;
    }
    // The image now stands on the file written, opened anew; should that fail, the file is read
    // again when next needed.
    OpenFile file = OpenRegular(session.dir, session.name, O_RDONLY);
    if (file.error != kErrorSuccess || IdOf(file.st) != written) {
      cache_.erase(session.path);
      session.image.reset();
      return kErrorSuccess;
    }
    image.Settle(file.fd.Release());
  } else {
    // Written in place: the image keeps the file's bytes in memory (a descriptor of the locked
    // file would keep it locked for as long as the image is cached).
    if (!image.HoldPiecesInMemory()) {
      cache_.erase(session.path);
      session.image.reset();
      return kErrorSuccess;
    }
    image.Settle(-1);
  }
  if (cacheEnabled_) {
    cache_.insert_or_assign(session.path, CacheEntry{written, std::move(image)});
    ViewWritten(session.path, session.old.exists ? std::optional(session.old.id) : std::nullopt,
                written);
  }
  return kErrorSuccess;
}

void StoreFiles::Keep(StoreSession& session) {
  if (!cacheEnabled_ || !session.old.exists || !session.image) return;
  cache_.insert_or_assign(session.path, CacheEntry{session.old.id, std::move(*session.image)});
  ViewWritten(session.path, session.old.id, session.old.id);
}

}  // namespace velmora::platform::posix
