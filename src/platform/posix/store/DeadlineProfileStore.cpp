// Each call copied into a record that the worker's job owns (texts, the caller's buffer), run
// on the worker, and copied back when it ended in time. A call past its deadline keeps its
// record: the caller's memory is never touched by it again.
#include "platform/posix/store/DeadlineProfileStore.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/store/PosixProfileStore.h"

namespace velmora::platform::posix {
namespace {

// Like the store's own, the last error belongs to the calling thread.
thread_local DWORD tLastError = kErrorSuccess;

BOOL GiveUp() {
  tLastError = kErrorSemTimeout;
  return 0;
}

// A nullable C string, copied.
struct Text {
  std::string bytes;
  bool present = false;

  void Set(const char* text) {
    present = text != nullptr;
    if (present) bytes.assign(text);
  }
  // A NUL-separated list that ends in an empty entry, its final NUL kept.
  void SetList(const char* list) {
    present = list != nullptr;
    if (!present) return;
    const char* end = list;
    while (*end != '\0') end += std::strlen(end) + 1;
    bytes.assign(list, static_cast<size_t>(end - list) + 1);
  }
  const char* get() const { return present ? bytes.c_str() : nullptr; }
};

}  // namespace

struct DeadlineProfileStore::Call {
  Text app, key, value, file;
  std::vector<char> buffer;
  int32_t number = 0;
  DWORD result = 0;
  DWORD error = kErrorSuccess;

  // The caller's buffer as it is, so that the bytes the function leaves alone stay as they were.
  void TakeBuffer(const char* from, DWORD size) {
    if (from == nullptr) return;
    buffer.resize(size == 0 ? 1 : size);
    std::memcpy(buffer.data(), from, size);
  }
  void GiveBuffer(char* to, DWORD size) const {
    if (to != nullptr) std::memcpy(to, buffer.data(), size);
  }
  char* Buffer(const char* callers) { return callers == nullptr ? nullptr : buffer.data(); }
};

DeadlineProfileStore::DeadlineProfileStore(ProfileStore& store, const CodePage& codePage)
    : store_(store),
      gaveUp_(std::make_unique<PosixProfileStore>(codePage)),
      call_(std::make_shared<Call>()) {}

DeadlineProfileStore::~DeadlineProfileStore() = default;

void DeadlineProfileStore::SetDeadlines(Deadlines deadlines) {
  std::lock_guard guard(mutex_);
  deadlines_ = deadlines;
}

bool DeadlineProfileStore::Stuck() const {
  std::lock_guard guard(mutex_);
  return worker_.Stuck();
}

FileWorker::Clock::time_point DeadlineProfileStore::DeadlineFor(
    std::chrono::milliseconds limit) const {
  return scopeDepth_ > 0 ? scopeDeadline_ : FileWorker::Clock::now() + limit;
}

bool DeadlineProfileStore::Run(std::function<void()> job, std::chrono::milliseconds limit) {
  if (worker_.Run(std::move(job), DeadlineFor(limit))) return true;
  // The abandoned call keeps its record; later calls fill one of their own (never run).
  call_ = std::make_shared<Call>();
  return false;
}

bool DeadlineProfileStore::RunFileWork(std::function<void()> work) {
  std::lock_guard guard(mutex_);
  return Run(std::move(work), deadlines_.read);
}

BOOL DeadlineProfileStore::FileTimedOut(const char* /*lpFileName*/) {
  std::lock_guard guard(mutex_);
  return worker_.Stuck() ? 1 : 0;
}

DWORD DeadlineProfileStore::GetLastError() const {
  return tLastError;
}

DWORD DeadlineProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                     const char* lpDefault, char* lpReturnedString,
                                                     DWORD nSize, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->app.Set(lpAppName);
  call->key.Set(lpKeyName);
  call->value.Set(lpDefault);
  call->file.Set(lpFileName);
  call->TakeBuffer(lpReturnedString, nSize);
  const bool ended = Run(
      [&store = store_, call, caller = lpReturnedString, nSize] {
        call->result =
            store.GetPrivateProfileStringA(call->app.get(), call->key.get(), call->value.get(),
                                           call->Buffer(caller), nSize, call->file.get());
      },
      deadlines_.read);
  if (!ended) {
    return gaveUp_->GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString,
                                             nSize, nullptr);
  }
  call->GiveBuffer(lpReturnedString, nSize);
  return call->result;
}

