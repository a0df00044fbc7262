// This system's services for the tests, on Linux: our own store and code-page conversions.
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/SystemServices.h"

namespace velmora::test {

std::unique_ptr<platform::CodePage> MakeCodePage(platform::UINT codePage) {
  return std::make_unique<platform::posix::IconvCodePage>(codePage);
}

std::unique_ptr<platform::CodePage> MakeStoreCodePage() {
  return MakeCodePage(932);
}

std::unique_ptr<platform::ProfileStore> MakeSystemStore(const platform::CodePage& codePage) {
  return std::make_unique<platform::posix::PosixProfileStore>(codePage);
}

bool SystemStoreIsWine() {
  return false;
}

}  // namespace velmora::test
