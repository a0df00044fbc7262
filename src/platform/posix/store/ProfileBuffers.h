// The caller's side of the profile functions: values and lists copied into the caller's buffer
// as the Win32 documentation of each function gives it, quotes around values, integers.
#pragma once

#include <string_view>

#include "platform/CodePage.h"
#include "platform/Types.h"
#include "platform/posix/store/IniImage.h"

namespace velmora::platform::posix {

// Copies bytes and a NUL into a buffer of size bytes and returns the bytes copied. What does not
// fit is cut to whole characters, so the count can be below size - 1 (a two-byte character
// never comes out halved). Size 0 writes nothing.
DWORD CopyValue(const CodePage& codePage, std::string_view bytes, char* buffer, DWORD size);

// Writes a NUL-separated list into a buffer of size bytes: each entry and its NUL, then one
// more NUL. The count is what was copied without that last NUL. A list that does not fit ends
// with its last entry cut (to whole characters) and two NULs, and the count is size - 2. An
// empty list is two NULs (one when size is 1) and counts 0.
class ListWriter final : public ListSink {
 public:
  ListWriter(const CodePage& codePage, char* buffer, DWORD size)
      : codePage_(codePage), buffer_(buffer), size_(size) {}
  bool Add(std::string_view entry) override;
  bool Empty() const { return used_ == 0 && !cut_; }
  // fullCountsAsCut: a list that fills the buffer exactly counts size - 2, as the section-name
  // list does on Windows.
  DWORD Finish(bool fullCountsAsCut = false);

 private:
  const CodePage& codePage_;
  char* buffer_;
  DWORD size_;
  DWORD used_ = 0;
  bool cut_ = false;
};

// A value as the functions hand it over: one pair of matching quotes around it goes.
std::string_view Unquote(std::string_view value);

// An integer as Windows reads it from a value (already trimmed and unquoted): every character up
// to and including the blank (0x01 to 0x20) is skipped, then a sign, then a base prefix in lower
// case only ("0x" hex, "0o" octal, "0b" binary; "0X" is no prefix and reads as 0), then digits
// of that base while they last. The value wraps modulo 2^32, so a number too long for 32 bits
// keeps its low bits; any other character first gives 0.
UINT ReadInteger(std::string_view text);

}  // namespace velmora::platform::posix
