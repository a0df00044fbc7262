// Test helper: a terminal emulator that shows nothing. It records its argv (each entry followed
// by a NUL) to $VELMORA_TERMINAL_RECORD when set, then runs what follows "-e" in its place.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("VELMORA_TERMINAL_RECORD"); record != nullptr && *record) {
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
  if (argc < 3 || std::strcmp(argv[1], "-e") != 0) return 64;
  execvp(argv[2], argv + 2);
  return 127;
}
