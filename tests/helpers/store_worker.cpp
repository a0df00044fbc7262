// One of several processes that commit batches into their own section of one shared file:
// store_worker FILE SECTION BATCHES. Exits 0 when every write and batch succeeded.
#include <cstdlib>
#include <string>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* path = argv[1];
  std::string section = argv[2];
  int batches = std::atoi(argv[3]);
  velmora::platform::posix::IconvCodePage codePage(65001);
  velmora::platform::posix::PosixProfileStore store(codePage);
  bool ok = true;
  for (int b = 0; b < batches; ++b) {
    store.BeginBatch(path);
    ok &= store.WritePrivateProfileStringA(section.c_str(), "Batch", std::to_string(b).c_str(),
                                           path) == 1;
    for (int i = 0; i < 10; ++i) {
      std::string value = section + "-" + std::to_string(b) + "-" + std::to_string(i);
      ok &= store.WritePrivateProfileStringA(section.c_str(), ("K" + std::to_string(i)).c_str(),
                                             value.c_str(), path) == 1;
    }
    ok &= store.EndBatch() == 1;
  }
  return ok ? 0 : 1;
}
