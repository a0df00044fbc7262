// The record of one call of the deadline store: its arguments copied, run on the worker, its
// results kept. A call past its deadline keeps its record, so that the caller's memory is never
// touched by it again. Also the writes of a batch held for one hand-over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ProfileStore.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/FileWorker.h"

namespace velmora::platform::posix {

// A nullable C string, copied.
struct DeadlineText {
  std::string bytes;
  bool present = false;

  void Set(const char* text) {
    present = text != nullptr;
    if (present) bytes.assign(text);
  }
  // A NUL-separated list that ends in an empty entry, its final NUL kept.
  void SetList(const char* list) {
    present = list != nullptr;
    if (!present) return;
    const char* end = list;
    while (*end != '\0') end += std::strlen(end) + 1;
    bytes.assign(list, static_cast<size_t>(end - list) + 1);
  }
  const char* get() const { return present ? bytes.c_str() : nullptr; }
};

struct DeadlineProfileStore::Call : FileWorker::Job {
  enum class Op {
    kGetString,
    kGetInt,
    kWriteString,
    kGetSection,
    kGetSectionNames,
    kWriteSection,
    kBeginBatch,
    kEndBatch,
    kBeginReadBatch,
    kEndReadBatch,
    kHeldWrites,  // the held WritePrivateProfileStringA calls, in their order
  };

  explicit Call(ProfileStore& inner) : store(inner) {}

  void Run() override;

  // The caller's buffer as it is, so that the bytes the function leaves alone stay as they were.
  void TakeBuffer(const char* from, DWORD bytes) {
    hasBuffer = from != nullptr;
    size = bytes;
    if (!hasBuffer) return;
    if (buffer.size() < bytes || buffer.empty()) buffer.resize(bytes == 0 ? 1 : bytes);
    std::memcpy(buffer.data(), from, bytes);
  }
  // What the function wrote: the count and a NUL, or two for a list (DWORDs are small enough).
  void GiveBuffer(char* to) const {
    if (to == nullptr) return;
    const uint64_t written = std::min<uint64_t>(size, uint64_t{result} + 2);
    std::memcpy(to, buffer.data(), static_cast<size_t>(written));
  }

  // Holds a WritePrivateProfileStringA of the batch's file (file), to be run with the others.
  void Hold(const char* app, const char* key, const char* value) {
    heldWrites.push_back({Keep(app), Keep(key), Keep(value)});
  }
  bool HoldsWrites() const { return !heldWrites.empty(); }
  void DropHeld() {
    heldWrites.clear();
    heldBytes.clear();
  }

  ProfileStore& store;
  Op op = Op::kGetString;
  DeadlineText app, key, value, file;
  std::vector<char> buffer;
  bool hasBuffer = false;
  DWORD size = 0;
  int32_t number = 0;
  DWORD result = 0;
  DWORD error = kErrorSuccess;

 private:
  static constexpr size_t kNull = SIZE_MAX;
  // Offsets into heldBytes, kNull for a null pointer.
  struct HeldWrite {
    size_t app, key, value;
  };
  size_t Keep(const char* text) {
    if (text == nullptr) return kNull;
    const size_t at = heldBytes.size();
    heldBytes.append(text);
    heldBytes.push_back('\0');
    return at;
  }
  const char* Held(size_t at) const { return at == kNull ? nullptr : heldBytes.data() + at; }
  void RunHeld();

  std::vector<HeldWrite> heldWrites;
  std::string heldBytes;
};

}  // namespace velmora::platform::posix
