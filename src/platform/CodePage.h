// Conversion between UTF-16 and the ANSI code page (MultiByteToWideChar / WideCharToMultiByte).
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

class CodePage {
 public:
  virtual ~CodePage() = default;

  // The ANSI code page in force (932 for Shift-JIS, 65001 for UTF-8, ...), as GetACP reports it.
  virtual UINT GetACP() const = 0;

  // UTF-16 to ANSI bytes. A character the code page cannot hold becomes its default character
  // ("?"). NUL characters are kept, so NUL-separated lists survive.
  virtual std::string WideCharToMultiByte(std::u16string_view text) const = 0;

  // ANSI bytes to UTF-16, invalid sequences as Windows decodes them (U+FFFD in UTF-8, the
  // default character U+30FB in code page 932); NUL bytes are kept. Linux's UTF-8 differs: its
  // names are bytes, so a byte that is not UTF-8 reads as U+DC80 + (byte - 0x80) and writes back
  // as the same byte (platform/common/Utf8.h).
  virtual std::u16string MultiByteToWideChar(std::string_view bytes) const = 0;
};

}  // namespace velmora::platform
