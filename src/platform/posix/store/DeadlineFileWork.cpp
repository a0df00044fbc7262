// The deadline store's work on its files beyond the profile calls: other work on the settings'
// folder, the file's version, and whether the store gave up.
#include <memory>
#include <string>

#include "platform/posix/store/DeadlineProfileStore.h"

namespace velmora::platform::posix {

bool DeadlineProfileStore::RunFileWork(std::function<void()> work) {
  std::lock_guard guard(mutex_);
  if (!RunHeldWrites()) return false;
  return worker_.Run(std::move(work), DeadlineFor(deadlines_.read));
}

BOOL DeadlineProfileStore::GetFileVersion(const char* lpFileName, std::string& version) {
  version.clear();
  if (lpFileName == nullptr) return 0;
  // The job owns its inputs and its answer: one left behind at the deadline touches nothing of
  // the caller's.
  struct Asked {
    std::string file, version;
    BOOL known = 0;
  };
  auto asked = std::make_shared<Asked>();
  asked->file = lpFileName;
  if (!RunFileWork([asked, &store = store_] {
        asked->known = store.GetFileVersion(asked->file.c_str(), asked->version);
      })) {
    return 0;
  }
  version = asked->version;
  return asked->known;
}

BOOL DeadlineProfileStore::FileTimedOut(const char* /*lpFileName*/) {
  std::lock_guard guard(mutex_);
  return worker_.Stuck() ? 1 : 0;
}

}  // namespace velmora::platform::posix
