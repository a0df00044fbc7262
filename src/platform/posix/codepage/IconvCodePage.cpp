// The ANSI code page on Linux: code page 932 through its own table, exactly as Windows converts
// it; every other character set through glibc's iconv. ASCII and NUL runs are copied directly, so
// that a 32 KB list buffer converts in microseconds.
#include "platform/posix/codepage/IconvCodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/Utf8.h"
#include "platform/posix/codepage/AsciiRun.h"
#include "platform/posix/codepage/Cp932.h"

namespace velmora::platform::posix {
namespace {

constexpr UINT kUtf8 = 65001;
constexpr UINT kShiftJis = 932;
constexpr char kDefaultChar = '?';
constexpr char16_t kReplacementChar = u'\uFFFD';

// iconv's name for the host's UTF-16, without a byte-order mark.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

struct NamedCodePage {
  UINT number;
  std::string_view charset;
};

// Windows code page numbers of the character sets a Linux locale may name, and the charset that
// converts each number. The first entry of a number is the charset used for it; further entries
// are other locale names of the same number. Shift-JIS locales get 932, which converts through
// its own table rather than iconv's (iconv's CP932 lacks bytes and rules that Windows has).
constexpr std::array kNamedCodePages{
    NamedCodePage{kUtf8, "UTF-8"},
    NamedCodePage{kShiftJis, "CP932"},
    NamedCodePage{kShiftJis, "SHIFT_JIS"},
    NamedCodePage{kShiftJis, "SJIS"},
    NamedCodePage{936, "GBK"},
    NamedCodePage{936, "GB2312"},
    NamedCodePage{949, "CP949"},
    NamedCodePage{949, "EUC-KR"},
    NamedCodePage{950, "BIG5"},
    NamedCodePage{950, "BIG5-HKSCS"},
    NamedCodePage{874, "TIS-620"},
    NamedCodePage{20866, "KOI8-R"},
    NamedCodePage{21866, "KOI8-U"},
    NamedCodePage{20932, "EUC-JP"},
    NamedCodePage{54936, "GB18030"},
    NamedCodePage{28591, "ISO-8859-1"},
    NamedCodePage{28592, "ISO-8859-2"},
    NamedCodePage{28593, "ISO-8859-3"},
    NamedCodePage{28594, "ISO-8859-4"},
    NamedCodePage{28595, "ISO-8859-5"},
    NamedCodePage{28596, "ISO-8859-6"},
    NamedCodePage{28597, "ISO-8859-7"},
    NamedCodePage{28598, "ISO-8859-8"},
    NamedCodePage{28599, "ISO-8859-9"},
    NamedCodePage{28603, "ISO-8859-13"},
    NamedCodePage{28605, "ISO-8859-15"},
};

bool SameCharsetName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string CharsetOfNumber(UINT codePage) {
  for (const auto& named : kNamedCodePages) {
    if (named.number == codePage) return std::string(named.charset);
  }
  return "CP" + std::to_string(codePage);
}

// The Windows number of a locale's character set: from the table, "CPnnnn" as nnnn, else 0.
UINT NumberOfCharset(std::string_view charset) {
  for (const auto& named : kNamedCodePages) {
    if (SameCharsetName(named.charset, charset)) return named.number;
  }
  UINT number = 0;
  if (charset.size() > 2 && SameCharsetName(charset.substr(0, 2), "CP")) {
    std::from_chars(charset.data() + 2, charset.data() + charset.size(), number);
  }
  return number;
}

// The character set of the environment's LC_CTYPE, read without touching the global locale.
std::string EnvironmentCharset() {
  std::string charset;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{}); locale != locale_t{}) {
    charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
  }
  if (charset.empty() || charset == "ANSI_X3.4-1968" || SameCharsetName(charset, "ASCII")) {
    return "UTF-8";
  }
  return charset;
}

// One iconv descriptor, closed with the scope.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

enum class ResetOnError { kNo, kYes };

// Runs iconv over [in, in + inLeft), appending to out. Stops at the end of the input (true), or
// at an invalid or incomplete sequence (false, in points at it). The shift state is reset at the
// end, so that directly copied ASCII may follow, and on an error when the caller inserts text.
bool ConvertRun(iconv_t cd, const char*& in, size_t& inLeft, std::string& out,
                ResetOnError resetOnError) {
  while (true) {
    size_t used = out.size();
    out.resize(used + inLeft * 4 + 16);
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t result = inLeft > 0 ? iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft) : 0;
    int error = result == static_cast<size_t>(-1) ? errno : 0;
    if (error == 0 || (error != E2BIG && resetOnError == ResetOnError::kYes)) {
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    }
    out.resize(static_cast<size_t>(outPtr - out.data()));
    if (error != E2BIG) return error == 0;
  }
}

bool IsAscii(unsigned char c) {
  return c < 0x80;
}

}  // namespace

struct IconvCodePage::Impl {
  UINT number = 0;
  // Code page 932 converts through cp932::Decode and Encode; charset is then unused.
  bool cp932 = false;
  std::string charset;
  // ASCII characters are the same bytes in this character set and a byte below 0x80 that
  // follows another such byte always starts a character (true of UTF-8 and of Windows' single-
  // and double-byte code pages, false of ISO-2022 or UTF-7): such bytes are copied directly.
  bool asciiDirect = false;

  void Open(const std::string& name);
  bool ProbeAsciiDirect() const;
};

void IconvCodePage::Impl::Open(const std::string& name) {
  charset = name;
  if (!Converter(charset, kUtf16).ok() || !Converter(kUtf16, charset).ok()) {
    throw std::invalid_argument("iconv has no character set " + charset);
  }
  asciiDirect = ProbeAsciiDirect();
}

