// The process's environment writers, made to wait for the start-up threads that read it. The
// functions below take the place of the C library's for every library of the process (an
// executable's definitions come first in the dynamic linker's lookup) and call the C library's
// own once no reader is running.
#include "platform/qt/EnvironmentReaders.h"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>

namespace velmora::platform::qt {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::condition_variable& Ended() {
  static std::condition_variable ended;
  return ended;
}
int gReaders = 0;
thread_local bool tReader = false;

void WaitForReaders() {
  if (tReader) return;
  std::unique_lock<std::mutex> lock(Lock());
  Ended().wait(lock, [] { return gReaders == 0; });
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void BeginEnvironmentReader() noexcept {
  std::lock_guard<std::mutex> lock(Lock());
  ++gReaders;
}

void MarkEnvironmentReaderThread() noexcept {
  tReader = true;
}

void EndEnvironmentReader() noexcept {
  {
    std::lock_guard<std::mutex> lock(Lock());
    --gReaders;
    tReader = false;
  }
  Ended().notify_all();
}

}  // namespace velmora::platform::qt

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  using Setenv = int (*)(const char*, const char*, int);
  static const auto next = velmora::platform::qt::Next<Setenv>("setenv");
  velmora::platform::qt::WaitForReaders();
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  using Unsetenv = int (*)(const char*);
  static const auto next = velmora::platform::qt::Next<Unsetenv>("unsetenv");
  velmora::platform::qt::WaitForReaders();
  return next(name);
}

int putenv(char* assignment) {
  using Putenv = int (*)(char*);
  static const auto next = velmora::platform::qt::Next<Putenv>("putenv");
  velmora::platform::qt::WaitForReaders();
  return next(assignment);
}

int clearenv() {
  using Clearenv = int (*)();
  static const auto next = velmora::platform::qt::Next<Clearenv>("clearenv");
  velmora::platform::qt::WaitForReaders();
  return next();
}

}  // extern "C"
