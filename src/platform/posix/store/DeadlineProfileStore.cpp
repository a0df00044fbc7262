// Each call copied into a record that the worker's job owns (texts, the caller's buffer), run
// on the worker, and copied back when it ended in time. A call past its deadline keeps its
// record: the caller's memory is never touched by it again.
#include "platform/posix/store/DeadlineProfileStore.h"

#include <algorithm>
#include <cstdint>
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

// One call of the inner store: its arguments copied, run on the worker, its results kept.
struct DeadlineProfileStore::Call : FileWorker::Job {
  enum class Op {
    kGetString,
    kGetInt,
    kWriteString,
    kGetSection,
    kGetSectionNames,
    kWriteSection,
    kBeginBatch,
    kEndBatch,
    kBeginReadBatch,
    kEndReadBatch,
  };

  explicit Call(ProfileStore& inner) : store(inner) {}

  void Run() override {
    char* out = hasBuffer ? buffer.data() : nullptr;
    switch (op) {
      case Op::kGetString:
        result = store.GetPrivateProfileStringA(app.get(), key.get(), value.get(), out, size,
                                                file.get());
        break;
      case Op::kGetInt:
        result = store.GetPrivateProfileIntA(app.get(), key.get(), number, file.get());
        break;
      case Op::kWriteString:
        result = static_cast<DWORD>(
            store.WritePrivateProfileStringA(app.get(), key.get(), value.get(), file.get()));
        break;
      case Op::kGetSection:
        result = store.GetPrivateProfileSectionA(app.get(), out, size, file.get());
        break;
      case Op::kGetSectionNames:
        result = store.GetPrivateProfileSectionNamesA(out, size, file.get());
        break;
      case Op::kWriteSection:
        result = static_cast<DWORD>(
            store.WritePrivateProfileSectionA(app.get(), value.get(), file.get()));
        break;
      case Op::kBeginBatch:
        store.BeginBatch(file.get());
        break;
      case Op::kEndBatch:
        result = static_cast<DWORD>(store.EndBatch());
        break;
      case Op::kBeginReadBatch:
        store.BeginReadBatch(file.get());
        break;
      case Op::kEndReadBatch:
        result = static_cast<DWORD>(store.EndReadBatch());
        break;
    }
    error = store.GetLastError();
  }

  // The caller's buffer as it is, so that the bytes the function leaves alone stay as they were.
  void TakeBuffer(const char* from, DWORD bytes) {
    hasBuffer = from != nullptr;
    size = bytes;
    if (!hasBuffer) return;
    if (buffer.size() < bytes || buffer.empty()) buffer.resize(bytes == 0 ? 1 : bytes);
    std::memcpy(buffer.data(), from, bytes);
  }
  // What the function wrote: the count and a NUL, or two for a list (DWORDs are small enough).
  void GiveBuffer(char* to) const {
    if (to == nullptr) return;
    const uint64_t written = std::min<uint64_t>(size, uint64_t{result} + 2);
    std::memcpy(to, buffer.data(), static_cast<size_t>(written));
  }

  ProfileStore& store;
  Op op = Op::kGetString;
  Text app, key, value, file;
  std::vector<char> buffer;
  bool hasBuffer = false;
  DWORD size = 0;
  int32_t number = 0;
  DWORD result = 0;
  DWORD error = kErrorSuccess;
};

DeadlineProfileStore::DeadlineProfileStore(ProfileStore& store, const CodePage& codePage)
    : store_(store),
      gaveUp_(std::make_unique<PosixProfileStore>(codePage)),
      call_(std::make_shared<Call>(store)) {}

DeadlineProfileStore::~DeadlineProfileStore() = default;

void DeadlineProfileStore::SetDeadlines(Deadlines deadlines) {
  std::lock_guard guard(mutex_);
  deadlines_ = deadlines;
}

bool DeadlineProfileStore::Stuck() const {
  std::lock_guard guard(mutex_);
  return worker_.Stuck();
}

bool DeadlineProfileStore::WaitForAbandonedCall(std::chrono::milliseconds most) {
  std::lock_guard guard(mutex_);
  return worker_.WaitForAbandoned(FileWorker::Clock::now() + most);
}

FileWorker::Clock::time_point DeadlineProfileStore::DeadlineFor(
    std::chrono::milliseconds limit) const {
  return scopeDepth_ > 0 ? scopeDeadline_ : FileWorker::Clock::now() + limit;
}

