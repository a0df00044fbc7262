// libFuzzer target: arbitrary file contents and call sequences through two posix profile stores
// over two copies of the file, a lazy one (half the time reading the file in small pieces, and
// then half the time every section through its key index) and one that parses every section
// when it reads the file. Both must give the same answer to every call, write the same bytes,
// keep every buffer bound and list ending, and after a commit answer as a store that reads the
// written file anew.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/Platform.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "settings/cIni.h"

namespace {

using velmora::platform::BOOL;
using velmora::platform::CodePage;
using velmora::platform::DWORD;
using velmora::platform::posix::PosixProfileStore;

// Reads the input as a stream of small values and texts.
class Input {
 public:
  // Keeps the pointer and copies nothing, so the data must outlive the Input.
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  // Past the end it gives 0 without moving on, so a step cut short by the end of the input still
  // gets all its arguments.
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  // One byte chooses the length, from 0 to most: for Text(12) a byte of 30 gives 30 % 13 = 4.
  std::string Text(size_t most) { return Rest(Byte() % (most + 1)); }
  std::string Rest(size_t length) {
    // Cut to what is left: with 10 bytes of input and position 7, a request for 5 returns 3. This
    // also keeps position_ from passing size_.
    length = std::min(length, size_ - std::min(position_, size_));
    std::string text(reinterpret_cast<const char*>(data_) + std::min(position_, size_), length);
    position_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The abort is what libFuzzer sees as a crash, and it then saves the input that led to it.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Made on first use and shared by every input of the process, in memory rather than on disk. The
// path is static so that the exit handler, which captures nothing, can reach it; abort runs no
// exit handlers, so a failed check leaves the folder in place.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/dev/shm/velmora-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    static const std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return made;
  }();
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Mostly sizes at which a list or value barely fits or has to be cut, where the rules for the
// ending NULs differ; 0 and 1 have no room for two NULs at all.
constexpr DWORD kSizes[] = {0, 1, 2, 3, 4, 5, 7, 16, 64, 1024};

// Bytes as C escapes, for a report.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A buffer of exactly the size handed to the store, so that any write beyond it is caught.
struct Buffer {
  // Size 0 still gets one byte, so that the checks can see whether the store touched it. The 0x5A
  // fill tells a byte never written from a NUL the store put there.
  explicit Buffer(DWORD n) : size(n), bytes(std::make_unique<char[]>(n == 0 ? 1 : n)) {
    std::memset(bytes.get(), 0x5A, n == 0 ? 1 : n);
  }
  std::string Written(DWORD count) const {
    // What a caller may look at: the count's bytes and the NULs behind them within the buffer.
    return std::string(bytes.get(), std::min<size_t>(size, count + 2));
  }
  DWORD size;
  std::unique_ptr<char[]> bytes;
};

// Checks the ending of a double-NUL list. In 16 bytes, "a\0b\0\0" has count 4, with NULs at 3 and
// 4: whole. In 5 bytes, a cut "abc\0\0" has count 3, which is size - 2, with NULs at 3 and 4.
void CheckList(const Buffer& buffer, DWORD count) {
  if (buffer.size == 0) return Check(count == 0 && buffer.bytes[0] == 0x5A, "size 0 wrote");
  if (buffer.size == 1) return Check(count == 0 && buffer.bytes[0] == 0, "size 1 list");
  // The size is at least 2 here, so size - 2 cannot wrap. A count of size - 1 passes only for a
  // whole list that fills the buffer exactly, as the cut form needs size - 2.
  Check(count <= buffer.size - 2 || (count == buffer.size - 1 && count > 0),
        "list count beyond the buffer");
  // A whole list: its last entry's NUL and the closing one; a cut list: two NULs at the end.
  bool whole = count == 0 ? buffer.bytes[1] == 0 : buffer.bytes[count - 1] == 0;
  bool cut = count == buffer.size - 2 && buffer.bytes[count + 1] == 0;
  Check(buffer.bytes[count] == 0 && (whole || cut), "list without two NULs");
}

// A value ends in one NUL that the count leaves out, so the count stays below the size; a buffer
// of 1 can hold only the empty value.
void CheckValue(const Buffer& buffer, DWORD count) {
  if (buffer.size == 0) return Check(count == 0 && buffer.bytes[0] == 0x5A, "size 0 wrote");
  Check(count < buffer.size && buffer.bytes[count] == 0, "value beyond the buffer");
}

// Everything a reader can see of a file, through small buffers.
std::string Dump(PosixProfileStore& store, const char* path) {
  // Lists the sections, then for each one its lines, its keys and each key's value as text and as
  // a number. Answers too long for these buffers are cut, so the comparison covers what fits.
  Buffer names(4096);
  DWORD n = store.GetPrivateProfileSectionNamesA(names.bytes.get(), names.size, path);
  std::string out(names.bytes.get(), n);
  out += '|';
  for (size_t begin = 0; begin < n;) {
    const char* section = names.bytes.get() + begin;
    // Steps over the name and its NUL to the next entry; the count n, not the closing NUL, ends
    // the walk.
    begin += std::strlen(section) + 1;
    Buffer lines(4096);
    DWORD m = store.GetPrivateProfileSectionA(section, lines.bytes.get(), lines.size, path);
    out.append(lines.bytes.get(), m);
    out += '|';
    Buffer keys(4096);
    m = store.GetPrivateProfileStringA(section, nullptr, nullptr, keys.bytes.get(), keys.size,
                                       path);
    for (size_t k = 0; k < m;) {
      const char* key = keys.bytes.get() + k;
      k += std::strlen(key) + 1;
      Buffer value(256);
      DWORD v =
          store.GetPrivateProfileStringA(section, key, "<>", value.bytes.get(), value.size, path);
      out.append(value.bytes.get(), v);
      out += std::to_string(store.GetPrivateProfileIntA(section, key, 5, path));
    }
  }
  return out;
}

// One call on a store; what it answered, as text, for the comparison of the two stores.
std::string Call(PosixProfileStore& store, velmora::cIni& ini, const CodePage& codePage,
                 const char* file, uint8_t op, const std::string& section, const std::string& key,
                 const std::string& value, DWORD size, bool& wrote) {
  Buffer buffer(size);
  std::string answer;
  // The last error is part of the answer, so the two stores must also fail in the same way.
  auto result = [&](BOOL ok) {
    wrote = ok != 0;
    return std::to_string(ok) + "/" + std::to_string(store.GetLastError());
  };
  // Operation 11 never gets here: the caller takes it to open or close a batch. 6 and 7 are the
  // same write, which makes it twice as likely, and 15 falls to the default, deleting a key.
  switch (op % 16) {
    case 0: {
      // An empty value stands for a null fallback, so both kinds of call are tried.
      const char* fallback = value.empty() ? nullptr : value.c_str();
      DWORD n = store.GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback,
                                               buffer.bytes.get(), buffer.size, file);
      CheckValue(buffer, n);
      return std::to_string(n) + buffer.Written(n);
    }
    case 1: {
      DWORD n = store.GetPrivateProfileStringA(section.c_str(), nullptr, value.c_str(),
                                               buffer.bytes.get(), buffer.size, file);
      return std::to_string(n) + buffer.Written(n);
    }
    case 2: {
      DWORD n = store.GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer.bytes.get(),
                                               buffer.size, file);
      CheckList(buffer, n);
      return std::to_string(n) + buffer.Written(n);
    }
    case 3: {
      DWORD n =
          store.GetPrivateProfileSectionA(section.c_str(), buffer.bytes.get(), buffer.size, file);
      CheckList(buffer, n);
      return std::to_string(n) + buffer.Written(n);
    }
    case 4: {
      DWORD n = store.GetPrivateProfileSectionNamesA(buffer.bytes.get(), buffer.size, file);
      CheckList(buffer, n);
      return std::to_string(n) + buffer.Written(n);
    }
    case 5:
      return std::to_string(store.GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file));
    case 6:
    case 7:
      return result(
          store.WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file));
    case 8:
      // A null value deletes the key, and in the next case a null key deletes the whole section.
      return result(store.WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file));
    case 9:
      return result(store.WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file));
    case 10: {
      // Two lines in the form the call takes, each with its NUL and one more to close the list:
      // "a=1" and "b=2" become "a=1\0b=2\0\0".
      std::string lines = key + '\0' + value + '\0' + '\0';
      return result(store.WritePrivateProfileSectionA(section.c_str(), lines.c_str(), file));
    }
    case 12: {
      ini.SetSection(codePage.MultiByteToWideChar(section));
      std::array<std::vector<std::u16string>, 2> table;
      int32_t n = ini.GetAllKeyEx(table);
      answer = std::to_string(n);
      for (const auto& column : table) {
        // The \1 after each text keeps the borders visible: without it "ab", "c" and "a", "bc"
        // would compare equal.
        for (const auto& text : column) answer += codePage.WideCharToMultiByte(text) + '\1';
      }
      return answer;
    }
    case 13: {
      std::u16string name = codePage.MultiByteToWideChar(key);
      // Writes and then reads the same name back, so the answer covers both directions. No section
      // is set here: the last one given to this ini by an earlier step, if any, still stands.
      wrote = ini.SetMultiLine(name, codePage.MultiByteToWideChar(value));
      return std::to_string(wrote) + codePage.WideCharToMultiByte(ini.GetMultiLine(name)) +
             codePage.WideCharToMultiByte(ini.GetProfileSection(name));
    }
    case 14:
      ini.SetSection(codePage.MultiByteToWideChar(section));
      wrote = ini.SetString(codePage.MultiByteToWideChar(key), codePage.MultiByteToWideChar(value));
      return std::to_string(wrote);
    default:
      ini.SetSection(codePage.MultiByteToWideChar(section));
      wrote = ini.DeleteKey(codePage.MultiByteToWideChar(key));
      return std::to_string(wrote);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The code pages and the two paths live as long as the process; the files, stores and inis are
  // made anew for each input, so no input depends on the one before.
  static velmora::fakes::FakeCodePage utf8;
  static velmora::platform::posix::IconvCodePage shiftJis(932);
  Input input(data, size);
  // Bit 0 chooses the code page, bit 1 reading in small pieces; the bits from 2 up set the piece
  // size, and bit 7 also decides on the key index.
  const uint8_t mode = input.Byte();
  const CodePage& codePage =
      (mode & 1) ? static_cast<const CodePage&>(shiftJis) : static_cast<const CodePage&>(utf8);
  static const std::string lazyPath = Folder() + "/lazy.ini";
  static const std::string eagerPath = Folder() + "/eager.ini";
  // Two bytes of length; 0xFFFF, then three more: a file of up to 16 MiB.
  size_t fileLength = input.Byte() | (static_cast<size_t>(input.Byte()) << 8);
  if (fileLength == 0xFFFF) {
    fileLength = input.Byte() | (static_cast<size_t>(input.Byte()) << 8) |
                 (static_cast<size_t>(input.Byte()) << 16);
  }
  const std::string bytes = input.Rest(fileLength);
  // Both files start from the same bytes, and truncating removes whatever the previous input left.
  for (const std::string* path : {&lazyPath, &eagerPath}) {
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  PosixProfileStore lazy(codePage);
  PosixProfileStore eager(codePage);
  eager.SetEagerParsing(true);
  // The piece size runs from 2 to 31: mode 0x06 gives 2 + 1 % 30 = 3 with the last argument at 8
  // MiB, while 0x82 gives 2 + 32 % 30 = 4 with it at 0.
  if (mode & 2) {
    // Read in small pieces; with the top bit, every section through its key index too.
    lazy.SetFileReading(0, 2 + (mode >> 2) % 30, 0, (mode & 0x80) != 0 ? 0 : size_t{8} << 20);
  }
  // Each ini works on the same store as the direct calls, so the two ways of access mix on one
  // image of the file.
  velmora::platform::Platform lazyPlatform{&lazy, const_cast<CodePage*>(&codePage)};
  velmora::platform::Platform eagerPlatform{&eager, const_cast<CodePage*>(&codePage)};
  velmora::cIni lazyIni(lazyPlatform);
  velmora::cIni eagerIni(eagerPlatform);
  lazyIni.SetFileName(codePage.MultiByteToWideChar(lazyPath));
  eagerIni.SetFileName(codePage.MultiByteToWideChar(eagerPath));
  bool inBatch = false;
  // At most 32 steps, which bounds the time one input can take.
  for (int steps = 0; !input.Empty() && steps < 32; ++steps) {
    const uint8_t op = input.Byte();
    // All arguments are read whatever the operation, even for a batch step that uses none, so a
    // step has the same layout for every operation.
    const std::string section = input.Text(12);
    const std::string key = input.Text(12);
    const std::string value = input.Text(24);
    // A byte of 19 picks kSizes[19 % 10], which is 1024.
    const DWORD bufferSize = kSizes[input.Byte() % std::size(kSizes)];
    if (op % 16 == 11) {
      if (std::getenv("VELMORA_FUZZ_TRACE") != nullptr)
        std::fprintf(stderr, "batch %d\n", !inBatch);
      // Batches open and close on both stores in the same step; closing must give the same result
      // and the same last error.
      if (inBatch) {
        BOOL a = lazy.EndBatch();
        BOOL b = eager.EndBatch();
        Check(a == b && lazy.GetLastError() == eager.GetLastError(), "batch ends differ");
      } else {
        lazy.BeginBatch(lazyPath.c_str());
        eager.BeginBatch(eagerPath.c_str());
      }
      inBatch = !inBatch;
      continue;
    }
    bool lazyWrote = false;
    bool eagerWrote = false;
    std::string a = Call(lazy, lazyIni, codePage, lazyPath.c_str(), op, section, key, value,
                         bufferSize, lazyWrote);
    std::string b = Call(eager, eagerIni, codePage, eagerPath.c_str(), op, section, key, value,
                         bufferSize, eagerWrote);
    static const bool trace = std::getenv("VELMORA_FUZZ_TRACE") != nullptr;
    // With tracing on, equal answers are printed too; the check can then fail only where they
    // differ.
    if (a != b || trace) {
      std::fprintf(stderr, "call %d (op %d) on [%s] %s=%s, buffer %u:\nlazy:  %s\neager: %s\n",
                   steps, op % 16, Escaped(section).c_str(), Escaped(key).c_str(),
                   Escaped(value).c_str(), bufferSize, Escaped(a).c_str(), Escaped(b).c_str());
      Check(a == b, "the lazy and the eager image answer differently");
    }
    // The write's result is part of the answers just found equal, so lazyWrote speaks for both
    // stores. Within a batch the files are not compared; that waits for a later write outside it
    // or for the check at the end.
    if (lazyWrote && !inBatch) {
      Check(ReadAll(lazyPath) == ReadAll(eagerPath), "the two stores wrote different bytes");
    }
  }
  // An input may stop inside a batch; it is closed here so that the files can be compared below.
  if (inBatch) {
    lazy.EndBatch();
    eager.EndBatch();
  }
  Check(ReadAll(lazyPath) == ReadAll(eagerPath), "the two stores wrote different bytes");
  // A third store, with default reading and nothing kept in memory, shows what the written file
  // really says; the lazy store must agree after all its edits.
  PosixProfileStore fresh(codePage);
  Check(Dump(lazy, lazyPath.c_str()) == Dump(fresh, lazyPath.c_str()),
        "the kept image answers differently from the file written");
  return 0;
}
