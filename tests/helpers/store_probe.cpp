// One call through the real store, for tests that need it in a process of its own (another
// user, a deadline against hangs): store_probe FILE write|batch|read [LOCK_TIMEOUT_MS [BYTES]].
// write sets [S] K=new (or a value of BYTES x), batch does so and adds B=2 in one batch; both
// print the result and GetLastError. read prints the value of [S] K (default "dflt"). hold
// begins a batch, which takes the store's locks, prints "locked" and holds them for BYTES
// seconds (a launcher that dies in the middle of its save is killed meanwhile).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* path = argv[1];
  const std::string op = argv[2];
  velmora::platform::posix::IconvCodePage codePage(65001);
  velmora::platform::posix::PosixProfileStore store(codePage);
  if (argc > 3) store.SetLockTimeout(std::chrono::milliseconds(std::atoi(argv[3])));
  if (op == "read") {
    char buffer[256];
    auto n = store.GetPrivateProfileStringA("S", "K", "dflt", buffer, sizeof buffer, path);
    std::printf("%.*s\n", static_cast<int>(n), buffer);
    return 0;
  }
  const size_t bytes = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0;
  if (op == "hold") {
    store.BeginBatch(path);
    if (store.WritePrivateProfileStringA("S", "K", "held", path) != 1) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    ::sleep(static_cast<unsigned>(bytes));
    return store.EndBatch() == 1 ? 0 : 1;
  }
  const std::string value = bytes > 0 ? std::string(bytes, 'x') : std::string("new");
  velmora::platform::BOOL result = 0;
  if (op == "write") {
    result = store.WritePrivateProfileStringA("S", "K", value.c_str(), path);
  } else if (op == "batch") {
    store.BeginBatch(path);
    store.WritePrivateProfileStringA("S", "K", value.c_str(), path);
    store.WritePrivateProfileStringA("S", "B", "2", path);
    result = store.EndBatch();
  } else {
    return 2;
  }
  std::printf("%d %u\n", result, store.GetLastError());
  return 0;
}