bool IconvCodePage::Impl::ProbeAsciiDirect() const {
  auto encode = [this](std::u16string_view text, std::string& bytes) {
    Converter encoder(charset, kUtf16);
    auto in = reinterpret_cast<const char*>(text.data());
    size_t left = text.size() * sizeof(char16_t);
    return ConvertRun(encoder.get(), in, left, bytes, ResetOnError::kYes);
  };
  std::u16string ascii(0x80, u'\0');
  std::string identity(0x80, '\0');
  for (char16_t c = 0; c < 0x80; ++c) {
    ascii[c] = c;
    identity[c] = static_cast<char>(c);
  }
  std::string bytes;
  if (!encode(ascii, bytes) || bytes != identity) return false;
  // A stateful set (ISO-2022, UTF-7) writes other characters with ASCII bytes alone.
  for (std::u16string_view other : {u"\u00E9", u"\u3042", u"\u0100"}) {
    bytes.clear();
    if (encode(other, bytes) && std::none_of(bytes.begin(), bytes.end(), [](char b) {
          return !IsAscii(static_cast<unsigned char>(b));
        })) {
      return false;
    }
  }
  return true;
}

IconvCodePage::IconvCodePage() : impl_(std::make_unique<Impl>()) {
  std::string charset = EnvironmentCharset();
  impl_->number = NumberOfCharset(charset);
  impl_->cp932 = impl_->number == kShiftJis;
  if (!impl_->cp932) impl_->Open(charset);
}

IconvCodePage::IconvCodePage(UINT codePage) : impl_(std::make_unique<Impl>()) {
  impl_->number = codePage;
  impl_->cp932 = codePage == kShiftJis;
  if (!impl_->cp932) impl_->Open(CharsetOfNumber(codePage));
}

IconvCodePage::~IconvCodePage() = default;

UINT IconvCodePage::GetACP() const {
  return impl_->number;
}

std::string IconvCodePage::WideCharToMultiByte(std::u16string_view text) const {
  if (impl_->cp932) return cp932::Encode(text);
  std::string out;
  out.reserve(text.size());
  std::unique_ptr<Converter> encoder;  // opened at the first character that needs it
  size_t i = 0;
  while (i < text.size()) {
    if (impl_->asciiDirect && text[i] < 0x80) {
      i = CopyAsciiRun(text, i, out);
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && !(impl_->asciiDirect && text[end] < 0x80)) ++end;
    if (!encoder) encoder = std::make_unique<Converter>(impl_->charset, kUtf16);
    auto in = reinterpret_cast<const char*>(text.data() + i);
    size_t inLeft = (end - i) * sizeof(char16_t);
    while (!ConvertRun(encoder->get(), in, inLeft, out, ResetOnError::kYes)) {
      // A character the set cannot hold (or a lone surrogate): its default character, and on.
      // In UTF-8 a byte that was not UTF-8 (U+DC80 to U+DCFF alone) becomes that byte again.
      size_t at = static_cast<size_t>(reinterpret_cast<const char16_t*>(in) - text.data());
      if (impl_->number == kUtf8 && text::IsByteEscape(text[at])) {
        out += static_cast<char>(0x80 + (text[at] - text::kFirstByteEscape));
      } else {
        out += kDefaultChar;
      }
      bool pair = at + 1 < end && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
                  text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
      size_t skip = (pair ? 2 : 1) * sizeof(char16_t);
      in += skip;
      inLeft -= skip;
    }
    i = end;
  }
  return out;
}

std::u16string IconvCodePage::MultiByteToWideChar(std::string_view bytes) const {
  if (impl_->cp932) return cp932::Decode(bytes);
  std::u16string out;
  out.reserve(bytes.size());
  std::unique_ptr<Converter> decoder;  // opened at the first byte that needs it
  std::string wide;                    // iconv's UTF-16 output of one run, as bytes
  size_t i = 0;
  while (i < bytes.size()) {
    if (impl_->asciiDirect && IsAscii(static_cast<unsigned char>(bytes[i]))) {
      i = CopyAsciiRun(bytes, i, out);
      continue;
    }
    // The run ends in front of an ASCII byte that follows an ASCII byte: a character boundary.
    // An ASCII byte right after a high byte may be a trail byte (Shift-JIS 95 5C) and stays in.
    size_t end = i + 1;
    while (end < bytes.size() &&
           !(impl_->asciiDirect && IsAscii(static_cast<unsigned char>(bytes[end])) &&
             IsAscii(static_cast<unsigned char>(bytes[end - 1])))) {
      ++end;
    }
    if (!decoder) decoder = std::make_unique<Converter>(kUtf16, impl_->charset);
    const char* in = bytes.data() + i;
    size_t inLeft = end - i;
    wide.clear();
    while (!ConvertRun(decoder->get(), in, inLeft, wide, ResetOnError::kNo)) {
      // An invalid sequence, or a lead byte with nothing behind it: U+FFFD for its first byte;
      // in UTF-8 the byte's own escape, so that a name that is not UTF-8 keeps its bytes.
      const auto bad = static_cast<unsigned char>(*in);
      const char16_t stand = impl_->number == kUtf8 && bad >= 0x80
                                 ? static_cast<char16_t>(text::kFirstByteEscape + (bad - 0x80))
                                 : kReplacementChar;
      wide.append(reinterpret_cast<const char*>(&stand), sizeof(char16_t));
      ++in;
      --inLeft;
    }
    size_t start = out.size();
    out.resize(start + wide.size() / sizeof(char16_t));
    std::memcpy(out.data() + start, wide.data(), wide.size() / sizeof(char16_t) * sizeof(char16_t));
    i = end;
  }
  return out;
}

}  // namespace velmora::platform::posix
