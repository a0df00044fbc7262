// The rules of one INI line, on the file's bytes: where lines end, what kind a line is, and where
// its name and value lie (blanks trimmed, cut at the first NUL, as the Windows functions read
// them). Also the encodings a file can have and the conversions between them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora::platform::posix {

// How a file's bytes map to text: the ANSI code page, or a byte-order mark's encoding. A UTF-16
// file is held as WTF-8 (UTF-8 that keeps lone surrogates), so every rule below works on bytes.
enum class IniEncoding : uint8_t { kAnsi, kUtf8Bom, kUtf16LeBom };

// kGone marks a line that an edit deleted; it is skipped everywhere and never written.
enum class LineKind : uint8_t { kBlank, kComment, kHeader, kKey, kOther, kGone };

// Where the parts of a line lie, in units from the line's start. A NUL counts as an ordinary
// character when the line is classified ("K<NUL>=v" is a key line); the parts end at their
// first NUL ("K=ab<NUL>cd" has the value "ab"). A line whose text before its first NUL is blank
// is blank.
struct LineParts {
  LineKind kind = LineKind::kBlank;
  uint32_t nameBegin = 0;  // header: the section name; key line: the key
  uint32_t nameEnd = 0;
  uint32_t valueBegin = 0;  // key line: the value, quotes kept; other line: its text
  uint32_t valueEnd = 0;

  bool IsEntry() const { return kind == LineKind::kKey || kind == LineKind::kOther; }
};

// The characters trimmed around section names, keys and values, and allowed in front of a
// header's "[": blank, tab, vertical tab, form feed and Ctrl-Z (0x1A), as the Windows functions
// trim them in a file. Every other control character is part of the text, and so is a character
// beyond ASCII that other tables call a space (the no-break and ideographic spaces).
inline bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\x1A';
}

// Classifies a line (without its break). With headersAllowed false a line that would be a
// header counts as an ordinary line: the file's header scan has already decided that it is none.
template <typename Char>
LineParts ClassifyLine(std::basic_string_view<Char> line, bool headersAllowed = true);

// The first line break at or after p, or end; its length is 2 for CR LF, else 1.
inline const char* FindBreak(const char* p, const char* end) {
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}
inline const char* SkipBreak(const char* p, const char* end) {
  if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p < end ? p + 1 : p;
}

// Finds line breaks in a long text with memchr, each kind searched once per occurrence, so that a
// scan through the text costs one pass whatever mix of CR LF, LF and CR it holds.
class BreakFinder {
 public:
  BreakFinder(const char* begin, const char* end)
      : end_(end), cr_(Find(begin, '\r')), lf_(Find(begin, '\n')) {}
  // The first break at or after p.
  const char* Next(const char* p) {
    if (cr_ < p) cr_ = Find(p, '\r');
    if (lf_ < p) lf_ = Find(p, '\n');
    return cr_ < lf_ ? cr_ : lf_;
  }

 private:
  const char* Find(const char* p, char c) const {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end_ - p));
    return hit == nullptr ? end_ : static_cast<const char*>(hit);
  }
  const char* end_;
  const char* cr_;
  const char* lf_;
};

// Plain loops without an early exit, which the compiler vectorises.
inline bool IsAscii(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned char any = 0;
  for (size_t i = 0; i < bytes.size(); ++i) any |= p[i];
  return any < 0x80;
}
inline bool IsAscii(std::u16string_view text) {
  char16_t any = 0;
  for (char16_t c : text) any |= c;
  return any < 0x80;
}

// ASCII letters folded to upper case; other bytes unchanged.
void AppendFoldedAscii(std::string& out, std::string_view bytes);
inline bool EqualFoldedAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Letters differ in bit 0x20 only; any other difference counts.
    const unsigned char d = x[i] ^ y[i];
    const auto lower = static_cast<unsigned char>(x[i] | 0x20);
    const bool letter = lower >= 'a' && lower <= 'z';
    diff |= letter ? static_cast<unsigned char>(d & ~0x20) : d;
  }
  return diff == 0;
}
std::u16string_view TrimBlanks(std::u16string_view text);
std::string_view TrimBlanks(std::string_view text);

// UTF-16LE bytes and WTF-8, both ways; an odd last byte becomes U+FFFD.
std::string Utf16LeToWtf8(std::string_view bytes);
std::string Wtf8ToUtf16Le(std::string_view bytes);

}  // namespace velmora::platform::posix
