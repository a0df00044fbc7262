// Test helper: a terminal emulator that shows nothing. It records its argv (each entry followed
// by a NUL) to $VELMORA_TERMINAL_RECORD when set, then runs what follows "-e" with
// VELMORA_RAN_BY set to its own file name. How it behaves comes from the start of that name:
//   exit1-       ends at once with status 1 and runs nothing (it cannot open a window)
//   signal-      ends at once by SIGTERM and runs nothing
//   server-      ends at once with status 0; a process of its own runs the command 0.2 s later
//   slowserver-  the same, 3 s later (past the starter's wait)
//   late-        runs the command in its place after 3 s
//   anything else runs the command in its place at once.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

void Record(int argc, char** argv) {
  const char* record = std::getenv("VELMORA_TERMINAL_RECORD");
  if (record == nullptr || *record == '\0') return;
  std::string bytes;
  for (int i = 0; i < argc; ++i) {
    bytes += argv[i];
    bytes += '\0';
  }
  std::string temporary = std::string(record) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::rename(temporary.c_str(), record);
}

[[noreturn]] void RunCommand(char** command, std::string_view name) {
  ::setenv("VELMORA_RAN_BY", std::string(name).c_str(), 1);
  execvp(command[0], command);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  Record(argc, argv);
  if (argc < 3 || std::strcmp(argv[1], "-e") != 0) return 64;
  std::string_view name = argv[0];
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (name.starts_with("exit1-")) return 1;
  if (name.starts_with("signal-")) {
    ::raise(SIGTERM);
    return 0;
  }
  const bool server = name.starts_with("server-");
  const bool slowServer = name.starts_with("slowserver-");
  if (server || slowServer) {
    pid_t child = ::fork();
    if (child == -1) return 71;
    if (child != 0) return 0;
    ::setsid();
    std::this_thread::sleep_for(std::chrono::milliseconds(server ? 200 : 3000));
    RunCommand(argv + 2, name);
  }
  if (name.starts_with("late-")) std::this_thread::sleep_for(std::chrono::seconds(3));
  RunCommand(argv + 2, name);
}
