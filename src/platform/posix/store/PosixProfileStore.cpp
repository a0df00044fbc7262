// The private-profile functions over files on Linux: the Win32 argument rules, reads from the
// cached image, writes as one locked read-modify-write each or held in a batch, and the reason
// of every failure.
#include "platform/posix/store/PosixProfileStore.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProfileStoreRules.h"
#include "platform/posix/store/IniImage.h"
#include "platform/posix/store/ProfileBuffers.h"
#include "platform/posix/store/StoreFiles.h"

namespace velmora::platform::posix {
namespace {

// Like Win32's own, the last error belongs to the thread.
thread_local DWORD tLastError = kErrorSuccess;

BOOL Succeed() {
  tLastError = kErrorSuccess;
  return 1;
}

BOOL Fail(DWORD error) {
  tLastError = error;
  return 0;
}

// The caller's names lose the blanks around them, and only blanks: a tab or vertical tab in a
// name the caller gives is part of it (and then matches no name of the file, where they are
// trimmed), as the Windows functions take a caller's names.
std::string_view TrimCallerName(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view Name(const char* text) {
  return TrimCallerName(std::string_view(text));
}

// An open batch: its session (locks held to the end) and whether its writes changed anything.
struct StoreBatch {
  StoreSession session;
  DWORD error = kErrorSuccess;  // why the batch could not begin; its writes and end fail so
  bool dirty = false;
};

}  // namespace

struct PosixProfileStore::Impl {
  explicit Impl(const CodePage& page) : codePage(page), files(page) {}

  IniImage& ImageForRead(const char* ansiPath);
  // Runs read over the file's image; when the image's file could not be read (another machine
  // replaced it under a cached image), the file is loaded anew and read runs again.
  template <typename Read>
  auto ReadImage(const char* ansiPath, Read&& read);
  template <typename Edit>
  BOOL Modify(const char* ansiPath, Edit&& edit);

  const CodePage& codePage;
  StoreFiles files;
  std::mutex mutex;
  std::optional<StoreBatch> batch;
  int batchDepth = 0;      // BeginBatch calls not yet ended, also those for another file
  int readBatchDepth = 0;  // the same for BeginReadBatch
  IniImage empty{codePage};
};

IniImage& PosixProfileStore::Impl::ImageForRead(const char* ansiPath) {
  if (ansiPath == nullptr) return empty;
  const std::string& path = files.NativePath(ansiPath);
  if (batch && batch->error == kErrorSuccess && batch->session.path == path) {
    return *batch->session.image;
  }
  if (path.empty()) return empty;
  return files.ImageForRead(path);
}

template <typename Read>
auto PosixProfileStore::Impl::ReadImage(const char* ansiPath, Read&& read) {
  IniImage* image = &ImageForRead(ansiPath);
  auto result = read(*image);
  if (image->Source().ReadFailed() &&
      !(batch && batch->session.image && image == &*batch->session.image)) {
    files.Forget(files.NativePath(ansiPath));
    image = &ImageForRead(ansiPath);
    result = read(*image);
  }
  return result;
}

template <typename Edit>
BOOL PosixProfileStore::Impl::Modify(const char* ansiPath, Edit&& edit) {
  const std::string& path = files.NativePath(ansiPath);
  if (batch && batch->session.path == path) {
    if (batch->error != kErrorSuccess) return Fail(batch->error);
    // A write that changes nothing in a missing file still creates it, empty, as on Windows.
    batch->dirty |= edit(*batch->session.image) || !batch->session.old.exists;
    return Succeed();
  }
  if (path.empty()) return Fail(kErrorPathNotFound);  // no file named
  StoreSession session;
  session.path = path;
  if (DWORD error = files.Acquire(session)) return Fail(error);
  bool changed = edit(*session.image);
  if (session.image->Source().ReadFailed()) {
    // A cached image whose file went away meanwhile: never committed, the file is read anew.
    files.Forget(path);
    session.image.reset();
    session.file.Reset();
    session.held.Release();
    session.lock.Reset();  // the lock is taken anew
    if (DWORD error = files.Acquire(session)) return Fail(error);
    changed = edit(*session.image);
    if (session.image->Source().ReadFailed()) return Fail(kErrorWriteFault);
  }
  // A write that changes nothing in a missing file still creates it, empty, as on Windows.
  if (!changed && session.old.exists) {
    files.Keep(session);  // nothing to write: the image read under the lock stays cached
    return Succeed();
  }
  if (DWORD error = files.Commit(session)) return Fail(error);
  return Succeed();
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
  impl_->files.SetCacheEnabled(enabled);
}

void PosixProfileStore::SetEagerParsing(bool eager) {
  std::lock_guard guard(impl_->mutex);
  impl_->files.SetEagerParsing(eager);
}

void PosixProfileStore::SetLockTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard guard(impl_->mutex);
  impl_->files.SetLockTimeout(timeout);
}

void PosixProfileStore::SetFileReading(size_t wholeFile, size_t scanBuffer, size_t workers,
                                       size_t lookupFrom) {
  std::lock_guard guard(impl_->mutex);
  impl_->files.SetReading(IniImage::Reading{wholeFile, scanBuffer, workers, lookupFrom});
}

void PosixProfileStore::AnchorFile(std::u16string windowsName, FolderAnchor folder,
                                   std::string fileName) {
  std::lock_guard guard(impl_->mutex);
  impl_->files.Anchor(std::move(windowsName), std::move(folder), std::move(fileName));
}

FileSystemInfo PosixProfileStore::LastFileSystem() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->files.LastFileSystem();
}

