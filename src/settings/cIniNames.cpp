// cIni: the section names of a file that holds very many, without a copy of them all, and the
// value of one key in each of them.
#include <memory>
#include <string_view>

#include "settings/cIni.h"

namespace velmora {
namespace {

constexpr platform::DWORD kValueBufferSize = 32767;

// Calls add(name) for each of the last `most` of the count entries of list (each ending in a
// NUL, as the store lists them).
template <typename Add>
void ForLastEntries(std::string_view list, size_t count, size_t most, Add add) {
  const size_t skip = count > most ? count - most : 0;
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t nul = list.find('\0', start);
    const size_t end = nul == std::string_view::npos ? list.size() : nul;
    if (i >= skip) add(list.substr(start, end - start));
    start = end + 1;
  }
}

// Whether text is the bytes one for one, each below 0x80.
bool SameAscii(std::u16string_view text, std::string_view bytes) {
  if (text.size() != bytes.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80 || text[i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

}  // namespace

size_t cIni::ReadSectionNames(std::unique_ptr<char[]>& buffer, std::string_view& list) const {
  const std::string& file = AnsiFileName();
  // A first buffer that holds the names of a file of some tens of thousands of programs: every
  // pass of the store over the names costs as much as the one that fits. It is left uncleared:
  // only the n bytes the store reports are read, and a page the store does not write costs no
  // memory.
  constexpr platform::DWORD kFirstSize = platform::DWORD{1} << 20;
  constexpr platform::DWORD kLargest = 1u << 30;
  platform::DWORD n = 0;
  for (platform::DWORD size = kFirstSize;; size *= 4) {
    buffer.reset();
    buffer.reset(new char[size]);
    n = platform_.profile->GetPrivateProfileSectionNamesA(buffer.get(), size, file.c_str());
    if (n + 2 < size || size >= kLargest / 4) break;
  }
  // The entries, each ending in a NUL, up to the first empty one (where the list ends).
  list = std::string_view(buffer.get(), n);
  size_t count = 0;
  for (size_t start = 0; start < list.size(); ++count) {
    const size_t nul = list.find('\0', start);
    if (nul == start) break;
    start = nul == std::string_view::npos ? list.size() : nul + 1;
  }
  return count;
}

int32_t cIni::GetLastSectionNames(std::vector<std::u16string>& strSection, size_t most) const {
  std::unique_ptr<char[]> buffer;
  std::string_view list;
  const size_t count = ReadSectionNames(buffer, list);
  if (count == 0) return 0;
  std::vector<std::u16string> names;
  names.reserve(count > most ? most : count);
  ForLastEntries(list, count, most, [&](std::string_view name) {
    names.push_back(platform_.codePage->MultiByteToWideChar(name));
  });
  strSection = std::move(names);
  return static_cast<int32_t>(strSection.size());
}

bool cIni::AsciiIsItself() const {
  const uint32_t page = platform_.codePage->GetACP();
  if (asciiCodePage_ != platform_.codePage || asciiPage_ != page) {
    std::u16string ascii;
    std::string bytes;
    for (char16_t c = 1; c < 0x80; ++c) {
      ascii += c;
      bytes += static_cast<char>(c);
    }
    asciiIsItself_ = platform_.codePage->WideCharToMultiByte(ascii) == bytes;
    asciiCodePage_ = platform_.codePage;
    asciiPage_ = page;
  }
  return asciiIsItself_;
}

int32_t cIni::GetLastSectionValues(std::vector<std::u16string>& strSection,
                                   std::vector<std::u16string>& strValue, size_t most,
                                   std::u16string_view strKey) const {
  std::unique_ptr<char[]> buffer;
  std::string_view list;
  const size_t count = ReadSectionNames(buffer, list);
  if (count == 0) return 0;
  const std::string key = Ansi(strKey);
  const std::string& file = AnsiFileName();
  const bool asciiIsItself = AsciiIsItself();
  if (!valueBuffer_) valueBuffer_.reset(new char[kValueBufferSize]);
  char* value = valueBuffer_.get();
  std::vector<std::u16string> names, values;
  names.reserve(count > most ? most : count);
  values.reserve(names.capacity());
  std::string converted;
  ForLastEntries(list, count, most, [&](std::string_view name) {
    names.push_back(platform_.codePage->MultiByteToWideChar(name));
    // The section is asked for by the name's ANSI form, as GetString asks: the bytes listed
    // (each entry ends in its NUL) where they are that form, else the name converted back.
    const char* section = name.data();
    if (!asciiIsItself || !SameAscii(names.back(), name)) {
      converted = Ansi(names.back());
      section = converted.c_str();
    }
    const platform::DWORD n = platform_.profile->GetPrivateProfileStringA(
        section, key.c_str(), "", value, kValueBufferSize, file.c_str());
    values.push_back(n == 0 ? std::u16string()
                            : platform_.codePage->MultiByteToWideChar(std::string_view(
                                  value, n < kValueBufferSize ? n : kValueBufferSize)));
  });
  strSection = std::move(names);
  strValue = std::move(values);
  return static_cast<int32_t>(strSection.size());
}

}  // namespace velmora
