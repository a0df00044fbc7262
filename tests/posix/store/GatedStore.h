// A profile store that passes every call to another one through a gate: closed, each call waits
// inside (as a call waits in the kernel for a server that stopped answering) until it opens;
// each call can also be made slow. Counts the calls that came in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ProfileStore.h"

namespace velmora::test {

class GatedStore : public platform::ProfileStore {
 public:
  explicit GatedStore(platform::ProfileStore& inner) : inner_(inner) {}

  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      closeAt_ = -1;
    }
    changed_.notify_all();
  }
  // Lets the next `calls` calls through, then closes: a server that stops in the middle of a load.
  void CloseAfter(int calls) {
    std::lock_guard lock(mutex_);
    closeAt_ = entered_ + calls;
  }
  void SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }
  int Entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  platform::DWORD GetPrivateProfileStringA(const char* a, const char* k, const char* d, char* b,
                                           platform::DWORD n, const char* f) override {
    Pass pass(*this);
    return inner_.GetPrivateProfileStringA(a, k, d, b, n, f);
  }
  platform::UINT GetPrivateProfileIntA(const char* a, const char* k, int32_t d,
                                       const char* f) override {
    Pass pass(*this);
    return inner_.GetPrivateProfileIntA(a, k, d, f);
  }
  platform::BOOL WritePrivateProfileStringA(const char* a, const char* k, const char* v,
                                            const char* f) override {
    Pass pass(*this);
    return inner_.WritePrivateProfileStringA(a, k, v, f);
  }
  platform::DWORD GetPrivateProfileSectionA(const char* a, char* b, platform::DWORD n,
                                            const char* f) override {
    Pass pass(*this);
    return inner_.GetPrivateProfileSectionA(a, b, n, f);
  }
  platform::DWORD GetPrivateProfileSectionNamesA(char* b, platform::DWORD n,
                                                 const char* f) override {
    Pass pass(*this);
    return inner_.GetPrivateProfileSectionNamesA(b, n, f);
  }
  platform::BOOL WritePrivateProfileSectionA(const char* a, const char* v, const char* f) override {
    Pass pass(*this);
    return inner_.WritePrivateProfileSectionA(a, v, f);
  }
  void BeginBatch(const char* f) override {
    Pass pass(*this);
    inner_.BeginBatch(f);
  }
  platform::BOOL EndBatch() override {
    Pass pass(*this);
    return inner_.EndBatch();
  }
  void BeginReadBatch(const char* f) override {
    Pass pass(*this);
    inner_.BeginReadBatch(f);
  }
  platform::BOOL EndReadBatch() override {
    Pass pass(*this);
    return inner_.EndReadBatch();
  }
  platform::BOOL GetFileVersion(const char* f, std::string& version) override {
    Pass pass(*this);
    return inner_.GetFileVersion(f, version);
  }
  platform::DWORD GetLastError() const override { return inner_.GetLastError(); }

 private:
  // Waits at the gate on the way in.
  struct Pass {
    explicit Pass(GatedStore& store) : store_(store) {
      std::unique_lock lock(store_.mutex_);
      if (store_.entered_ == store_.closeAt_) store_.open_ = false;
      ++store_.entered_;
      store_.changed_.wait(lock, [&] { return store_.open_; });
      const auto delay = store_.delay_;
      lock.unlock();
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
    }
    GatedStore& store_;
  };

  platform::ProfileStore& inner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::chrono::milliseconds delay_{0};
  int entered_ = 0;
  int closeAt_ = -1;  // the call that finds the gate closed (CloseAfter)
};

}  // namespace velmora::test
