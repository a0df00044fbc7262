// The private-profile functions over files on Linux: a cache of parsed images checked against the
// file's identity, a lock file around every read-modify-write, and atomic durable replacement.
#include "platform/posix/PosixProfileStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/IniImage.h"
#include "platform/posix/Utf8.h"

namespace velmora::platform::posix {
namespace {

// File names arrive in the ANSI code page with Windows' separators: a backslash is a folder
// separator, as it is where the settings file names come from (the application folder followed
// by a backslash and VLM.INI). The file system takes UTF-8. The separators are found after
// decoding, since a Shift-JIS trail byte can be 0x5C.
const char* NativePath(const CodePage& codePage, const char* ansiPath, std::string& storage) {
  const char* p = ansiPath;
  while (*p != '\0' && *p != '\\' && (*p & 0x80) == 0) ++p;
  if (*p == '\0') return ansiPath;  // plain ASCII without a backslash: the name as it is
  std::u16string text = codePage.MultiByteToWideChar(ansiPath);
  std::replace(text.begin(), text.end(), u'\\', u'/');
  storage = ToUtf8(text);
  return storage.c_str();
}

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTempSuffix = ".tmp~";

// What identifies one version of a file: a replacement always gives another inode, and our own
// writes give each version a modification time later than the one before.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Closes a descriptor at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and reports whether the close succeeded (a late write error shows here).
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool ReadAll(int fd, std::string& out, size_t sizeHint) {
  out.clear();
  out.reserve(sizeHint + 1);
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(chunk, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The caller's ANSI bytes as text, and back. Every ANSI code page leaves ASCII as it is.
std::u16string ToText(const CodePage& codePage, std::string_view bytes) {
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  return codePage.MultiByteToWideChar(bytes);
}

// The same into a buffer that is used again, to spare an allocation per call.
std::u16string_view ToText(const CodePage& codePage, std::string_view bytes, std::u16string& out) {
  out.resize(bytes.size());
  unsigned char any = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    any |= c;
    out[i] = c;
  }
  if (any >= 0x80) out = codePage.MultiByteToWideChar(bytes);
  return out;
}

// A caller's name: text without the blanks around it.
std::u16string TrimmedText(const CodePage& codePage, std::string_view bytes) {
  std::u16string text = ToText(codePage, bytes);
  std::u16string_view trimmed = TrimBlanks(text);
  if (trimmed.size() != text.size()) {
    text = std::u16string(trimmed);
  }
  return text;
}

std::string ToBytes(const CodePage& codePage, std::u16string_view text) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  return codePage.WideCharToMultiByte(text);
}

// The longest prefix of text, whole characters only, whose bytes fit into limit bytes.
std::string FittingPrefix(const CodePage& codePage, std::u16string_view text, size_t limit) {
  // A character takes at least one byte, and a surrogate pair (two units) at least one too.
  size_t low = 0;
  size_t high = std::min(text.size(), 2 * limit);
  std::string best;
  while (low < high) {
    size_t middle = low + (high - low + 1) / 2;
    size_t cut = middle;
    if (cut < text.size() && cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF &&
        text[cut] >= 0xDC00 && text[cut] <= 0xDFFF) {
      --cut;
    }
    std::string bytes = ToBytes(codePage, text.substr(0, cut));
    if (bytes.size() <= limit) {
      low = middle;
      if (bytes.size() >= best.size()) best = std::move(bytes);
    } else {
      high = middle - 1;
    }
  }
  return best;
}

// Copies text in the code page and a NUL into the buffer, cut to whole characters when it does
// not fit.
DWORD CopyText(const CodePage& codePage, std::u16string_view text, char* buffer, DWORD size) {
  if (size == 0) return 0;
  // Two units take at least one byte, so a longer text cannot fit and is not converted whole.
  std::string bytes = text.size() / 2 < size ? ToBytes(codePage, text) : std::string();
  if (bytes.size() >= size || text.size() / 2 >= size) {
    bytes = FittingPrefix(codePage, text, size - 1);
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return static_cast<DWORD>(bytes.size());
}

// The same for the caller's bytes, which are copied as they are when they fit.
DWORD CopyBytes(const CodePage& codePage, std::string_view bytes, char* buffer, DWORD size) {
  if (size == 0) return 0;
  if (bytes.size() >= size) return CopyText(codePage, ToText(codePage, bytes), buffer, size);
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return static_cast<DWORD>(bytes.size());
}

// Writes entries as a NUL-separated list that ends in two NULs within the buffer. A list that
// does not fit is cut and the count is size - 2, as Win32 reports it.
DWORD CopyList(const CodePage& codePage, const std::vector<std::u16string_view>& entries,
               char* buffer, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (entries.empty()) {
    buffer[0] = buffer[1] = '\0';
    return 0;
  }
  // Two units take at least one byte: what lies beyond twice the size is never needed.
  const size_t enough = 2 * static_cast<size_t>(size) + 2;
  std::u16string list;
  for (std::u16string_view entry : entries) {
    list += entry.substr(0, enough);
    list += u'\0';
    if (list.size() > enough) break;
  }
  std::string bytes = list.size() / 2 < size ? ToBytes(codePage, list) : std::string(size, ' ');
  if (bytes.size() + 1 <= size) {
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return static_cast<DWORD>(bytes.size());
  }
  std::string cut = FittingPrefix(codePage, list, size - 2);
  std::memcpy(buffer, cut.data(), cut.size());
  std::memset(buffer + cut.size(), 0, size - cut.size());
  return size - 2;
}

// A value as the profile functions hand it over: one enclosing pair of matching quotes goes.
std::u16string_view Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// An integer as Windows reads it: blanks, a sign, 0x for hex, digits while they last, modulo 2^32.
UINT ReadInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t value = 0;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    for (i += 2; i < text.size(); ++i) {
      char16_t c = text[i];
      uint32_t digit;
      if (c >= u'0' && c <= u'9') {
        digit = c - u'0';
      } else if (c >= u'a' && c <= u'f') {
        digit = c - u'a' + 10;
      } else if (c >= u'A' && c <= u'F') {
        digit = c - u'A' + 10;
      } else {
        break;
      }
      value = value * 16 + digit;
    }
  } else {
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = value * 10 + (text[i] - u'0');
    }
  }
  return negative ? 0u - value : value;
}

