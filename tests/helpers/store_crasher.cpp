// Commits one version of a settings file after another, each as one batch, until it is killed:
// store_crasher FILE FIRST_VERSION.
#include <cstdlib>
#include <string>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "store_versions.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  namespace versions = velmora::test::store_versions;
  const char* path = argv[1];
  velmora::platform::posix::IconvCodePage codePage(65001);
  velmora::platform::posix::PosixProfileStore store(codePage);
  for (int version = std::atoi(argv[2]);; ++version) {
    velmora::platform::ProfileBatch batch(store, path);
    store.WritePrivateProfileStringA("S", "Version", std::to_string(version).c_str(), path);
    for (int i = 0; i < versions::kKeys; ++i) {
      store.WritePrivateProfileStringA("S", versions::Key(i).c_str(),
                                       versions::Value(version, i).c_str(), path);
    }
  }
}
