// Each call copied into a record that the worker's job owns (texts, the caller's buffer), run
// on the worker, and copied back when it ended in time. A call past its deadline keeps its
// record: the caller's memory is never touched by it again. Inside a scope, reads the image
// answers run on the caller and the batch's writes cross together (the header says when).
#include "platform/posix/store/DeadlineProfileStore.h"

#include <string>

#include "platform/ProfileStoreRules.h"
#include "platform/posix/store/DeadlineCall.h"
#include "platform/posix/store/FileAccess.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace velmora::platform::posix {
namespace {

// Like the store's own, the last error belongs to the calling thread.
thread_local DWORD tLastError = kErrorSuccess;

// The answer of a write or a batch end that did not finish in time. It does not prove that nothing
// was written, as a call left behind on the worker may still complete.
BOOL GiveUp() {
  tLastError = kErrorSemTimeout;
  return 0;
}

}  // namespace

void DeadlineProfileStore::Call::Run() {
  // A null buffer stays null for the store, while a buffer of size 0 still gets a valid pointer,
  // since TakeBuffer keeps at least one byte.
  char* out = hasBuffer ? buffer.data() : nullptr;
  switch (op) {
    case Op::kGetString:
      result =
          store.GetPrivateProfileStringA(app.get(), key.get(), value.get(), out, size, file.get());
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
      result =
          static_cast<DWORD>(store.WritePrivateProfileSectionA(app.get(), value.get(), file.get()));
      break;
    // The begin calls give no result, so the record's result field still holds the value of an
    // earlier call.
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
    case Op::kHeldWrites:
      RunHeld();
      // RunHeld sets result and error itself. Going on to the line after the switch would replace
      // the first failure's error with that of the last write.
      return;
  }
  // Fetched here because the store's last error belongs to the thread that made the call, which is
  // the worker; the caller could not ask for it afterwards.
  error = store.GetLastError();
}

void DeadlineProfileStore::Call::RunHeld() {
  result = 1;
  error = kErrorSuccess;
  for (const HeldWrite& write : heldWrites) {
    // The write stands first in the condition so that it runs whatever happened before it. If the
    // second and fourth of five writes fail, all five are still tried, result is 0 and error is
    // that of the second.
    if (store.WritePrivateProfileStringA(Held(write.app), Held(write.key), Held(write.value),
                                         file.get()) == 0 &&
        result != 0) {
      result = 0;
      error = store.GetLastError();
    }
  }
}

// The wrapped store is held by reference and must outlive this object. gaveUp_ is a separate store
// that answers reads once a call was given up. The shortcuts on the calling thread depend on
// NeedsFile being thrown, so ownStore_ allows them only for a PosixProfileStore.
DeadlineProfileStore::DeadlineProfileStore(ProfileStore& store, const CodePage& codePage)
    : store_(store),
      gaveUp_(std::make_unique<PosixProfileStore>(codePage)),
      call_(std::make_shared<Call>(store)),
      ownStore_(dynamic_cast<PosixProfileStore*>(&store) != nullptr) {}

DeadlineProfileStore::~DeadlineProfileStore() {
  // A batch left open: what it held reaches the store, whose own end then decides.
  std::lock_guard guard(mutex_);
  RunHeldWrites();
}

void DeadlineProfileStore::SetDeadlines(Deadlines deadlines) {
  std::lock_guard guard(mutex_);
  deadlines_ = deadlines;
}

void DeadlineProfileStore::SetBatchHandOver(bool on) {
  std::lock_guard guard(mutex_);
  // Writes held under the old setting run before it changes.
  RunHeldWrites();
  handOver_ = on;
}

bool DeadlineProfileStore::Stuck() const {
  std::lock_guard guard(mutex_);
  return worker_.Stuck();
}

bool DeadlineProfileStore::WaitForAbandonedCall(std::chrono::milliseconds most) {
  std::lock_guard guard(mutex_);
  // Waits with mutex_ held, so other threads' calls on this store block meanwhile, for as long as
  // most allows.
  return worker_.WaitForAbandoned(FileWorker::Clock::now() + most);
}

