// libFuzzer target: arbitrary file contents and call sequences for the posix profile store and
// cIni over it, checking buffer bounds, list endings and that cached answers match a fresh parse.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/Platform.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/PosixProfileStore.h"
#include "settings/cIni.h"

namespace {

using velmora::platform::BOOL;
using velmora::platform::CodePage;
using velmora::platform::DWORD;
using velmora::platform::posix::PosixProfileStore;

// Reads the input as a stream of small values and texts.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::string Text(size_t most) {
    size_t length = std::min<size_t>(Byte() % (most + 1), size_ - std::min(position_, size_));
    std::string text(reinterpret_cast<const char*>(data_) + std::min(position_, size_), length);
    position_ += length;
    return text;
  }
  std::string Rest(size_t length) {
    length = std::min(length, size_ - std::min(position_, size_));
    std::string text(reinterpret_cast<const char*>(data_) + position_, length);
    position_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

const std::string& FilePath() {
  static const std::string path = [] {
    char pattern[] = "/dev/shm/velmora-fuzz-XXXXXX";
    char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) std::abort();
    static const std::string made = folder;
    std::atexit([] { std::filesystem::remove_all(made); });
    return made + "/f.ini";
  }();
  return path;
}

constexpr DWORD kSizes[] = {0, 1, 2, 3, 4, 5, 7, 16, 64, 32767};

// A buffer of exactly the size handed to the store, so that any write beyond it is caught.
struct Buffer {
  explicit Buffer(DWORD n) : size(n), bytes(std::make_unique<char[]>(n == 0 ? 1 : n)) {
    std::memset(bytes.get(), 0x5A, n == 0 ? 1 : n);
  }
  DWORD size;
  std::unique_ptr<char[]> bytes;
};

void CheckList(const Buffer& buffer, DWORD count) {
  if (buffer.size == 0) return Check(count == 0 && buffer.bytes[0] == 0x5A, "size 0 wrote");
  if (buffer.size == 1) return Check(count == 0 && buffer.bytes[0] == 0, "size 1 list");
  Check(count <= buffer.size - 2 || (count == buffer.size - 1 && count > 0),
        "list count beyond the buffer");
  // A whole list: its last entry's NUL and the closing one; a cut list: two NULs at the end.
  bool whole = count == 0 ? buffer.bytes[1] == 0 : buffer.bytes[count - 1] == 0;
  bool cut = count == buffer.size - 2 && buffer.bytes[count + 1] == 0;
  Check(buffer.bytes[count] == 0 && (whole || cut), "list without two NULs");
}

