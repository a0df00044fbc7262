// Buffer rules of the profile functions, on the caller's bytes in the ANSI code page.
#include "platform/posix/store/ProfileBuffers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/posix/store/IniText.h"

namespace velmora::platform::posix {
namespace {

// The longest prefix of bytes, whole characters only, that fits into limit bytes. Beyond plain
// ASCII the prefix goes through the code page and back, so a cut never halves a character.
std::string_view FittingPrefix(const CodePage& codePage, std::string_view bytes, size_t limit,
                               std::string& scratch) {
  if (bytes.size() <= limit) return bytes;
  if (IsAscii(bytes.substr(0, limit + 1))) return bytes.substr(0, limit);
  // A character takes at most four bytes, so the text behind limit + 4 is never needed; a
  // surrogate pair takes at least one byte, so at most 2 x limit units fit.
  std::u16string text = codePage.MultiByteToWideChar(bytes.substr(0, limit + 4));
  std::u16string_view view = text;
  size_t low = 0;
  size_t high = std::min(text.size(), 2 * limit);
  scratch.clear();
  while (low < high) {
    size_t middle = low + (high - low + 1) / 2;
    size_t cut = middle;
    if (cut < text.size() && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    std::string encoded = codePage.WideCharToMultiByte(view.substr(0, cut));
    if (encoded.size() <= limit) {
      low = middle;
      if (encoded.size() >= scratch.size()) scratch = std::move(encoded);
    } else {
      high = middle - 1;
    }
  }
  return scratch;
}

}  // namespace

DWORD CopyValue(const CodePage& codePage, std::string_view bytes, char* buffer, DWORD size) {
  if (size == 0) return 0;
  std::string scratch;
  std::string_view fit = FittingPrefix(codePage, bytes, size - 1, scratch);
  if (!fit.empty()) std::memcpy(buffer, fit.data(), fit.size());
  buffer[fit.size()] = '\0';
  return static_cast<DWORD>(fit.size());
}

bool ListWriter::Add(std::string_view entry) {
  if (cut_) return false;
  if (entry.empty()) return true;  // an empty entry would end the list
  // Room for the entry, its NUL and the list's closing NUL.
  if (size_ >= 2 && entry.size() + 2 <= size_ - used_) {
    std::memcpy(buffer_ + used_, entry.data(), entry.size());
    used_ += static_cast<DWORD>(entry.size());
    buffer_[used_++] = '\0';
    return true;
  }
  cut_ = true;
  if (size_ >= 2 && used_ < size_ - 2) {
    std::string scratch;
    std::string_view fit = FittingPrefix(codePage_, entry, size_ - 2 - used_, scratch);
    if (!fit.empty()) std::memcpy(buffer_ + used_, fit.data(), fit.size());
    used_ += static_cast<DWORD>(fit.size());
  }
  return false;
}

DWORD ListWriter::Finish(bool fullCountsAsCut) {
  if (size_ == 0) return 0;
  if (size_ == 1) {
    buffer_[0] = '\0';
    return 0;
  }
  if (fullCountsAsCut && !cut_ && used_ > 0 && used_ + 1 == size_) {
    // The entries and the final NUL fill the buffer exactly: the list ends in two NULs as
    // when it is cut, and counts as cut.
    buffer_[used_] = '\0';
    return size_ - 2;
  }
  if (cut_) {
    std::memset(buffer_ + used_, 0, size_ - used_);
    return size_ - 2;
  }
  buffer_[used_] = '\0';
  if (used_ == 0) buffer_[1] = '\0';
  return used_;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

UINT ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    switch (text[i + 1]) {
      case 'x':
        base = 16;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}

}  // namespace velmora::platform::posix
