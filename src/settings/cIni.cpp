// cIni: each operation converts its texts to the ANSI code page, makes one call of the
// private-profile store with a 32,767-byte buffer, and converts the result back.
#include "settings/cIni.h"

#include <memory>
#include <string>

namespace velmora {
namespace {

constexpr platform::DWORD kBufferSize = 32767;
constexpr std::u16string_view kDoubleNul{u"\0\0", 2};
constexpr std::u16string_view kCrLf = u"\r\n";
constexpr char16_t kLinePrefix = u'>';

// A fresh list buffer of NULs filled by one store call (read), converted back as a whole, not
// only up to its first NUL, so that the list's inner NULs survive. count receives read's result.
template <typename Read>
std::u16string ReadList(const platform::CodePage& codePage, Read read,
                        platform::DWORD* count = nullptr) {
  std::string buffer(kBufferSize, '\0');
  platform::DWORD n = read(buffer.data());
  if (count != nullptr) *count = n;
  return codePage.MultiByteToWideChar(buffer);
}

// The same with a buffer that grows until the list fits (a cut list comes back as size - 2).
template <typename Read>
std::u16string ReadWholeList(const platform::CodePage& codePage, Read read) {
  constexpr platform::DWORD kLargest = 1u << 30;
  for (platform::DWORD size = kBufferSize;; size = size * 4) {
    std::string buffer(size, '\0');
    platform::DWORD n = read(buffer.data(), size);
    if (n + 2 < size || size >= kLargest / 4) {
      // Only the list itself is converted: the rest of the buffer is NULs.
      size_t end = buffer.find(std::string_view("\0\0", 2));
      buffer.resize(end == std::string::npos ? size : end + 2);
      return codePage.MultiByteToWideChar(buffer);
    }
  }
}

}  // namespace

cIni::cIni(platform::Platform& platform) : platform_(platform) {}

std::string cIni::Ansi(std::u16string_view text) const {
  return platform_.codePage->WideCharToMultiByte(text);
}

const std::string& cIni::AnsiFileName() const {
  const uint32_t page = platform_.codePage->GetACP();
  if (ansiFileNameCodePage_ != platform_.codePage || ansiFileNamePage_ != page ||
      ansiFileNameOf_ != fileName_) {
    ansiFileName_ = Ansi(fileName_);
    ansiFileNameOf_ = fileName_;
    ansiFileNameCodePage_ = platform_.codePage;
    ansiFileNamePage_ = page;
  }
  return ansiFileName_;
}

std::u16string cIni::GetString(std::u16string_view strKey, std::u16string_view strDefault) const {
  // A value's buffer need not be cleared: only the n bytes the store reports are read. (The
  // launcher reads every program's template at start-up, so this is paid thousands of times.)
  if (!valueBuffer_) valueBuffer_.reset(new char[kBufferSize]);
  char* buffer = valueBuffer_.get();
  platform::DWORD n = platform_.profile->GetPrivateProfileStringA(
      Ansi(section_).c_str(), Ansi(strKey).c_str(), Ansi(strDefault).c_str(), buffer, kBufferSize,
      AnsiFileName().c_str());
  if (n == 0) return std::u16string(strDefault);
  // n counts bytes: cut before converting, so that double-byte characters come out whole and
  // nothing of the NUL behind the value is taken.
  return platform_.codePage->MultiByteToWideChar(
      std::string_view(buffer, n < kBufferSize ? n : kBufferSize));
}

std::u16string cIni::GetWholeString(std::u16string_view strKey) const {
  const std::string section = Ansi(section_);
  const std::string key = Ansi(strKey);
  const std::string file = Ansi(fileName_);
  constexpr platform::DWORD kLargest = 1u << 30;
  for (platform::DWORD size = kBufferSize;; size = size * 4) {
    std::unique_ptr<char[]> buffer(new char[size]);
    platform::DWORD n = platform_.profile->GetPrivateProfileStringA(
        section.c_str(), key.c_str(), "", buffer.get(), size, file.c_str());
    // A value cut to the buffer comes back as up to size - 1 bytes, less when the cut keeps a
    // character of up to four bytes whole.
    if (n + 4 < size || size >= kLargest / 4) {
      return platform_.codePage->MultiByteToWideChar(
          std::string_view(buffer.get(), n < size ? n : size));
    }
  }
}

int32_t cIni::GetValue(std::u16string_view strKey, int16_t intDefault) const {
  return static_cast<int32_t>(platform_.profile->GetPrivateProfileIntA(
      Ansi(section_).c_str(), Ansi(strKey).c_str(), int32_t{intDefault}, AnsiFileName().c_str()));
}

bool cIni::SetString(std::u16string_view strKey, std::u16string_view strValue) {
  return platform_.profile->WritePrivateProfileStringA(Ansi(section_).c_str(), Ansi(strKey).c_str(),
                                                       Ansi(strValue).c_str(),
                                                       Ansi(fileName_).c_str()) != 0;
}

bool cIni::SetValue(std::u16string_view strKey, int32_t lngValue) {
  std::string digits = std::to_string(lngValue);
  return SetString(strKey, std::u16string(digits.begin(), digits.end()));
}

bool cIni::SetAllKey(std::u16string_view strKey) {
  // The list's NULs reach the store as bytes. One NUL more behind them (and the one c_str()
  // keeps) ends even a list whose caller left off its closing NULs, so the store never reads
  // past the text.
  std::string lines = Ansi(strKey);
  lines += '\0';
  return platform_.profile->WritePrivateProfileSectionA(Ansi(section_).c_str(), lines.c_str(),
                                                        Ansi(fileName_).c_str()) != 0;
}

bool cIni::DeleteKey(std::u16string_view strKey) {
  return platform_.profile->WritePrivateProfileStringA(Ansi(section_).c_str(), Ansi(strKey).c_str(),
                                                       nullptr, Ansi(fileName_).c_str()) != 0;
}

bool cIni::DeleteSection() {
  return platform_.profile->WritePrivateProfileStringA(Ansi(section_).c_str(), nullptr, nullptr,
                                                       Ansi(fileName_).c_str()) != 0;
}

int32_t cIni::GetAllSection(std::vector<std::u16string>& strSection) const {
  std::string file = Ansi(fileName_);
  std::u16string list = ReadList(*platform_.codePage, [&](char* buffer) {
    return platform_.profile->GetPrivateProfileSectionNamesA(buffer, kBufferSize, file.c_str());
  });
  return detail::SplitNullList(strSection, list);
}

int32_t cIni::GetAllSectionNames(std::vector<std::u16string>& strSection) const {
  std::string file = Ansi(fileName_);
  std::u16string list = ReadWholeList(*platform_.codePage, [&](char* buffer, platform::DWORD size) {
    return platform_.profile->GetPrivateProfileSectionNamesA(buffer, size, file.c_str());
  });
  return detail::SplitNullList(strSection, list);
}

std::u16string cIni::GetWholeProfileSection(std::u16string_view strSection) const {
  std::string section = Ansi(strSection);
  std::string file = Ansi(fileName_);
  return ReadWholeList(*platform_.codePage, [&](char* buffer, platform::DWORD size) {
    return platform_.profile->GetPrivateProfileSectionA(section.c_str(), buffer, size,
                                                        file.c_str());
  });
}

void cIni::BeginBatch() {
  platform_.profile->BeginBatch(Ansi(fileName_).c_str());
}

bool cIni::EndBatch() {
  return platform_.profile->EndBatch() != 0;
}

void cIni::BeginReadBatch() {
  platform_.profile->BeginReadBatch(AnsiFileName().c_str());
}

bool cIni::EndReadBatch() {
  return platform_.profile->EndReadBatch() != 0;
}

uint32_t cIni::GetLastError() const {
  return platform_.profile->GetLastError();
}

bool cIni::TimedOut() const {
  return platform_.profile->FileTimedOut(AnsiFileName().c_str()) != 0;
}

bool cIni::FileVersion(std::string& version) const {
  return platform_.profile->GetFileVersion(AnsiFileName().c_str(), version) != 0;
}

std::u16string cIni::GetProfileSection(std::u16string_view strSection) const {
  std::string section = Ansi(strSection);
  std::string file = Ansi(fileName_);
  std::u16string list = ReadList(*platform_.codePage, [&](char* buffer) {
    return platform_.profile->GetPrivateProfileSectionA(section.c_str(), buffer, kBufferSize,
                                                        file.c_str());
  });
  size_t end = list.find(kDoubleNul);
  if (end != std::u16string::npos) list.resize(end + kDoubleNul.size());
  return list;
}

int32_t cIni::GetAllKey(std::vector<std::u16string>& strSectionString) const {
  std::string section = Ansi(section_);
  std::string file = Ansi(fileName_);
  std::u16string list = ReadList(*platform_.codePage, [&](char* buffer) {
    return platform_.profile->GetPrivateProfileSectionA(section.c_str(), buffer, kBufferSize,
                                                        file.c_str());
  });
  return detail::SplitNullList(strSectionString, list);
}

int32_t cIni::GetAllKeyEx(std::array<std::vector<std::u16string>, 2>& strSectionString) const {
  std::vector<std::u16string> lines;
  int32_t n = GetAllKey(lines);
  if (n > 0) strSectionString = detail::SplitKeyValuePairs(lines);
  return n;
}

std::u16string cIni::GetMultiLine(std::u16string_view strSection) const {
  std::string section = Ansi(strSection);
  std::string file = Ansi(fileName_);
  platform::DWORD n = 0;
  std::u16string list = ReadList(
      *platform_.codePage,
      [&](char* buffer) {
        return platform_.profile->GetPrivateProfileSectionA(section.c_str(), buffer, kBufferSize,
                                                            file.c_str());
      },
      &n);
  if (n == 0) return u"";
  // Past the first line's first character (its ">"), every NUL followed by ">" joins two text
  // lines; the first NUL that is not ends the text.
  std::u16string text;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i] != u'\0') {
      text += list[i];
    } else if (i + 1 < list.size() && list[i + 1] == kLinePrefix) {
      text += kCrLf;
      ++i;
    } else {
      break;
    }
  }
  return text;
}

