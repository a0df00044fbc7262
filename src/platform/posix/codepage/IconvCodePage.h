// The ANSI code page on Linux: UTF-16 to and from code page 932 through its own table (as
// Windows converts it), and to and from any other character set through glibc's iconv.
//
// The code pages' room (platform/posix/codepage/): this class, code page 932 (Cp932, its
// generated Cp932Table and, in cp932/, the mapping and its generator) and AsciiRun. It may
// include the interfaces (platform/*.h) and the shared helpers (platform/common/) only: nothing
// of the store, the starter or the rest of platform/posix/.
#pragma once

#include <memory>

#include "platform/CodePage.h"

namespace velmora::platform::posix {

class IconvCodePage : public CodePage {
 public:
  // The locale's character set (nl_langinfo(CODESET)); UTF-8 for a plain ASCII locale.
  IconvCodePage();
  // 932 (Shift-JIS exactly as Windows converts it), 65001 (UTF-8), or another Windows code page
  // number iconv knows as CPnnnn. Throws std::invalid_argument for a code page iconv lacks.
  explicit IconvCodePage(UINT codePage);
  ~IconvCodePage() override;

  UINT GetACP() const override;
  std::string WideCharToMultiByte(std::u16string_view text) const override;
  std::u16string MultiByteToWideChar(std::string_view bytes) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform::posix