void PosixProfileStore::SetFileSystem(std::optional<FileSystemInfo> info) {
  std::lock_guard guard(impl_->mutex);
  impl_->files.SetFileSystem(std::move(info));
}

DWORD PosixProfileStore::GetLastError() const {
  return tLastError;
}

DWORD PosixProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                  const char* lpDefault, char* lpReturnedString,
                                                  DWORD nSize, const char* lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  const CodePage& codePage = impl_->codePage;
  std::string_view fallback = lpDefault == nullptr ? std::string_view() : lpDefault;
  // The default loses its trailing blanks only (a tab, or blanks before one, stay).
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return impl_->ReadImage(lpFileName, [&](IniImage& image) -> DWORD {
    ListWriter list(codePage, lpReturnedString, nSize);
    if (lpAppName == nullptr) {
      image.ListSectionNames(list);
      return list.Finish();
    }
    if (lpKeyName == nullptr) {
      // The section's keys; a section without any (or none at all) gives the default instead.
      image.ListKeys(Name(lpAppName), list);
      if (!list.Empty() || fallback.empty()) return list.Finish();
      return CopyValue(codePage, fallback, lpReturnedString, nSize);
    }
    std::string_view value;
    if (image.GetValue(Name(lpAppName), Name(lpKeyName), value, nSize)) {
      return CopyValue(codePage, Unquote(value), lpReturnedString, nSize);
    }
    return CopyValue(codePage, fallback, lpReturnedString, nSize);
  });
}

UINT PosixProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                              int32_t nDefault, const char* lpFileName) {
  auto fallback = static_cast<UINT>(nDefault);
  if (lpAppName == nullptr || lpKeyName == nullptr) return fallback;
  std::lock_guard guard(impl_->mutex);
  return impl_->ReadImage(lpFileName, [&](IniImage& image) -> UINT {
    std::string_view value;
    // Every digit counts (the value wraps), so the value is not cut.
    if (!image.GetValue(Name(lpAppName), Name(lpKeyName), value, SIZE_MAX / 8)) return fallback;
    value = Unquote(value);
    return value.empty() ? fallback : ReadInteger(value);
  });
}

BOOL PosixProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                   const char* lpString, const char* lpFileName) {
  if (lpFileName == nullptr) return Fail(kErrorInvalidParameter);
  // Win32 takes all-null arguments as "flush"; nothing is ever held back outside a batch.
  if (lpAppName == nullptr) {
    return lpKeyName == nullptr && lpString == nullptr ? Succeed() : Fail(kErrorInvalidParameter);
  }
  // Each text measured once: a history's commit makes tens of thousands of these calls.
  const std::string_view sectionText = lpAppName;
  const std::string_view keyText = lpKeyName == nullptr ? std::string_view() : lpKeyName;
  const std::string_view valueText = lpString == nullptr ? std::string_view() : lpString;
  if (!KeepsStructure(sectionText, lpKeyName == nullptr ? nullptr : &keyText,
                      lpString == nullptr ? nullptr : &valueText)) {
    return Fail(kErrorInvalidParameter);
  }
  std::lock_guard guard(impl_->mutex);
  const std::string_view section = TrimCallerName(sectionText);
  if (lpKeyName == nullptr) {
    return impl_->Modify(lpFileName, [&](IniImage& image) { return image.DeleteSection(section); });
  }
  const std::string_view key = TrimCallerName(keyText);
  if (lpString == nullptr) {
    return impl_->Modify(lpFileName,
                         [&](IniImage& image) { return image.DeleteKey(section, key); });
  }
  return impl_->Modify(lpFileName,
                       [&](IniImage& image) { return image.SetValue(section, key, valueText); });
}