bool cIni::SetMultiLine(std::u16string_view strSection, std::u16string_view strValue) {
  if (strValue.empty()) return false;
  std::u16string lines(1, kLinePrefix);
  for (size_t i = 0; i < strValue.size(); ++i) {
    if (strValue.substr(i, kCrLf.size()) == kCrLf) {
      lines += u'\0';
      lines += kLinePrefix;
      ++i;
    } else {
      lines += strValue[i];
    }
  }
  lines += kDoubleNul;
  return platform_.profile->WritePrivateProfileSectionA(
             Ansi(strSection).c_str(), Ansi(lines).c_str(), Ansi(fileName_).c_str()) != 0;
}

namespace detail {

int32_t SplitNullList(std::vector<std::u16string>& strArray, std::u16string_view strText) {
  size_t end = strText.find(kDoubleNul);
  if (end == std::u16string_view::npos || end == 0) return 0;
  std::vector<std::u16string> pieces;
  std::u16string_view list = strText.substr(0, end);
  size_t start = 0;
  while (true) {
    size_t nul = list.find(u'\0', start);
    pieces.emplace_back(list.substr(start, nul - start));
    if (nul == std::u16string_view::npos) break;
    start = nul + 1;
  }
  strArray = std::move(pieces);
  return static_cast<int32_t>(strArray.size());
}

std::array<std::vector<std::u16string>, 2> SplitKeyValuePairs(
    const std::vector<std::u16string>& lines) {
  std::array<std::vector<std::u16string>, 2> table;
  table[0].reserve(lines.size());
  table[1].reserve(lines.size());
  for (const auto& line : lines) {
    size_t equals = line.find(u'=');
    table[0].push_back(line.substr(0, equals));
    table[1].push_back(equals == std::u16string::npos ? std::u16string() : line.substr(equals + 1));
  }
  return table;
}

}  // namespace detail
}  // namespace velmora
