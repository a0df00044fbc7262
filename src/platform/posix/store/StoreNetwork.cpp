// The store's reads under the lock on a network file system: the whole file whatever its size
// says, and a file that opens as missing checked against the folder as the server lists it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProfileStore.h"
#include "platform/posix/store/StoreFiles.h"

namespace velmora::platform::posix {

DWORD StoreFiles::ReadWhole(int fd, std::optional<IniImage>& image, Backoff& backoff, int& cause) {
  FileBytes bytes;
  if (!ReadToEnd(fd, bytes, cause)) return ErrorOf(cause);
  // A file whose last line has no line break may be one a writer elsewhere has not finished:
  // it counts once two reads in a row give the same bytes.
  while (bytes.size() > 0 && bytes.view().back() != '\n') {
    if (!backoff.Wait()) return kErrorTimeout;
    FileBytes again;
    if (!ReadToEnd(fd, again, cause)) return ErrorOf(cause);
    const bool same = again.view() == bytes.view();
    bytes = std::move(again);
    if (same) break;
  }
  image.emplace(IniImage::FromBytes(std::move(bytes), codePage_));
  if (eager_) image->ParseAll();
  return kErrorSuccess;
}

StoreFiles::MissingFile StoreFiles::MissingOnNetwork(StoreSession& session,
                                                     const std::string& lockName,
                                                     Backoff& backoff) {
  // A network client can answer that a file which is there is missing (smbnetfs keeps such
  // answers for seconds, also those it gave while it could not reach the server). The file is
  // taken for none only when the folder as the server lists it, which names the lock file held
  // open here, does not name it.
  const FolderListing listing = RefreshFolderOf(session.dir, session.name, lockName, kTempMarker);
  if (!listing.read || !listing.hasLock || listing.hasFile) {
    return backoff.Wait() ? MissingFile::kAskAgain : MissingFile::kTimedOut;
  }
  session.old = OldFile{};
  if (listing.newestTemp.empty()) return MissingFile::kNone;
  // An SMB client replaces a file by removing it first and renaming after: a save whose rename
  // failed in between left the settings only in its temporary file. They are taken up from it,
  // not started anew; a temporary file whose last line is cut (its writer was killed) is not.
  OpenFile temp = OpenRegular(session.dir, listing.newestTemp, O_RDONLY);
  FileBytes bytes;
  int cause = temp.cause;
  if (temp.error != kErrorSuccess || !ReadToEnd(temp.fd.get(), bytes, cause)) {
    return backoff.Wait() ? MissingFile::kAskAgain : MissingFile::kTimedOut;
  }
  if (bytes.size() == 0 || bytes.view().back() != '\n') return MissingFile::kNone;
  // Only a file of this user's, or of the folder's owner, is taken for a save of theirs.
  struct stat folder {};
  if (::fstatat(session.dir, ".", &folder, 0) != 0 ||
      (temp.st.st_uid != ::geteuid() && temp.st.st_uid != folder.st_uid)) {
    return MissingFile::kNone;
  }
  session.image.emplace(IniImage::FromBytes(std::move(bytes), codePage_));
  if (eager_) session.image->ParseAll();
  return MissingFile::kTakenUp;
}

}  // namespace velmora::platform::posix