DWORD PosixProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                   DWORD nSize, const char* lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  return impl_->ReadImage(lpFileName, [&](IniImage& image) -> DWORD {
    ListWriter list(impl_->codePage, lpReturnedString, nSize);
    if (lpAppName != nullptr) image.ListLines(Name(lpAppName), list);
    return list.Finish();
  });
}

DWORD PosixProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                        const char* lpFileName) {
  if (lpszReturnBuffer == nullptr || nSize == 0) return 0;
  std::lock_guard guard(impl_->mutex);
  return impl_->ReadImage(lpFileName, [&](IniImage& image) -> DWORD {
    if (!image.HasFile()) {
      // No file: one NUL at the start, the next byte as it was (as Windows leaves it).
      lpszReturnBuffer[0] = '\0';
      return 0;
    }
    ListWriter list(impl_->codePage, lpszReturnBuffer, nSize);
    image.ListSectionNames(list);
    return list.Finish(true);
  });
}

BOOL PosixProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                    const char* lpFileName) {
  if (lpFileName == nullptr || lpAppName == nullptr) return Fail(kErrorInvalidParameter);
  if (!KeepsStructure(lpAppName, lpString)) return Fail(kErrorInvalidParameter);
  std::lock_guard guard(impl_->mutex);
  std::string_view section = Name(lpAppName);
  if (lpString == nullptr) {
    return impl_->Modify(lpFileName, [&](IniImage& image) { return image.DeleteSection(section); });
  }
  std::vector<std::string_view> entries;
  for (const char* entry = lpString; *entry != '\0'; entry += std::strlen(entry) + 1) {
    entries.emplace_back(entry);
  }
  return impl_->Modify(lpFileName,
                       [&](IniImage& image) { return image.ReplaceSection(section, entries); });
}

void PosixProfileStore::BeginBatch(const char* lpFileName) {
  std::lock_guard guard(impl_->mutex);
  ++impl_->batchDepth;
  if (impl_->batch || lpFileName == nullptr) return;  // one batch at a time; inner ones join it
  StoreBatch& batch = impl_->batch.emplace();
  batch.session.path = impl_->files.NativePath(lpFileName);
  batch.error =
      batch.session.path.empty() ? kErrorPathNotFound : impl_->files.Acquire(batch.session);
}

BOOL PosixProfileStore::EndBatch() {
  std::lock_guard guard(impl_->mutex);
  if (impl_->batchDepth == 0) return Succeed();
  if (--impl_->batchDepth > 0 || !impl_->batch) return Succeed();
  StoreBatch& batch = *impl_->batch;
  DWORD error = batch.error;
  if (error == kErrorSuccess && batch.session.image->Source().ReadFailed()) {
    impl_->files.Forget(batch.session.path);
    error = kErrorWriteFault;  // what the batch built on could not be read: nothing is written
  } else if (error == kErrorSuccess) {
    if (batch.dirty) {
      error = impl_->files.Commit(batch.session);
    } else {
      impl_->files.Keep(batch.session);
    }
  }
  impl_->batch.reset();  // releases the locks
  return error == kErrorSuccess ? Succeed() : Fail(error);
}

void PosixProfileStore::BeginReadBatch(const char* lpFileName) {
  std::lock_guard guard(impl_->mutex);
  if (++impl_->readBatchDepth > 1 || lpFileName == nullptr) return;  // inner ones join
  const std::string& path = impl_->files.NativePath(lpFileName);
  if (!path.empty()) impl_->files.BeginView(path);
}

BOOL PosixProfileStore::GetFileVersion(const char* lpFileName, std::string& version) {
  std::lock_guard guard(impl_->mutex);
  version.clear();
  if (lpFileName == nullptr) return 0;
  const std::string& path = impl_->files.NativePath(lpFileName);
  return !path.empty() && impl_->files.Version(path, version) ? 1 : 0;
}

BOOL PosixProfileStore::EndReadBatch() {
  std::lock_guard guard(impl_->mutex);
  if (impl_->readBatchDepth == 0 || --impl_->readBatchDepth > 0) return 1;
  return impl_->files.EndView() ? 1 : 0;
}

}  // namespace velmora::platform::posix
