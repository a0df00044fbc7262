// A profile store whose every call has a deadline: the calls run on a thread of their own
// (FileWorker), so that a file system that stopped answering holds that thread, never the
// caller. Past a deadline the store gives up on its files for the rest of the process.
//
// Inside a batch or a read batch, what needs no file stays off the worker: over our own store
// (PosixProfileStore), a read is answered on the caller's thread when the batch's image holds the
// answer, and so is a write of the batch once its first write (which always crosses) showed that
// the batch began; such a call stops at its first file access, before touching any file, and
// goes to the worker. The batch's WritePrivateProfileStringA calls that do need the file (and
// those over another store) are held and handed to the worker together, at the next other call.
// A held write's result is known without the file: a write held in a batch fails only for its
// arguments (checked here) or because the batch could not begin, as our store's batches do.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/CodePage.h"
#include "platform/ProfileStore.h"
#include "platform/posix/store/FileWorker.h"

namespace velmora::platform::posix {

class PosixProfileStore;

class DeadlineProfileStore : public ProfileStore {
 public:
  struct Deadlines {
    // A read, a read batch, or work on the settings' folder (finding it, anchoring the file).
    std::chrono::milliseconds read{10000};
    // A write or a whole batch: the lock (which waits up to 5 s for another process by
    // itself), the read under it, the new file, its flush and the rename.
    std::chrono::milliseconds write{15000};
  };

  // Calls reach store on the worker's thread. A call abandoned past its deadline still runs
  // there: whoever owns store and codePage keeps them alive while Stuck() (the process ends
  // without freeing them). codePage gives the answers of a store that gave up.
  DeadlineProfileStore(ProfileStore& store, const CodePage& codePage);
  ~DeadlineProfileStore() override;

  DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                 const char* lpDefault, char* lpReturnedString, DWORD nSize,
                                 const char* lpFileName) override;
  UINT GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName, int32_t nDefault,
                             const char* lpFileName) override;
  BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                  const char* lpString, const char* lpFileName) override;
  DWORD GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString, DWORD nSize,
                                  const char* lpFileName) override;
  DWORD GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                       const char* lpFileName) override;
  BOOL WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                   const char* lpFileName) override;
  // A batch, and a read batch, have one deadline for all their calls, from their beginning.
  void BeginBatch(const char* lpFileName) override;
  BOOL EndBatch() override;
  void BeginReadBatch(const char* lpFileName) override;
  BOOL EndReadBatch() override;
  // On the worker, within the read deadline; 0 when it passed.
  BOOL GetFileVersion(const char* lpFileName, std::string& version) override;
  BOOL FileTimedOut(const char* lpFileName) override;
  DWORD GetLastError() const override;

  // Runs other work on the files of this store (finding the settings folder) on the same
  // thread, within the read deadline; false when it did not end in time, and the store has
  // then given up. The work must own what it uses.
  bool RunFileWork(std::function<void()> work);

  void SetDeadlines(Deadlines deadlines);
  // On (the default): reads answered on the caller and writes held inside batches, as above;
  // off: every call crosses to the worker on its own (for comparisons).
  void SetBatchHandOver(bool on);
  // Whether a call outlived its deadline (the store has given up on its files).
  bool Stuck() const;
  // Waits at most `most` for a call left past its deadline to end (its server answered again);
  // true when none still runs, so that what it uses may go.
  bool WaitForAbandonedCall(std::chrono::milliseconds most);

 private:
  struct Call;
  // The record of the next call, its operation set (a Call::Op).
  Call& NextCall(int op);
  // Runs that call within the deadline of the scope open, else within now + limit. False: it
  // timed out (or the store had given up already).
  bool Run(std::chrono::milliseconds limit);
  FileWorker::Clock::time_point DeadlineFor(std::chrono::milliseconds limit) const;
  // Runs read (a call of store_ on this thread) when a scope is open and the store is our own;
  // false when it was not run or needed the file (then nothing of it counts).
  template <typename Read>
  bool ReadOnCaller(Read&& read, DWORD& result);
  // Runs write (a call of store_ on this thread) when our store's open batch holds it in its
  // image; false when it was not run or needed the file (then it changed nothing).
  template <typename Write>
  bool WriteOnCaller(Write&& write, const char* lpFileName, DWORD& result);
  // Hands the held writes to the worker; false when that timed out.
  bool RunHeldWrites();
  // Holds a write of the batch's file whose result is known (1); false: it is to be run.
  bool HoldWrite(const char* lpAppName, const char* lpKeyName, const char* lpString,
                 const char* lpFileName);
  // After a write that ran: a success within the batch, on its file, lets the next ones be held.
  void WriteRan(const char* lpFileName, bool written);

  ProfileStore& store_;
  std::unique_ptr<PosixProfileStore> gaveUp_;  // the answers of a store with no file
  mutable std::mutex mutex_;                   // one caller at a time
  FileWorker worker_;
  Deadlines deadlines_;
  int scopeDepth_ = 0;  // batches and read batches begun and not yet ended
  FileWorker::Clock::time_point scopeDeadline_;
  std::shared_ptr<Call> call_;  // reused from call to call; an abandoned call keeps its own
  bool ownStore_;               // store_ is a PosixProfileStore (its reads honour MemoryOnlyCall)
  bool handOver_ = true;
  int batchDepth_ = 0;       // write batches begun and not yet ended
  bool batchNamed_ = false;  // the outermost batch named a file: batchFile_
  std::string batchFile_;
  bool batchWritable_ = false;       // a write of the batch succeeded: later ones are held
  DWORD heldError_ = kErrorSuccess;  // why a held write failed when it ran (not expected)
};

}  // namespace velmora::platform::posix
