// Path and command-line helpers; only GetShortFileName calls the platform.
#include "util/modFile.h"

#include <string>

#include "platform/common/Text.h"

namespace velmora::modFile {

namespace {

// Works on paths and command lines as plain text, cutting at backslashes, blanks and quotes
// without asking whether a file exists. ExtractFileName and ExtractDirectory cut behind the same
// last backslash, so their results join up to the original path when it has one. GetShortFileName
// falls back on QuoteFileName when the platform gives no short path.
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kBlank = u' ';
constexpr char16_t kQuote = u'"';
constexpr size_t kShortNameBufferSize = 300;

}  // namespace

std::u16string& AppendPathSeparator(std::u16string& strPath) {
  if (strPath.empty() || strPath.back() != kBackslash) strPath += kBackslash;
  return strPath;
}

std::u16string QuoteFileName(std::u16string_view strFileName) {
  if (strFileName.find(u',') == std::u16string_view::npos &&
      strFileName.find(kBlank) == std::u16string_view::npos) {
    return std::u16string(strFileName);
  }
  std::u16string quoted(1, kQuote);
  for (char16_t c : strFileName) {
    quoted += c;
    // An inner quote is doubled: a "b" becomes "a ""b""".
    if (c == kQuote) quoted += kQuote;
  }
  quoted += kQuote;
  return quoted;
}

std::u16string GetShortFileName(platform::Platform& platform, std::u16string_view strFileName) {
  const platform::CodePage& codePage = *platform.codePage;
  std::string ansiPath = codePage.WideCharToMultiByte(strFileName);
  // The size passed on is that of the converted buffer, in bytes, not the count of characters.
  std::string buffer = codePage.WideCharToMultiByte(std::u16string(kShortNameBufferSize, u'\0'));
  platform::DWORD result = platform.shortPaths->GetShortPathNameA(
      ansiPath.c_str(), buffer.data(), static_cast<platform::DWORD>(buffer.size()));
  if (result == 0) return QuoteFileName(codePage.MultiByteToWideChar(ansiPath));
  std::u16string shortName = codePage.MultiByteToWideChar(buffer);
  // The whole buffer was converted, so the name is cut at its first NUL.
  return shortName.substr(0, shortName.find(u'\0'));
}

std::u16string ExtractFileName(std::u16string_view strPath) {
  size_t last = strPath.rfind(kBackslash);
  // A bare name without a backslash gives an empty result, not the name itself.
  if (last == std::u16string_view::npos) return {};
  return std::u16string(strPath.substr(last + 1));
}

std::u16string ExtractDirectory(std::u16string_view strPath) {
  size_t last = strPath.rfind(kBackslash);
  if (last == std::u16string_view::npos) return {};
  return std::u16string(strPath.substr(0, last + 1));
}

std::u16string SplitCommandLine(std::u16string_view strCommandLine, std::u16string& strArguments) {
  std::u16string_view t = text::TrimSpaces(strCommandLine);
  std::u16string_view program = t;
  std::u16string_view arguments;
  if (!t.empty() && t.front() == kQuote) {
    size_t close = t.find(kQuote, 1);
    // "C:\My App\a.exe" /x gives C:\My App\a.exe and /x. Without a closing quote the whole trimmed
    // text, opening quote included, stays the program and the arguments are empty.
    if (close != std::u16string_view::npos) {
      program = t.substr(1, close - 1);
      arguments = text::TrimSpaces(t.substr(close + 1));
    }
  } else {
    size_t blank = t.find(kBlank);
    if (blank != std::u16string_view::npos) {
      program = t.substr(0, blank);
      arguments = text::TrimSpaces(t.substr(blank + 1));
    }
  }
  strArguments.assign(arguments);
  return std::u16string(program);
}

}  // namespace velmora::modFile
