// A file's bytes in memory: a buffer that moving its holder does not move, left uninitialised
// (a read or a copy fills it).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace velmora::platform::posix {

class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(size_t capacity)
      : data_(std::make_unique_for_overwrite<char[]>(capacity == 0 ? 1 : capacity)),
        capacity_(capacity) {}

  char* data() const { return data_.get(); }
  size_t capacity() const { return capacity_; }
  size_t size() const { return size_; }
  void SetSize(size_t size) { size_ = size; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace velmora::platform::posix
