// UTF-8 <-> UTF-16 by hand: lone surrogates become '?', invalid bytes U+FFFD.
#include "fakes/FakeCodePage.h"

#include "platform/common/Utf8.h"

namespace velmora::fakes {

std::string FakeCodePage::WideCharToMultiByte(std::u16string_view text) const {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the
      // extra step of i then skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      continue;
    }
    text::AppendUtf8(out, c);
  }
  return out;
}

std::u16string FakeCodePage::MultiByteToWideChar(std::string_view bytes) const {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // The top bits of the lead byte tell how many bytes follow. A stray continuation byte gets 0
    // and so counts as invalid.
    size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    bool valid = extra > 0 && i + extra < bytes.size();
    // The mask keeps the payload of the lead byte: E6 has two bytes behind it, 0x3F >> 2 is 0x0F,
    // and 6 remains. With 97 A5 this grows to 0x197 and then 0x65E5.
    uint32_t c = b & (0x3Fu >> extra);
    for (size_t k = 1; valid && k <= extra; ++k) {
      auto t = static_cast<unsigned char>(bytes[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3Fu);
    }
    if (!valid) {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so E6 78 gives U+FFFD and then x.
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace velmora::fakes