// A parsed file and the identity of the version it was parsed from.
struct StoreCacheEntry {
  FileId id;
  std::unique_ptr<IniImage> image;
};

// The file as found under the lock: its image and what a replacement must keep of it.
struct StoreCurrent {
  std::unique_ptr<IniImage> image;
  bool exists = false;
  FileId id;
  mode_t mode = 0;
};

// An open batch: its file's lock, held to the end, and the image its writes go to.
struct StoreBatch {
  std::string path;
  Fd lock;
  StoreCurrent current;
  bool dirty = false;
  bool failed = false;
};

}  // namespace

struct PosixProfileStore::Impl {
  explicit Impl(const CodePage& page) : codePage(page), empty(page) {}

  using CacheEntry = StoreCacheEntry;
  using Current = StoreCurrent;
  using Batch = StoreBatch;

  const CodePage& codePage;
  const IniImage empty;
  bool cacheEnabled = true;
  std::mutex mutex;
  std::unordered_map<std::string, CacheEntry> cache;
  std::optional<Batch> batch;
  int batchDepth = 0;                 // BeginBatch calls not yet ended, also those for another file
  std::unique_ptr<IniImage> scratch;  // the image of one call when the cache is off
  std::u16string sectionText, keyText, valueText;  // the caller's texts of the current call

  const IniImage& ImageForRead(const char* path);
  std::optional<Current> Load(const std::string& path, bool fromCache);
  void Remember(const std::string& path, const FileId& id, std::unique_ptr<IniImage> image);
  static Fd Lock(const std::string& path);
  std::optional<FileId> Replace(const std::string& path, const Current& current);
  template <typename Edit>
  BOOL Modify(const char* path, Edit&& edit);
  BOOL Commit(Batch& batch);
};

