// The store's state between calls and its read-modify-write of one file: the cache of images
// checked against the file's identity, the locks and the file as found under them, and the
// commit that writes an image back.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/posix/store/HeldFolder.h"
#include "platform/posix/store/IniImage.h"
#include "platform/posix/store/NetworkFiles.h"
#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

// What a write, or a batch, holds: the locks, and the file as found under them.
struct StoreSession {
  std::string path;    // the key of the file (NativePath)
  int dir = AT_FDCWD;  // where the file is, set by Acquire: the anchor's folder, or AT_FDCWD
  std::string name;    // and the file's name relative to it
  Fd lock;             // the lock file beside the settings file, where the folder allows one
  HeldFolder held;     // and where locks stay on this machine, the folder made beside it
  Fd file;  // else the settings file itself, read-write and locked: read and written in place
  OldFile old;
  std::optional<IniImage> image;
};

class StoreFiles {
 public:
  explicit StoreFiles(const CodePage& codePage) : codePage_(codePage), empty_(codePage) {}

  void SetCacheEnabled(bool enabled);
  void SetEagerParsing(bool eager) { eager_ = eager; }
  void SetLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }
  void SetReading(IniImage::Reading reading) { reading_ = reading; }
  // Takes every file for one on that file system (tests); nullopt: each is found out.
  void SetFileSystem(std::optional<FileSystemInfo> info) { fileSystem_ = std::move(info); }
  // The file system of the file the last write or batch locked.
  const FileSystemInfo& LastFileSystem() const { return lastFileSystem_; }

  // The file's name in the file system: ANSI with Windows' separators in, UTF-8 out. The name
  // given to Anchor comes out as a key of its own, which only the anchor's folder answers.
  const std::string& NativePath(const char* ansiPath);

  // windowsName (as callers pass it, before its conversion to ANSI) names the file fileName in
  // the anchor's folder from now on: the name is never converted nor looked up in the file
  // system.
  void Anchor(std::u16string windowsName, FolderAnchor anchor, std::string fileName);

  // The image to read from: the cached one while the file is unchanged, else the file read
  // anew; the empty image when there is no regular file to read.
  IniImage& ImageForRead(const std::string& path);

  // A read view of one file (StoreView.cpp): from BeginView to EndView, ImageForRead answers
  // that file from the image it had at the start without looking at the file again, as long as
  // that image stays cached (a write or a failed read of it goes back to checking each read).
  void BeginView(const std::string& path);
  // Ends the view: true when the file is still the one the reads were answered from.
  bool EndView();
  // The file's version as it is now (ProfileStore::GetFileVersion): its device, inode, size and
  // times; empty when there is no regular file. False when the file system gave no answer.
  bool Version(const std::string& path, std::string& version);

  // Takes the lock (the lock file's; the file's own only where the folder takes no lock file),
  // checks the file and loads its image, all before the lock timeout.
  DWORD Acquire(StoreSession& session);
  // Writes the session's image back: replaced through a temporary file, or in place when the
  // folder takes no new file. The image then stays cached as the file's new version.
  DWORD Commit(StoreSession& session);
  // Keeps an image that was not written (nothing changed) for later reads.
  void Keep(StoreSession& session);
  void Forget(const std::string& path) { cache_.erase(path); }

 private:
  struct CacheEntry {
    FileId id;
    IniImage image;
  };
  // The image of an open file (the image takes the descriptor); readError gets the errno of a
  // failed read.
  IniImage Fresh(Fd fd, size_t size, int& readError);
  // Acquire where no lock file can be made: the file locked and read through one read-write
  // descriptor.
  DWORD AcquireInPlace(StoreSession& session, std::chrono::steady_clock::time_point deadline);
  FileSystemInfo FileSystemAt(int fd) const {
    return fileSystem_ ? *fileSystem_ : FileSystemOf(fd);
  }
  // On a network file system (StoreNetwork.cpp): the image of the whole file read to its end,
  // its size not trusted, and read again while its last line is cut (a writer elsewhere is not
  // done).
  DWORD ReadWhole(int fd, std::optional<IniImage>& image, Backoff& backoff, int& cause);
  enum class MissingFile { kNone, kTakenUp, kAskAgain, kTimedOut };
  // What a settings file that opens as missing under the lock on a network file system is:
  // none (the server's listing of the folder names the lock file held here and not the file),
  // asked for again (the listing names it, or could not be read), or the settings taken up into
  // the session from the temporary file a save whose rename failed half-way left.
  MissingFile MissingOnNetwork(StoreSession& session, const std::string& lockName,
                               Backoff& backoff);
  // Where the file of key is: the anchor's folder (its missing folders made first when create)
  // and the file's name there, or AT_FDCWD and the path itself.
  DWORD Locate(const std::string& key, bool create, int& dir, std::string& name);

  const CodePage& codePage_;
  IniImage empty_;
  bool cacheEnabled_ = true;
  bool eager_ = false;
  std::chrono::milliseconds lockTimeout_{5000};
  IniImage::Reading reading_;
  std::unordered_map<std::string, CacheEntry> cache_;
  std::optional<FileSystemInfo> fileSystem_;
  FileSystemInfo lastFileSystem_;
  std::optional<IniImage> uncached_;  // the image of one call when the cache is off
  std::string lastAnsiPath_, lastNativePath_;
  struct AnchoredFile {
    std::u16string windowsName;
    FolderAnchor anchor;
    std::string fileName;
    UINT ansiCodePage = 0;  // the code page ansiName was made in
    std::string ansiName;
  };
  std::optional<AnchoredFile> anchored_;
  struct View {
    std::string path;
    std::optional<FileId> id;  // the file viewed; nullopt: no regular file
    bool empty = false;        // answered from the empty image
    bool broken = false;       // some reads did not come from the viewed image
  };
  std::optional<View> view_;
  // The file's identity now, without opening it; nullopt when there is no regular file.
  std::optional<FileId> Identity(const std::string& path);
  // The view's image while it holds, else null.
  IniImage* Viewed(const std::string& path);
  // A write of ours, made over the version before, cached the file's version after: the view
  // goes on with it.
  void ViewWritten(const std::string& path, const std::optional<FileId>& before,
                   const FileId& after);
};

}  // namespace velmora::platform::posix