UINT DeadlineProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                                 int32_t nDefault, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->app.Set(lpAppName);
  call->key.Set(lpKeyName);
  call->file.Set(lpFileName);
  call->number = nDefault;
  const bool ended = Run(
      [&store = store_, call] {
        call->result = store.GetPrivateProfileIntA(call->app.get(), call->key.get(), call->number,
                                                   call->file.get());
      },
      deadlines_.read);
  return ended ? call->result : static_cast<UINT>(nDefault);
}

BOOL DeadlineProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                      const char* lpString,
                                                      const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->app.Set(lpAppName);
  call->key.Set(lpKeyName);
  call->value.Set(lpString);
  call->file.Set(lpFileName);
  const bool ended = Run(
      [&store = store_, call] {
        call->result = store.WritePrivateProfileStringA(call->app.get(), call->key.get(),
                                                        call->value.get(), call->file.get());
        call->error = store.GetLastError();
      },
      deadlines_.write);
  if (!ended) return GiveUp();
  tLastError = call->error;
  return static_cast<BOOL>(call->result);
}

DWORD DeadlineProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                      DWORD nSize, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->app.Set(lpAppName);
  call->file.Set(lpFileName);
  call->TakeBuffer(lpReturnedString, nSize);
  const bool ended = Run(
      [&store = store_, call, caller = lpReturnedString, nSize] {
        call->result = store.GetPrivateProfileSectionA(call->app.get(), call->Buffer(caller), nSize,
                                                       call->file.get());
      },
      deadlines_.read);
  if (!ended) {
    return gaveUp_->GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, nullptr);
  }
  call->GiveBuffer(lpReturnedString, nSize);
  return call->result;
}

DWORD DeadlineProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                           const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->file.Set(lpFileName);
  call->TakeBuffer(lpszReturnBuffer, nSize);
  const bool ended = Run(
      [&store = store_, call, caller = lpszReturnBuffer, nSize] {
        call->result =
            store.GetPrivateProfileSectionNamesA(call->Buffer(caller), nSize, call->file.get());
      },
      deadlines_.read);
  if (!ended) return gaveUp_->GetPrivateProfileSectionNamesA(lpszReturnBuffer, nSize, nullptr);
  call->GiveBuffer(lpszReturnBuffer, nSize);
  return call->result;
}

BOOL DeadlineProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                       const char* lpFileName) {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  call->app.Set(lpAppName);
  call->value.SetList(lpString);
  call->file.Set(lpFileName);
  const bool ended = Run(
      [&store = store_, call] {
        call->result =
            store.WritePrivateProfileSectionA(call->app.get(), call->value.get(), call->file.get());
        call->error = store.GetLastError();
      },
      deadlines_.write);
  if (!ended) return GiveUp();
  tLastError = call->error;
  return static_cast<BOOL>(call->result);
}

void DeadlineProfileStore::BeginBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  if (scopeDepth_++ == 0) scopeDeadline_ = FileWorker::Clock::now() + deadlines_.write;
  std::shared_ptr<Call> call = call_;
  call->file.Set(lpFileName);
  Run([&store = store_, call] { store.BeginBatch(call->file.get()); }, deadlines_.write);
}

BOOL DeadlineProfileStore::EndBatch() {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  const bool ended = Run(
      [&store = store_, call] {
        call->result = static_cast<DWORD>(store.EndBatch());
        call->error = store.GetLastError();
      },
      deadlines_.write);
  if (scopeDepth_ > 0) --scopeDepth_;
  if (!ended) return GiveUp();
  tLastError = call->error;
  return static_cast<BOOL>(call->result);
}

void DeadlineProfileStore::BeginReadBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  if (scopeDepth_++ == 0) scopeDeadline_ = FileWorker::Clock::now() + deadlines_.read;
  std::shared_ptr<Call> call = call_;
  call->file.Set(lpFileName);
  Run([&store = store_, call] { store.BeginReadBatch(call->file.get()); }, deadlines_.read);
}

BOOL DeadlineProfileStore::EndReadBatch() {
  std::lock_guard guard(mutex_);
  std::shared_ptr<Call> call = call_;
  const bool ended =
      Run([&store = store_, call] { call->result = static_cast<DWORD>(store.EndReadBatch()); },
          deadlines_.read);
  if (scopeDepth_ > 0) --scopeDepth_;
  // Given up, the answers are the defaults however often they are read again.
  return ended ? static_cast<BOOL>(call->result) : 1;
}

}  // namespace velmora::platform::posix