std::optional<PosixProfileStore::Impl::Current> PosixProfileStore::Impl::Load(
    const std::string& path, bool fromCache) {
  Current current;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    current.image = std::make_unique<IniImage>(codePage);
    return current;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  current.exists = true;
  current.mode = st.st_mode & 07777;
  current.id = IdOf(st);
  if (fromCache) {
    auto it = cache.find(path);
    if (it != cache.end() && it->second.id == current.id) {
      current.image = std::move(it->second.image);
      cache.erase(it);
      return current;
    }
  }
  std::string bytes;
  if (!ReadAll(fd.get(), bytes, static_cast<size_t>(st.st_size))) return std::nullopt;
  current.image = std::make_unique<IniImage>(IniImage::Parse(bytes, codePage));
  return current;
}

void PosixProfileStore::Impl::Remember(const std::string& path, const FileId& id,
                                       std::unique_ptr<IniImage> image) {
  if (!cacheEnabled) return;
  cache[path] = CacheEntry{id, std::move(image)};
}

const IniImage& PosixProfileStore::Impl::ImageForRead(const char* ansiPath) {
  if (ansiPath == nullptr) return empty;
  std::string native;
  const char* path = NativePath(codePage, ansiPath, native);
  if (batch && !batch->failed && batch->path == path) return *batch->current.image;
  if (!cacheEnabled) {
    std::optional<Current> current = Load(path, false);
    if (!current) return empty;
    scratch = std::move(current->image);
    return *scratch;
  }
  std::string key = path;
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    cache.erase(key);
    return empty;
  }
  auto it = cache.find(key);
  if (it != cache.end() && it->second.id == IdOf(st)) return *it->second.image;
  // Read through one descriptor, so that the identity stored is the one of the bytes read.
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return empty;
  std::string bytes;
  if (!ReadAll(fd.get(), bytes, static_cast<size_t>(st.st_size))) return empty;
  CacheEntry& entry = cache[key];
  entry.id = IdOf(st);
  entry.image = std::make_unique<IniImage>(IniImage::Parse(bytes, codePage));
  return *entry.image;
}

Fd PosixProfileStore::Impl::Lock(const std::string& path) {
  std::string lockPath = path + std::string(kLockSuffix);
  Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return fd;
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Fd();
  }
  return fd;
}

std::optional<FileId> PosixProfileStore::Impl::Replace(const std::string& path,
                                                       const Current& current) {
  std::string bytes = current.image->Serialize();
  // Only the lock holder writes the temporary file, so a fixed name serves, and one that a
  // killed writer left behind is simply replaced.
  std::string tempPath = path + std::string(kTempSuffix);
  ::unlink(tempPath.c_str());
  Fd fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return std::nullopt;
  auto fail = [&]() -> std::optional<FileId> {
    fd.Reset();
    ::unlink(tempPath.c_str());
    return std::nullopt;
  };
  if (current.exists && ::fchmod(fd.get(), current.mode) != 0) return fail();
  if (!WriteAll(fd.get(), bytes)) return fail();
  // A modification time later than the old one, to the nanosecond, tells every cache that the
  // file changed even when a freed inode number comes back with the same size.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  int64_t mtimeNs = std::max(nowNs, current.id.mtimeNs + 1);
  struct timespec times[2] = {
      now,
      {static_cast<time_t>(mtimeNs / 1'000'000'000), static_cast<long>(mtimeNs % 1'000'000'000)}};
  if (::futimens(fd.get(), times) != 0) return fail();
  if (::fsync(fd.get()) != 0) return fail();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail();
  if (!fd.Close()) {
    ::unlink(tempPath.c_str());
    return std::nullopt;
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    return std::nullopt;
  }
  // The rename itself is durable only once the folder is flushed.
  Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return IdOf(st);
}

