// Where an image's bytes stand: in memory (small files, UTF-16 files), or in an open file that
// is read when a section is needed, so that a large file costs no more memory than the sections
// in use. Also the pieces a commit writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "platform/posix/store/FileBytes.h"

namespace velmora::platform::posix {

class IniSource {
 public:
  IniSource() = default;
  // The internal bytes are bytes[begin, size).
  static IniSource FromMemory(FileBytes bytes, size_t begin);
  // The internal bytes are the file's [begin, begin + size); the source owns the descriptor.
  static IniSource FromFile(int fd, off_t begin, size_t size);
  IniSource(IniSource&& other) noexcept;
  IniSource& operator=(IniSource&& other) noexcept;
  IniSource(const IniSource&) = delete;
  IniSource& operator=(const IniSource&) = delete;
  ~IniSource();

  size_t size() const { return size_; }
  bool InMemory() const { return fd_ < 0 && !closed_; }
  // The internal bytes, when in memory.
  const char* memory() const { return memory_.data() + begin_; }
  int fd() const { return fd_; }
  off_t FileOffset(size_t offset) const { return static_cast<off_t>(begin_ + offset); }
  // Copies [offset, offset + size) of the internal bytes into out; false when the file ends
  // first (it was cut by someone since it was read) or cannot be read.
  bool Read(size_t offset, size_t size, char* out) const;
  // Whether a read from the file failed (on a network file system: the file was replaced by
  // another machine): what the image made of it is not the file, and the image is to be loaded
  // anew.
  bool ReadFailed() const { return readFailed_; }
  // Closes the file before it is renamed over (some file systems refuse to replace an open
  // file); reads fail from then on, until the source is replaced.
  void CloseFile();
  // Hands over the buffer of a source in memory (empty otherwise).
  FileBytes TakeMemory() { return std::move(memory_); }

 private:
  FileBytes memory_;
  size_t begin_ = 0;
  size_t size_ = 0;
  int fd_ = -1;
  bool closed_ = false;  // a file source whose descriptor CloseFile closed
  mutable bool readFailed_ = false;
};

// A piece of a file to write: bytes in memory, or (data null) the range [offset, offset + size)
// of the image's source.
struct IniPiece {
  const char* data;
  size_t size;
  size_t offset;
};

}  // namespace velmora::platform::posix
