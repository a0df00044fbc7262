// Image sources: a buffer of the whole file, or the open file read on demand.
#include "platform/posix/store/IniSource.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/store/FileAccess.h"

namespace velmora::platform::posix {

// Serves byte ranges of an image from an owned buffer or an owned descriptor, with begin_ added so
// that callers count from 0. Each factory sets up one of the two; Read then copies from the buffer
// or loops over pread and notes errors in readFailed_. Moving hands the descriptor over and leaves
// -1 behind, so that it is closed once.
IniSource IniSource::FromMemory(FileBytes bytes, size_t begin) {
  IniSource source;
  source.size_ = bytes.size() - begin;
  source.begin_ = begin;
  source.memory_ = std::move(bytes);
  return source;
}

IniSource IniSource::FromFile(int fd, off_t begin, size_t size) {
  IniSource source;
  source.fd_ = fd;
  source.begin_ = static_cast<size_t>(begin);
  source.size_ = size;
  return source;
}

IniSource::IniSource(IniSource&& other) noexcept
    : memory_(std::move(other.memory_)),
      begin_(std::exchange(other.begin_, 0)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      closed_(std::exchange(other.closed_, false)),
      readFailed_(std::exchange(other.readFailed_, false)) {}

IniSource& IniSource::operator=(IniSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    memory_ = std::move(other.memory_);
    begin_ = std::exchange(other.begin_, 0);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
    closed_ = std::exchange(other.closed_, false);
    readFailed_ = std::exchange(other.readFailed_, false);
  }
  return *this;
}

IniSource::~IniSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool IniSource::Read(size_t offset, size_t size, char* out) const {
  if (InMemory()) {
    if (offset + size > size_) return false;
    if (size > 0) std::memcpy(out, memory() + offset, size);
    return true;
  }
  BeforeFileAccess();
  if (closed_ && size > 0) {
    readFailed_ = true;
    return false;
  }
  while (size > 0) {
    // pread may return less than asked: with 100 bytes wanted and 60 read, the next round asks for
    // 40 at offset + 60.
    ssize_t n = ::pread(fd_, out, size, FileOffset(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readFailed_ = true;
    // 0 is the end of the file: the read fails, but readFailed_ stays as it was.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<size_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

void IniSource::CloseFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  // Without this mark InMemory() would be true again and Read would copy from the empty memory_.
  closed_ = true;
}

}  // namespace velmora::platform::posix
