// A UTF-8 code page without iconv, for core tests that need no real conversion.
#pragma once

#include "platform/CodePage.h"

namespace velmora::fakes {

class FakeCodePage : public platform::CodePage {
 public:
  platform::UINT GetACP() const override { return 65001; }
  std::string WideCharToMultiByte(std::u16string_view text) const override;
  std::u16string MultiByteToWideChar(std::string_view bytes) const override;
};

}  // namespace velmora::fakes