template <typename Edit>
BOOL PosixProfileStore::Impl::Modify(const char* ansiPath, Edit&& edit) {
  if (ansiPath == nullptr) return 0;
  std::string native;
  const char* path = NativePath(codePage, ansiPath, native);
  if (batch && batch->path == path) {
    if (batch->failed) return 0;
    batch->dirty |= edit(*batch->current.image);
    return 1;
  }
  if (*path == '\0') return 0;  // no file named
  std::string key = path;
  Fd lock = Lock(key);
  if (!lock) return 0;
  std::optional<Current> current = Load(key, cacheEnabled);
  if (!current) return 0;
  if (!edit(*current->image)) {
    // Nothing to write: the image read under the lock stays cached.
    if (current->exists) Remember(key, current->id, std::move(current->image));
    return 1;
  }
  std::optional<FileId> id = Replace(key, *current);
  if (!id) return 0;
  Remember(key, *id, std::move(current->image));
  return 1;
}

BOOL PosixProfileStore::Impl::Commit(Batch& done) {
  if (done.failed) return 0;
  if (!done.dirty) {
    if (done.current.exists) Remember(done.path, done.current.id, std::move(done.current.image));
    return 1;
  }
  std::optional<FileId> id = Replace(done.path, done.current);
  if (!id) return 0;
  Remember(done.path, *id, std::move(done.current.image));
  return 1;
}

PosixProfileStore::PosixProfileStore(const CodePage& codePage)
    : impl_(std::make_unique<Impl>(codePage)) {}

PosixProfileStore::~PosixProfileStore() {
  if (impl_->batch) {
    impl_->batchDepth = 1;
    EndBatch();
  }
}

void PosixProfileStore::SetCacheEnabled(bool enabled) {
  std::lock_guard guard(impl_->mutex);
  impl_->cacheEnabled = enabled;
  if (!enabled) impl_->cache.clear();
}

DWORD PosixProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                  const char* lpDefault, char* lpReturnedString,
                                                  DWORD nSize, const char* lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  const IniImage& image = impl_->ImageForRead(lpFileName);
  if (lpAppName == nullptr) {
    std::vector<std::u16string_view> names;
    for (const IniSection& section : image.Sections()) {
      if (section.hasHeader) names.push_back(section.header.Name());
    }
    return CopyList(codePage, names, lpReturnedString, nSize);
  }
  const IniSection* section =
      image.FindSection(TrimBlanks(ToText(codePage, lpAppName, impl_->sectionText)));
  if (lpKeyName == nullptr) {
    std::vector<std::u16string_view> keys;
    if (section != nullptr) {
      for (const IniLine& line : section->lines) {
        if (line.kind == IniLine::Kind::kKey) keys.push_back(line.Name());
        if (line.kind == IniLine::Kind::kOther) keys.push_back(TrimBlanks(line.text));
      }
    }
    return CopyList(codePage, keys, lpReturnedString, nSize);
  }
  const IniLine* line =
      section == nullptr
          ? nullptr
          : image.FindKey(*section, TrimBlanks(ToText(codePage, lpKeyName, impl_->keyText)));
  if (line != nullptr) {
    return CopyText(codePage, Unquote(line->Value()), lpReturnedString, nSize);
  }
  std::string_view fallback = lpDefault == nullptr ? std::string_view() : lpDefault;
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
    fallback.remove_suffix(1);
  }
  return CopyBytes(codePage, fallback, lpReturnedString, nSize);
}

UINT PosixProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                              int32_t nDefault, const char* lpFileName) {
  auto fallback = static_cast<UINT>(nDefault);
  if (lpAppName == nullptr || lpKeyName == nullptr) return fallback;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  const IniImage& image = impl_->ImageForRead(lpFileName);
  const IniSection* section =
      image.FindSection(TrimBlanks(ToText(codePage, lpAppName, impl_->sectionText)));
  if (section == nullptr) return fallback;
  const IniLine* line =
      image.FindKey(*section, TrimBlanks(ToText(codePage, lpKeyName, impl_->keyText)));
  if (line == nullptr) return fallback;
  std::u16string_view value = Unquote(line->Value());
  return value.empty() ? fallback : ReadInteger(value);
}

