// Conversion between UTF-16 and the system's ANSI code page (CP_ACP) or a given code page.
#pragma once

#include "platform/CodePage.h"

namespace velmora::platform::win32 {

class Win32CodePage : public CodePage {
 public:
  // The system's ANSI code page, or a given one (932, 65001, ...) for files of another system.
  Win32CodePage() = default;
  explicit Win32CodePage(UINT codePage) : codePage_(codePage) {}

  UINT GetACP() const override;
  std::string WideCharToMultiByte(std::u16string_view text) const override;
  std::u16string MultiByteToWideChar(std::string_view bytes) const override;

 private:
  UINT codePage_ = 0;  // 0 is CP_ACP
};

}  // namespace velmora::platform::win32