FileWorker::Clock::time_point DeadlineProfileStore::DeadlineFor(
    std::chrono::milliseconds limit) const {
  // Inside a scope the limit is ignored: the calls share the deadline set by the outermost begin,
  // so ten slow calls in one batch use up one limit together, not ten.
  return scopeDepth_ > 0 ? scopeDeadline_ : FileWorker::Clock::now() + limit;
}

// The record is reused, so the caller must set the fields its op reads; others keep the values of
// earlier calls. The reference holds only until Run: when that returns false, call_ is a new
// record and the old one belongs to the worker.
DeadlineProfileStore::Call& DeadlineProfileStore::NextCall(int op) {
  // Whatever runs next runs after the writes held before it.
  RunHeldWrites();
  call_->op = static_cast<Call::Op>(op);
  return *call_;
}

bool DeadlineProfileStore::Run(std::chrono::milliseconds limit) {
  if (worker_.Run(call_, DeadlineFor(limit))) return true;
  // The abandoned call keeps its record; later calls fill one of their own (never run).
  call_ = std::make_shared<Call>(store_);
  return false;
}

// Answers a read on the calling thread, without crossing to the worker. False means that nothing
// was answered and the caller must send the read through the worker. A stuck worker rules this
// out, because its abandoned call may still be inside the store.
template <typename Read>
bool DeadlineProfileStore::ReadOnCaller(Read&& read, DWORD& result) {
  if (!ownStore_ || !handOver_ || scopeDepth_ == 0 || worker_.Stuck()) return false;
  // The read must see the writes held before it.
  if (!RunHeldWrites()) return false;
  try {
    // While this object lives, a call that would need the file throws NeedsFile instead of
    // blocking this thread on it.
    MemoryOnlyCall memoryOnly;
    result = static_cast<DWORD>(read());
    return true;
  } catch (const NeedsFile&) {
    return false;
  }
}

// The write counterpart of ReadOnCaller. False means the write has not been taken and must be held
// or sent to the worker.
template <typename Write>
bool DeadlineProfileStore::WriteOnCaller(Write&& write, const char* lpFileName, DWORD& result) {
  // Only a write our store holds in its batch's image stays off the file system: one of the
  // batch's file, once the batch is known to have begun; and none while writes are held.
  if (!ownStore_ || !handOver_ || batchDepth_ == 0 || !batchWritable_ || worker_.Stuck() ||
      call_->HoldsWrites() || lpFileName == nullptr || batchFile_ != lpFileName) {
    return false;
  }
  try {
    MemoryOnlyCall memoryOnly;
    result = static_cast<DWORD>(write());
  } catch (const NeedsFile&) {
    return false;
  }
  // The store ran on this very thread, so its last error can be asked for directly, unlike after
  // Run.
  tLastError = store_.GetLastError();
  return true;
}

// Sends the held writes to the worker as one job. False means they did not end in time; true also
// covers an empty queue and writes that ran but failed, whose error goes to heldError_.
bool DeadlineProfileStore::RunHeldWrites() {
  if (!call_->HoldsWrites()) return true;
  call_->op = Call::Op::kHeldWrites;
  // One file name is enough for all of them, since HoldWrite takes only writes to the batch's
  // file.
  call_->file.Set(batchFile_.c_str());
  if (!Run(deadlines_.write)) return false;  // the abandoned record keeps them
  // Callers were already told that these writes succeeded, so the first error is kept until
  // EndBatch can report it.
  if (call_->result == 0 && heldError_ == kErrorSuccess) heldError_ = call_->error;
  // The record is used again, and writes left in it would run a second time.
  call_->DropHeld();
  return true;
}

