// Line classification with the Windows rules, and the byte helpers the image and store share.
#include "platform/posix/store/IniText.h"

#include <algorithm>

#include "platform/common/Utf8.h"

namespace velmora::platform::posix {
namespace {

// Sorts a line into its kind and finds the offsets of its name and value, with one template for
// bytes and for UTF-16 units. ClassifyLine tests the kinds in a fixed order and leaves the cutting
// and trimming to SetPart, which searches through FindChar. The rest folds ASCII letters, trims
// blanks and converts between UTF-16LE bytes and WTF-8, where lone surrogates survive both
// directions.
template <typename Char>
size_t FindChar(std::basic_string_view<Char> text, size_t from, Char c) {
  if constexpr (sizeof(Char) == 1) {
    if (from >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size()
                          : static_cast<size_t>(static_cast<const Char*>(hit) - text.data());
  } else {
    size_t at = text.find(c, from);
    return at == text.npos ? text.size() : at;
  }
}

// A part of the line: [begin, end) cut at its first NUL, then without the blanks around it.
template <typename Char>
void SetPart(std::basic_string_view<Char> line, size_t begin, size_t end, uint32_t& outBegin,
             uint32_t& outEnd) {
  // The cut comes before the trimming, so blanks in front of the NUL go too: in "K=ab <NUL>cd" the
  // value shrinks to "ab ", then to "ab".
  end = std::min(end, FindChar(line.substr(0, end), begin, Char(0)));
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  outBegin = static_cast<uint32_t>(begin);
  outEnd = static_cast<uint32_t>(end);
}

// Low byte first; unit must fit 16 bits, so callers split larger code points beforehand.
void AppendUnit(std::string& out, uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

}  // namespace

template <typename Char>
LineParts ClassifyLine(std::basic_string_view<Char> line, bool headersAllowed) {
  LineParts parts;
  const size_t size = line.size();
  size_t first = 0;
  while (first < size && IsBlank(line[first])) ++first;
  if (first == size) return parts;  // blank
  const Char c = line[first];
  // Tested before the search for "=", so ";a=b" is a comment and no key line.
  if (c == Char(';')) {
    parts.kind = LineKind::kComment;
    return parts;
  }
  if (c == Char('[') && headersAllowed) {
    // The last "]" closes the name: "[a]b] x" names the section "a]b". Without a "]" the line goes
    // on to the "=" test, so "[a=b" has the key "[a".
    size_t close = line.rfind(Char(']'));
    if (close != line.npos && close > first) {
      parts.kind = LineKind::kHeader;
      SetPart(line, first + 1, close, parts.nameBegin, parts.nameEnd);
      return parts;
    }
  }
  size_t equals = FindChar(line, first, Char('='));
  if (equals < size) {
    parts.kind = LineKind::kKey;
    SetPart(line, first, equals, parts.nameBegin, parts.nameEnd);
    SetPart(line, equals + 1, size, parts.valueBegin, parts.valueEnd);
    return parts;
  }
  // A line without "=": its text up to the first NUL, unchanged; nothing but blanks is blank.
  size_t cut = FindChar(line, 0, Char(0));
  // A NUL is no blank, so the scan at the top stops at it. For two blanks, NUL, "x" both cut and k
  // are 2 here, and the line is blank.
  size_t k = 0;
  while (k < cut && IsBlank(line[k])) ++k;
  if (k == cut) return parts;
  parts.kind = LineKind::kOther;
  // valueBegin stays 0, which keeps the leading blanks in the text.
  parts.valueEnd = static_cast<uint32_t>(cut);
  return parts;
}

// The template's body is in this file, so other files can link to these two forms only.
template LineParts ClassifyLine<char>(std::string_view, bool);
template LineParts ClassifyLine<char16_t>(std::u16string_view, bool);

// bytes must not point into out, since the resize may move its buffer.
void AppendFoldedAscii(std::string& out, std::string_view bytes) {
  size_t at = out.size();
  out.resize(at + bytes.size());
  char* to = out.data() + at;
  for (char c : bytes) *to++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsBlank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Utf16LeToWtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    text::AppendUtf8(out, static_cast<char32_t>(c));  // a lone surrogate keeps its three-byte form
  }
  if (bytes.size() % 2 != 0) text::AppendUtf8(out, U'\uFFFD');
  return out;
}

std::string Wtf8ToUtf16Le(std::string_view bytes) {
  std::string out;
  // An upper bound: a single byte, valid or not, gives two bytes, and longer sequences give no
  // more than two for each of theirs.
  out.reserve(2 * bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte tells how many bytes follow; a stray continuation byte gets 0 and fails the
    // valid test below.
    size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    uint32_t c = extra == 0 ? b : (b & (0x3Fu >> extra));
    bool valid = b < 0x80 || (extra > 0 && i + extra < bytes.size());
    for (size_t k = 1; valid && k <= extra; ++k) {
      auto t = static_cast<unsigned char>(bytes[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3Fu);
    }
    if (!valid) {
      c = 0xFFFD;  // never made by Utf16LeToWtf8
      // Skips just the bad lead byte, so decoding resumes at the very next one.
      extra = 0;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      AppendUnit(out, 0xD800 + (c >> 10));
      AppendUnit(out, 0xDC00 + (c & 0x3FF));
    } else {
      // A lone surrogate's three-byte form comes through here as the single unit it was.
      AppendUnit(out, c);
    }
  }
  return out;
}

}  // namespace velmora::platform::posix