BOOL PosixProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                   const char* lpString, const char* lpFileName) {
  if (lpFileName == nullptr) return 0;
  // Win32 takes all-null arguments as "flush"; nothing is ever held back outside a batch.
  if (lpAppName == nullptr) return lpKeyName == nullptr && lpString == nullptr ? 1 : 0;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  std::u16string_view section = TrimBlanks(ToText(codePage, lpAppName, impl_->sectionText));
  if (lpKeyName == nullptr) {
    return impl_->Modify(lpFileName, [&](IniImage& image) { return image.DeleteSection(section); });
  }
  std::u16string_view key = TrimBlanks(ToText(codePage, lpKeyName, impl_->keyText));
  if (lpString == nullptr) {
    return impl_->Modify(lpFileName,
                         [&](IniImage& image) { return image.DeleteKey(section, key); });
  }
  std::u16string_view value = ToText(codePage, lpString, impl_->valueText);
  return impl_->Modify(lpFileName,
                       [&](IniImage& image) { return image.SetValue(section, key, value); });
}

DWORD PosixProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                   DWORD nSize, const char* lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  const IniImage& image = impl_->ImageForRead(lpFileName);
  const IniSection* section =
      lpAppName == nullptr ? nullptr : image.FindSection(TrimBlanks(ToText(codePage, lpAppName)));
  std::vector<std::u16string> lines;
  size_t units = 0;
  if (section != nullptr) {
    for (const IniLine& line : section->lines) {
      if (units > 2 * static_cast<size_t>(nSize) + 2) break;  // cut anyway
      units += line.text.size() + 1;
      if (line.kind == IniLine::Kind::kKey) {
        std::u16string text(line.Name());
        text += u'=';
        text += line.Value();
        lines.push_back(std::move(text));
      } else if (line.kind == IniLine::Kind::kOther) {
        lines.push_back(line.text);
      }
    }
  }
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  return CopyList(codePage, views, lpReturnedString, nSize);
}

DWORD PosixProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                        const char* lpFileName) {
  if (lpszReturnBuffer == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  const IniImage& image = impl_->ImageForRead(lpFileName);
  std::vector<std::u16string_view> names;
  for (const IniSection& section : image.Sections()) {
    if (section.hasHeader) names.push_back(section.header.Name());
  }
  return CopyList(impl_->codePage, names, lpszReturnBuffer, nSize);
}

BOOL PosixProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                    const char* lpFileName) {
  if (lpFileName == nullptr || lpAppName == nullptr) return 0;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  std::u16string section = TrimmedText(codePage, lpAppName);
  if (lpString == nullptr) {
    return impl_->Modify(lpFileName, [&](IniImage& image) { return image.DeleteSection(section); });
  }
  std::vector<std::u16string> entries;
  for (const char* entry = lpString; *entry != '\0'; entry += std::strlen(entry) + 1) {
    entries.push_back(ToText(codePage, entry));
  }
  return impl_->Modify(lpFileName,
                       [&](IniImage& image) { return image.ReplaceSection(section, entries); });
}

void PosixProfileStore::BeginBatch(const char* lpFileName) {
  std::lock_guard guard(impl_->mutex);
  ++impl_->batchDepth;
  if (impl_->batch || lpFileName == nullptr) return;  // one batch at a time; inner ones join it
  Impl::Batch& batch = impl_->batch.emplace();
  std::string native;
  batch.path = NativePath(impl_->codePage, lpFileName, native);
  if (!batch.path.empty()) batch.lock = Impl::Lock(batch.path);
  std::optional<Impl::Current> current;
  if (batch.lock) current = impl_->Load(batch.path, impl_->cacheEnabled);
  if (current) {
    batch.current = std::move(*current);
  } else {
    batch.failed = true;
  }
}

BOOL PosixProfileStore::EndBatch() {
  std::lock_guard guard(impl_->mutex);
  if (impl_->batchDepth == 0) return 1;
  if (--impl_->batchDepth > 0 || !impl_->batch) return 1;
  BOOL result = impl_->Commit(*impl_->batch);
  impl_->batch.reset();  // releases the lock
  return result;
}

}  // namespace velmora::platform::posix