bool DeadlineProfileStore::HoldWrite(const char* lpAppName, const char* lpKeyName,
                                     const char* lpString, const char* lpFileName) {
  // Holding a write means reporting success before it has run, so it waits until one write to this
  // file has succeeded within the batch.
  if (!handOver_ || batchDepth_ == 0 || !batchWritable_ || worker_.Stuck()) return false;
  if (lpAppName == nullptr || lpFileName == nullptr || batchFile_ != lpFileName) return false;
  if (!KeepsStructure(lpAppName, lpKeyName, lpString)) return false;
  call_->Hold(lpAppName, lpKeyName, lpString);
  return true;
}

// The first successful write to the batch's file opens both shortcuts. Write 1 crosses to the
// worker and sets batchWritable_; write 2 is tried on the caller and, if it needs the file, held;
// write 3 then goes straight to the held ones, which keeps the order.
void DeadlineProfileStore::WriteRan(const char* lpFileName, bool written) {
  if (written && batchDepth_ > 0 && batchNamed_ && lpFileName != nullptr &&
      batchFile_ == lpFileName) {
    batchWritable_ = true;
  }
}

DWORD DeadlineProfileStore::GetLastError() const {
  // Needs no lock, as the value is the calling thread's own.
  return tLastError;
}

DWORD DeadlineProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                     const char* lpDefault, char* lpReturnedString,
                                                     DWORD nSize, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  DWORD answer = 0;
  if (ReadOnCaller(
          [&] {
            return store_.GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault,
                                                   lpReturnedString, nSize, lpFileName);
          },
          answer)) {
    return answer;
  }
  Call& call = NextCall(static_cast<int>(Call::Op::kGetString));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  // For this op the value field carries the default.
  call.value.Set(lpDefault);
  call.file.Set(lpFileName);
  call.TakeBuffer(lpReturnedString, nSize);
  if (!Run(deadlines_.read)) {
    // Fills the caller's buffer from the default through the separate store; store_ may still be
    // in use by the abandoned call.
    return gaveUp_->GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString,
                                             nSize, nullptr);
  }
  call.GiveBuffer(lpReturnedString);
  return call.result;
}

UINT DeadlineProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                                 int32_t nDefault, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  DWORD answer = 0;
  if (ReadOnCaller(
          [&] { return store_.GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, lpFileName); },
          answer)) {
    return answer;
  }
  Call& call = NextCall(static_cast<int>(Call::Op::kGetInt));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  call.file.Set(lpFileName);
  call.number = nDefault;
  // A negative default comes back converted to unsigned: -1 becomes the largest UINT.
  return Run(deadlines_.read) ? call.result : static_cast<UINT>(nDefault);
}

BOOL DeadlineProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                      const char* lpString,
                                                      const char* lpFileName) {
  std::lock_guard guard(mutex_);
  DWORD answer = 0;
  // Three routes in turn: into the batch's image on this thread, into the held writes, or across
  // to the worker alone. The first two need an open batch on this same file.
  if (WriteOnCaller(
          [&] {
            return store_.WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName);
          },
          lpFileName, answer)) {
    return static_cast<BOOL>(answer);
  }
  if (HoldWrite(lpAppName, lpKeyName, lpString, lpFileName)) {
    // Success is given in advance here; if the write fails later, EndBatch returns 0 with its
    // error.
    tLastError = kErrorSuccess;
    return 1;
  }
  Call& call = NextCall(static_cast<int>(Call::Op::kWriteString));
  call.app.Set(lpAppName);
  call.key.Set(lpKeyName);
  call.value.Set(lpString);
  call.file.Set(lpFileName);
  if (!Run(deadlines_.write)) return GiveUp();
  tLastError = call.error;
  WriteRan(lpFileName, call.result != 0);
  return static_cast<BOOL>(call.result);
}