DeadlineProfileStore::Call& DeadlineProfileStore::NextCall(int op) {
  call_->op = static_cast<Call::Op>(op);
  return *call_;
}

bool DeadlineProfileStore::Run(std::chrono::milliseconds limit) {
  if (worker_.Run(call_, DeadlineFor(limit))) return true;
  // The abandoned call keeps its record; later calls fill one of their own (never run).
  call_ = std::make_shared<Call>(store_);
  return false;
}

bool DeadlineProfileStore::RunFileWork(std::function<void()> work) {
  std::lock_guard guard(mutex_);
  return worker_.Run(std::move(work), DeadlineFor(deadlines_.read));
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
  Call& call = NextCall(static_cast<int>(Call::Op::kGetString));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  call.value.Set(lpDefault);
  call.file.Set(lpFileName);
  call.TakeBuffer(lpReturnedString, nSize);
  if (!Run(deadlines_.read)) {
    return gaveUp_->GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString,
                                             nSize, nullptr);
  }
  call.GiveBuffer(lpReturnedString);
  return call.result;
}

UINT DeadlineProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                                 int32_t nDefault, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kGetInt));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  call.file.Set(lpFileName);
  call.number = nDefault;
  return Run(deadlines_.read) ? call.result : static_cast<UINT>(nDefault);
}

BOOL DeadlineProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                      const char* lpString,
                                                      const char* lpFileName) {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kWriteString));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  call.value.Set(lpString);
  call.file.Set(lpFileName);
  if (!Run(deadlines_.write)) return GiveUp();
  tLastError = call.error;
  return static_cast<BOOL>(call.result);
}

DWORD DeadlineProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                      DWORD nSize, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kGetSection));
  call.app.Set(lpAppName);
  call.file.Set(lpFileName);
  call.TakeBuffer(lpReturnedString, nSize);
  if (!Run(deadlines_.read)) {
    return gaveUp_->GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, nullptr);
  }
  call.GiveBuffer(lpReturnedString);
  return call.result;
}

DWORD DeadlineProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                           const char* lpFileName) {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kGetSectionNames));
  call.file.Set(lpFileName);
  call.TakeBuffer(lpszReturnBuffer, nSize);
  if (!Run(deadlines_.read)) {
    return gaveUp_->GetPrivateProfileSectionNamesA(lpszReturnBuffer, nSize, nullptr);
  }
  call.GiveBuffer(lpszReturnBuffer);
  return call.result;
}

BOOL DeadlineProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                       const char* lpFileName) {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kWriteSection));
  call.app.Set(lpAppName);
  call.value.SetList(lpString);
  call.file.Set(lpFileName);
  if (!Run(deadlines_.write)) return GiveUp();
  tLastError = call.error;
  return static_cast<BOOL>(call.result);
}

void DeadlineProfileStore::BeginBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  if (scopeDepth_++ == 0) scopeDeadline_ = FileWorker::Clock::now() + deadlines_.write;
  NextCall(static_cast<int>(Call::Op::kBeginBatch)).file.Set(lpFileName);
  Run(deadlines_.write);
}

BOOL DeadlineProfileStore::EndBatch() {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kEndBatch));
  const bool ended = Run(deadlines_.write);
  if (scopeDepth_ > 0) --scopeDepth_;
  if (!ended) return GiveUp();
  tLastError = call.error;
  return static_cast<BOOL>(call.result);
}

void DeadlineProfileStore::BeginReadBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  if (scopeDepth_++ == 0) scopeDeadline_ = FileWorker::Clock::now() + deadlines_.read;
  NextCall(static_cast<int>(Call::Op::kBeginReadBatch)).file.Set(lpFileName);
  Run(deadlines_.read);
}

BOOL DeadlineProfileStore::EndReadBatch() {
  std::lock_guard guard(mutex_);
  Call& call = NextCall(static_cast<int>(Call::Op::kEndReadBatch));
  const bool ended = Run(deadlines_.read);
  if (scopeDepth_ > 0) --scopeDepth_;
  // Given up, the answers are the defaults however often they are read again.
  return ended ? static_cast<BOOL>(call.result) : 1;
}

}  // namespace velmora::platform::posix