std::string Dump(PosixProfileStore& store, const char* path) {
  Buffer names(32767);
  DWORD n = store.GetPrivateProfileSectionNamesA(names.bytes.get(), names.size, path);
  std::string out(names.bytes.get(), n);
  out += '|';
  for (size_t begin = 0; begin < n;) {
    const char* section = names.bytes.get() + begin;
    begin += std::strlen(section) + 1;
    Buffer lines(32767);
    DWORD m = store.GetPrivateProfileSectionA(section, lines.bytes.get(), lines.size, path);
    out.append(lines.bytes.get(), m);
    out += '|';
    Buffer keys(32767);
    m = store.GetPrivateProfileStringA(section, nullptr, nullptr, keys.bytes.get(), keys.size,
                                       path);
    for (size_t k = 0; k < m;) {
      const char* key = keys.bytes.get() + k;
      k += std::strlen(key) + 1;
      Buffer value(32767);
      DWORD v =
          store.GetPrivateProfileStringA(section, key, "<>", value.bytes.get(), value.size, path);
      out.append(value.bytes.get(), v);
      out += std::to_string(store.GetPrivateProfileIntA(section, key, 5, path));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velmora::fakes::FakeCodePage utf8;
  static velmora::platform::posix::IconvCodePage shiftJis(932);
  Input input(data, size);
  const CodePage& codePage = (input.Byte() & 1) ? static_cast<const CodePage&>(shiftJis)
                                                : static_cast<const CodePage&>(utf8);
  const std::string& path = FilePath();
  size_t fileLength = input.Byte() | (static_cast<size_t>(input.Byte()) << 8);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::string bytes = input.Rest(fileLength);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  PosixProfileStore store(codePage);
  velmora::platform::Platform platform;
  platform.profile = &store;
  platform.codePage = const_cast<CodePage*>(&codePage);
  velmora::cIni ini(platform);
  ini.SetFileName(codePage.MultiByteToWideChar(path));
  const char* file = path.c_str();
  bool inBatch = false;
  for (int steps = 0; !input.Empty() && steps < 64; ++steps) {
    uint8_t op = input.Byte();
    std::string section = input.Text(12);
    std::string key = input.Text(12);
    std::string value = input.Text(24);
    Buffer buffer(kSizes[input.Byte() % std::size(kSizes)]);
    bool wrote = false;
    switch (op % 16) {
      case 0: {
        const char* fallback = value.empty() ? nullptr : value.c_str();
        DWORD n = store.GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback,
                                                 buffer.bytes.get(), buffer.size, file);
        if (buffer.size == 0) {
          Check(n == 0 && buffer.bytes[0] == 0x5A, "size 0 wrote");
        } else {
          Check(n < buffer.size && buffer.bytes[n] == 0, "value beyond the buffer");
        }
        break;
      }
      case 1:
        CheckList(buffer, store.GetPrivateProfileStringA(section.c_str(), nullptr, nullptr,
                                                         buffer.bytes.get(), buffer.size, file));
        break;
      case 2:
        CheckList(buffer, store.GetPrivateProfileStringA(nullptr, nullptr, nullptr,
                                                         buffer.bytes.get(), buffer.size, file));
        break;
      case 3:
        CheckList(buffer, store.GetPrivateProfileSectionA(section.c_str(), buffer.bytes.get(),
                                                          buffer.size, file));
        break;
      case 4:
        CheckList(buffer,
                  store.GetPrivateProfileSectionNamesA(buffer.bytes.get(), buffer.size, file));
        break;
      case 5:
        store.GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file);
        break;
      case 6:
      case 7:
        wrote = store.WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                                 file) != 0;
        break;
      case 8:
        wrote = store.WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file) != 0;
        break;
      case 9:
        wrote = store.WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file) != 0;
        break;
      case 10: {
        std::string lines = key + '\0' + value + '\0' + '\0';
        wrote = store.WritePrivateProfileSectionA(section.c_str(), lines.c_str(), file) != 0;
        break;
      }
      case 11:
        if (inBatch) {
          store.EndBatch();
        } else {
          store.BeginBatch(file);
        }
        inBatch = !inBatch;
        wrote = true;
        break;
      case 12: {
        ini.SetSection(codePage.MultiByteToWideChar(section));
        std::vector<std::u16string> names;
        ini.GetAllSection(names);
        std::array<std::vector<std::u16string>, 2> table;
        ini.GetAllKeyEx(table);
        ini.GetString(codePage.MultiByteToWideChar(key), u"d");
        ini.GetValue(codePage.MultiByteToWideChar(key), 3);
        break;
      }
      case 13: {
        ini.SetSection(codePage.MultiByteToWideChar(section));
        std::u16string text = codePage.MultiByteToWideChar(value);
        wrote = ini.SetMultiLine(codePage.MultiByteToWideChar(key), text);
        ini.GetMultiLine(codePage.MultiByteToWideChar(key));
        ini.GetProfileSection(codePage.MultiByteToWideChar(key));
        break;
      }
      case 14:
        ini.SetSection(codePage.MultiByteToWideChar(section));
        wrote =
            ini.SetString(codePage.MultiByteToWideChar(key), codePage.MultiByteToWideChar(value));
        break;
      default:
        ini.SetSection(codePage.MultiByteToWideChar(section));
        wrote = ini.DeleteKey(codePage.MultiByteToWideChar(key));
        break;
    }
    if (wrote && !inBatch) {
      PosixProfileStore fresh(codePage);
      Check(Dump(store, file) == Dump(fresh, file), "cached image differs from the file");
    }
  }
  if (inBatch) store.EndBatch();
  return 0;
}
