// A flat hash table from names (sections or keys, compared without regard to ASCII letter case)
// to the number of their first line or section: eight bytes an entry and no allocation per
// name, since the names themselves stay in the image and are compared through a callback.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmora::platform::posix {

// A hash that equal names share: bit 0x20 of every byte is dropped, which folds ASCII letters
// (and merges a few other pairs, which the comparison then tells apart). Names beyond ASCII are
// hashed in their folded UTF-8 form.
inline uint32_t HashName(std::string_view name) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  const char* p = name.data();
  size_t left = name.size();
  while (left > 0) {
    uint64_t chunk = 0;
    size_t n = left < 8 ? left : 8;
    std::memcpy(&chunk, p, n);
    chunk &= ~0x2020202020202020ull;
    h = (h ^ chunk) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    p += n;
    left -= n;
  }
  return static_cast<uint32_t>(h ^ (h >> 29));
}

class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  void Clear() {
    slots_.clear();
    used_ = 0;
  }
  void Reserve(size_t names) {
    size_t size = 16;
    while (size < 2 * names) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  // The number stored for the name with this hash that same(number) accepts; kNone if none.
  template <typename Same>
  uint32_t Find(uint32_t hash, Same&& same) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.number == kEmpty) return kNone;
      if (slot.number != kErased && slot.hash == hash && same(slot.number)) return slot.number;
    }
  }

  // Stores number for the name unless one that same accepts is stored: then that one's number
  // comes back (a second line of a key: the first stays), else kNone.
  template <typename Same>
  uint32_t Add(uint32_t hash, uint32_t number, Same&& same) {
    if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const size_t mask = slots_.size() - 1;
    size_t free = SIZE_MAX;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.number == kEmpty) {
        if (free == SIZE_MAX) {
          free = i;
          ++used_;
        }
        break;
      }
      if (slot.number == kErased) {
        if (free == SIZE_MAX) free = i;
        continue;
      }
      if (slot.hash == hash && same(slot.number)) return slot.number;
    }
    slots_[free] = Slot{hash, number};
    return kNone;
  }

  // Gives the stored name that same accepts another number, or removes it (kNone).
  template <typename Same>
  void Set(uint32_t hash, uint32_t number, Same&& same) {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.number == kEmpty) return;
      if (slot.number != kErased && slot.hash == hash && same(slot.number)) {
        slot.number = number == kNone ? kErased : number;
        return;
      }
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr uint32_t kErased = UINT32_MAX - 1;
  struct Slot {
    uint32_t hash = 0;
    uint32_t number = kEmpty;
  };

  void Rehash(size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    used_ = 0;
    const size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (slot.number == kEmpty || slot.number == kErased) continue;
      size_t i = slot.hash & mask;
      while (slots_[i].number != kEmpty) i = (i + 1) & mask;
      slots_[i] = slot;
      ++used_;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half used (erased ones count)
  size_t used_ = 0;
};

}  // namespace velmora::platform::posix