DWORD DeadlineProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                      DWORD nSize, const char* lpFileName) {
  std::lock_guard guard(mutex_);
  DWORD answer = 0;
  if (ReadOnCaller(
          [&] {
            return store_.GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, lpFileName);
          },
          answer)) {
    return answer;
  }
  // NextCall has run the held writes by now, so the section read on the worker includes them.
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
  DWORD answer = 0;
  if (ReadOnCaller(
          [&] {
            return store_.GetPrivateProfileSectionNamesA(lpszReturnBuffer, nSize, lpFileName);
          },
          answer)) {
    return answer;
  }
  Call& call = NextCall(static_cast<int>(Call::Op::kGetSectionNames));
  call.file.Set(lpFileName);
  call.TakeBuffer(lpszReturnBuffer, nSize);
  if (!Run(deadlines_.read)) {
    // Takes the original buffer, which the abandoned call cannot reach because it works on its own
    // copy.
    return gaveUp_->GetPrivateProfileSectionNamesA(lpszReturnBuffer, nSize, nullptr);
  }
  call.GiveBuffer(lpszReturnBuffer);
  return call.result;
}

BOOL DeadlineProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                       const char* lpFileName) {
  std::lock_guard guard(mutex_);
  DWORD answer = 0;
  if (WriteOnCaller(
          [&] { return store_.WritePrivateProfileSectionA(lpAppName, lpString, lpFileName); },
          lpFileName, answer)) {
    return static_cast<BOOL>(answer);
  }
  // Section writes are not held: one that cannot run on the caller crosses at once, after the
  // writes held before it.
  Call& call = NextCall(static_cast<int>(Call::Op::kWriteSection));
  call.app.Set(lpAppName);
  // The value is a list, and a plain Set would stop at its first NUL. "a=1", "b=2" and the empty
  // end entry are copied as 4 + 4 + 1 = 9 bytes.
  call.value.SetList(lpString);
  call.file.Set(lpFileName);
  if (!Run(deadlines_.write)) return GiveUp();
  tLastError = call.error;
  WriteRan(lpFileName, call.result != 0);
  return static_cast<BOOL>(call.result);
}

void DeadlineProfileStore::BeginBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  // scopeDepth_ counts write and read batches together, and only the outermost sets the deadline.
  // A read batch opened inside a write batch therefore runs on the write limit.
  if (scopeDepth_++ == 0) scopeDeadline_ = FileWorker::Clock::now() + deadlines_.write;
  // A nested batch keeps the outer one's file, flags and held error, even when it names another
  // file.
  if (batchDepth_++ == 0) {
    batchNamed_ = lpFileName != nullptr;
    batchFile_ = batchNamed_ ? lpFileName : "";
    batchWritable_ = false;
    heldError_ = kErrorSuccess;
  }
  NextCall(static_cast<int>(Call::Op::kBeginBatch)).file.Set(lpFileName);
  Run(deadlines_.write);
}

BOOL DeadlineProfileStore::EndBatch() {
  std::lock_guard guard(mutex_);
  // NextCall runs the held writes while the store's batch is still open and the scope's deadline
  // still applies. After that heldError_ is complete.
  Call& call = NextCall(static_cast<int>(Call::Op::kEndBatch));
  const bool ended = Run(deadlines_.write);
  // The depths go down after a timeout too, so that begins and ends stay paired. The test keeps an
  // end without a begin from going below zero.
  if (scopeDepth_ > 0) --scopeDepth_;
  // Copied first, because closing the outermost batch resets it.
  const DWORD heldError = heldError_;
  // The end of an inner batch leaves heldError_ alone, so the failure is reported by the outermost
  // end.
  if (batchDepth_ > 0 && --batchDepth_ == 0) {
    batchNamed_ = batchWritable_ = false;
    heldError_ = kErrorSuccess;
  }
  if (!ended) return GiveUp();
  tLastError = call.error;
  // A held write that failed when it ran (its result was given as 1): the batch says so.
  if (call.result != 0 && heldError != kErrorSuccess && batchDepth_ == 0) {
    tLastError = heldError;
    return 0;
  }
  return static_cast<BOOL>(call.result);
}

void DeadlineProfileStore::BeginReadBatch(const char* lpFileName) {
  std::lock_guard guard(mutex_);
  // The read limit applies only when no scope is open yet; inside one, its deadline stands.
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
