// One of several processes that commit batches into their own section of one shared file:
// store_worker FILE SECTION BATCHES. Exits 0 when every batch was committed.
#include <cstdio>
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
  // A batch that meets a told lock timeout (the others held the lock past the deadline, as on a
  // loaded machine) is committed again, as a user would press OK again; any other failure, or a
  // batch that never gets through, fails the worker.
  int timeouts = 0;
  for (int b = 0; b < batches; ++b) {
    for (int attempt = 0;; ++attempt) {
      store.BeginBatch(path);
      bool ok = store.WritePrivateProfileStringA(section.c_str(), "Batch",
                                                 std::to_string(b).c_str(), path) == 1;
      for (int i = 0; i < 10; ++i) {
        std::string value = section + "-" + std::to_string(b) + "-" + std::to_string(i);
        ok &= store.WritePrivateProfileStringA(section.c_str(), ("K" + std::to_string(i)).c_str(),
                                               value.c_str(), path) == 1;
      }
      ok &= store.EndBatch() == 1;
      if (ok) break;
      const unsigned long error = store.GetLastError();
      if (error != velmora::platform::kErrorTimeout || attempt == 20) {
        std::fprintf(stderr, "%s: batch %d failed, error %lu\n", section.c_str(), b, error);
        return 1;
      }
      ++timeouts;
    }
  }
  if (timeouts > 0)
    std::fprintf(stderr, "%s: %d told lock timeouts, retried\n", section.c_str(), timeouts);
  return 0;
}
