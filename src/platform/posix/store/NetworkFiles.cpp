// Telling network file systems apart by statfs's magic numbers and the mount's options.
#include "platform/posix/store/NetworkFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform::posix {
namespace {

// statfs's f_type of the network file systems (linux/magic.h and the clients' own headers).
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kFuseMagic = 0x65735546;

// FUSE clients known to hand locks to their servers.
constexpr std::array<std::string_view, 1> kFuseWithLocks = {"fuse.glusterfs"};

// Runs of blanks count as one separator, but empty parts between commas are kept: "a,,b" gives
// three parts. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at || separator == ',') parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// The mount options and the file system's own options of a mountinfo line, and its type.
struct MountLine {
  std::string_view type;
  std::vector<std::string_view> options;
};

// A varying number of optional fields stands before the "-", so what follows is counted from
// there. In "40 25 0:50 / /mnt rw shared:7 - nfs4 srv:/d rw,nolock" dash is 7, the type is field 8
// and the file system's own options are field 10. A line that is empty or too short gives an empty
// type and no options.
MountLine Parse(std::string_view line) {
  MountLine mount;
  std::vector<std::string_view> fields = Split(line, ' ');
  size_t dash = 0;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  if (fields.size() < 6 || dash + 1 >= fields.size()) return mount;
  mount.options = Split(fields[5], ',');
  mount.type = fields[dash + 1];
  if (dash + 3 < fields.size()) {
    for (std::string_view option : Split(fields[dash + 3], ',')) mount.options.push_back(option);
  }
  return mount;
}

// An empty list, as from an unknown mount line, gives true; any local_lock value other than none
// gives false.
bool NfsLocksReachOthers(const std::vector<std::string_view>& options) {
  for (std::string_view option : options) {
    if (option == "nolock") return false;
    if (option.starts_with("local_lock=") && option != "local_lock=none") return false;
  }
  return true;
}

}  // namespace

// The first line with the device's number wins, such as "0:50" for major 0 and minor 50. The
// result is a view into mountinfo, so that text must stay alive while it is used.
std::string_view MountLineOf(std::string_view mountinfo, dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  size_t at = 0;
  while (at < mountinfo.size()) {
    size_t end = mountinfo.find('\n', at);
    if (end == std::string_view::npos) end = mountinfo.size();
    std::string_view line = mountinfo.substr(at, end - at);
    std::vector<std::string_view> fields = Split(line, ' ');
    if (fields.size() > 2 && fields[2] == wanted) return line;
    at = end + 1;
  }
  return {};
}

// The kind comes from statfsType alone; the mount line adds the type's name and settles
// locksReachOthers. FileSystemOf relies on this when it first calls with an empty line.
FileSystemInfo ClassifyFileSystem(long statfsType, std::string_view mountLine) {
  FileSystemInfo info;
  const MountLine mount = Parse(mountLine);
  info.type = std::string(mount.type);
  // statfs's f_type is a signed long holding an unsigned 32-bit magic.
  switch (static_cast<long>(static_cast<unsigned int>(statfsType))) {
    case kNfsMagic:
      info.kind = FileSystemKind::kNfs;
      info.locksReachOthers = NfsLocksReachOthers(mount.options);
      break;
    case kSmbMagic:
    case kCifsMagic:
    case kSmb2Magic:
      info.kind = FileSystemKind::kSmb;
      // nobrl keeps byte-range locks on this machine.
      for (std::string_view option : mount.options) {
        if (option == "nobrl") info.locksReachOthers = false;
      }
      break;
    case kFuseMagic:
      info.kind = FileSystemKind::kFuse;
      // The reverse of the struct's default: a FUSE mount has to be in the list to count as
      // passing locks on, and with an empty mount line it does not.
      info.locksReachOthers = false;
      for (std::string_view known : kFuseWithLocks) {
        if (mount.type == known) info.locksReachOthers = true;
      }
      break;
    default:
      break;
  }
  return info;
}

// Reads mountinfo just for network kinds, so a local file costs a single fstatfs. If mountinfo
// cannot be opened, the text stays empty and the result has the kind without a type name. When
// fstatfs itself fails, the default comes back, which says local.
FileSystemInfo FileSystemOf(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return {};
  FileSystemInfo info = ClassifyFileSystem(static_cast<long>(fs.f_type), "");
  if (!info.Network()) return info;
  struct stat st;
  std::string mountinfo;
  const int file = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    char buffer[16384];
    ssize_t n = 0;
    while ((n = ::read(file, buffer, sizeof buffer)) > 0) mountinfo.append(buffer, n);
    ::close(file);
  }
  if (::fstat(fd, &st) != 0) return info;
  return ClassifyFileSystem(static_cast<long>(fs.f_type), MountLineOf(mountinfo, st.st_dev));
}

namespace {

// The folder part of a name and its last part.
std::pair<std::string, std::string> FolderAndBase(const std::string& name) {
  // "cfg/a.ini" gives "cfg" and "a.ini", "/a.ini" gives "/" and "a.ini", and a bare "a.ini" gives
  // "." as its folder.
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace

FolderListing RefreshFolderOf(int dir, const std::string& name, const std::string& lockName,
                              std::string_view tempMarker) {
  FolderListing listing;
  const auto [folder, base] = FolderAndBase(name);
  const std::string lockBase = FolderAndBase(lockName).second;
  const std::string tempPrefix = base + std::string(tempMarker);
  struct timespec newest {};
  const int fd = ::openat(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  // On success the stream owns fd, and closedir closes it; the explicit close is for the failure
  // branch.
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return listing;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before every call, because the fstatat in the loop may leave a value behind.
  errno = 0;
  while (const struct dirent* entry = ::readdir(entries)) {
    listing.hasFile |= base == entry->d_name;
    listing.hasLock |= lockBase == entry->d_name;
    struct stat st;
    // The prefix test comes first, so that other entries cost no fstatat. Symbolic links are not
    // followed and fail the regular-file test; of two files with equal times the one listed first
    // stays.
    if (std::string_view(entry->d_name).starts_with(tempPrefix) &&
        ::fstatat(::dirfd(entries), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) &&
        (listing.newestTemp.empty() || st.st_mtim.tv_sec > newest.tv_sec ||
         (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec > newest.tv_nsec))) {
      newest = st.st_mtim;
      // The folder is put in front so that the name resolves from dir, as name itself does.
      listing.newestTemp = folder == "." ? entry->d_name : folder + "/" + entry->d_name;
    }
    errno = 0;
  }
  // Taken before closedir, which may change errno.
  listing.read = errno == 0;
  ::closedir(entries);
  return listing;
}

bool FolderOnNetwork(int dir, const std::string& name) {
  const int fd =
      ::openat(dir, FolderAndBase(name).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  struct statfs fs;
  // fstatfs is tried here first because FileSystemOf reports a failure as local, while this
  // function must answer true for it.
  const bool network = ::fstatfs(fd, &fs) != 0 || FileSystemOf(fd).Network();
  ::close(fd);
  return network;
}

}  // namespace velmora::platform::posix
