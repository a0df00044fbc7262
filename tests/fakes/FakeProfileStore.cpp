// The in-memory store: sections and keys matched without regard to ASCII case and surrounding
// blanks, lines kept as written, lists cut to their buffer as the Win32 functions cut them.
#include "fakes/FakeProfileStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/ProfileStoreRules.h"

namespace velmora::fakes {
namespace {

using platform::BOOL;
using platform::DWORD;
using platform::UINT;

// Serves private-profile reads and writes from files_, a map from file name to a list of named
// sections holding raw lines. The profile functions first record their arguments and then act, so
// a refused call is recorded too. Reads go through FindSection and FindKey and leave lastError_
// alone. Writes pass KeepsStructure, then Writable, then change the section and end in Succeeded,
// so a refused write changes nothing. File names match byte for byte, while section and key names
// match loosely through SameName.
std::optional<std::string> Text(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// A NUL-separated list's bytes up to and including the NUL that ends it (an empty entry).
std::string ListBytes(const char* list) {
  // Steps from entry to entry: for "a", "b" and the closing NUL it goes 0, 2, 4 and keeps five
  // bytes. An empty list gives a single NUL. The list must end in an empty entry, or the walk runs
  // past it.
  size_t at = 0;
  while (list[at] != '\0') at += std::strlen(list + at) + 1;
  return std::string(list, at + 1);
}

// An empty entry ends the list, so the result holds no empty strings, and an empty list gives no
// entries.
std::vector<std::string> ListEntries(const char* list) {
  std::vector<std::string> entries;
  for (const char* at = list; *at != '\0'; at += std::strlen(at) + 1) entries.emplace_back(at);
  return entries;
}

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character to keep; substr from npos would throw.
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// The four-iterator std::equal also compares lengths, so a prefix does not match. Folding covers A
// to Z; bytes of 0x80 and above must be equal as they are.
bool SameName(std::string_view a, std::string_view b) {
  std::string x = Trim(a);
  std::string y = Trim(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(p) == lower(q);
  });
}

// A line without '=' comes back whole, which is why FindKey looks for the '=' first.
std::string KeyOf(const std::string& line) {
  return line.substr(0, line.find('='));
}

// The value of a key line: blanks around it and one pair of enclosing quotes removed.
std::string ValueOf(const std::string& line) {
  // The first '=' splits the line, so "k=a=b" has the value "a=b". Trimming comes before the
  // quotes are taken off, so blanks inside quotes survive.
  std::string value = Trim(line.substr(line.find('=') + 1));
  // The size check keeps a value that is one lone quote, which would otherwise count as its own
  // partner.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The first matching line wins when a key occurs twice. Lines without '=' are skipped, and end()
// means no such key.
std::vector<std::string>::iterator FindKey(std::vector<std::string>& lines, const char* key) {
  return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find('=') != std::string::npos && SameName(KeyOf(line), key);
  });
}

// Each entry followed by a NUL, then one more NUL; cut so that it still ends in two NULs.
DWORD WriteList(const std::vector<std::string>& entries, char* buffer, DWORD nSize) {
  // There is no room for two NULs, so the buffer is left untouched.
  if (nSize < 2) return 0;
  std::string list;
  for (const auto& entry : entries) list += entry + '\0';
  // Without this an empty list would end in one NUL instead of two.
  if (list.empty()) list += '\0';
  list += '\0';
  // "a=1" and "b=2" make 9 bytes. A buffer of 6 takes the first 4, "a=1" and its NUL, then two
  // NULs, and the result is 4.
  if (list.size() > nSize) {
    std::memcpy(buffer, list.data(), nSize - 2);
    buffer[nSize - 2] = '\0';
    buffer[nSize - 1] = '\0';
    return nSize - 2;
  }
  std::memcpy(buffer, list.data(), list.size());
  // The count leaves out the closing NUL: the 9 bytes of "a=1" and "b=2" are reported as 8.
  return entries.empty() ? 0 : static_cast<DWORD>(list.size() - 1);
}

// Reads all nSize bytes, so the caller's buffer must be that large and initialized. A size of 0
// gives true.
bool AllNul(const char* buffer, DWORD nSize) {
  return std::all_of(buffer, buffer + nSize, [](char c) { return c == '\0'; });
}

}  // namespace

// The checks run in a fixed order and the first that fails sets the error: a scripted failure
// hides a null name or an absent folder.
bool FakeProfileStore::Writable(const char* lpFileName) {
  if (failure_ != platform::kErrorSuccess) {
    lastError_ = failure_;
    return false;
  }
  if (writeResult_ == 0) {
    lastError_ = platform::kErrorWriteFault;
    return false;
  }
  // Must come before the path is built, since a path cannot be made from a null pointer.
  if (lpFileName == nullptr) {
    lastError_ = platform::kErrorInvalidParameter;
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(lpFileName).parent_path();
  std::error_code ec;
  // A bare file name has no folder to check. With the error_code overload a folder that cannot be
  // examined counts as absent instead of throwing.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    lastError_ = platform::kErrorPathNotFound;
    return false;
  }
  return true;
}

// Called after Writable has passed, so writeResult_ is nonzero here and the caller sees the very
// value a test has set.
BOOL FakeProfileStore::Succeeded() {
  lastError_ = platform::kErrorSuccess;
  return writeResult_;
}

// Depends on failure_ alone: a write result of 0 does not fail it. The call is not recorded.
BOOL FakeProfileStore::EndBatch() {
  if (failure_ != platform::kErrorSuccess) {
    lastError_ = failure_;
    return 0;
  }
  lastError_ = platform::kErrorSuccess;
  return 1;
}

// The pointer leads into the file's vector and is void once a section is added or erased. Looking
// up does not create the file.
FakeProfileStore::Section* FakeProfileStore::FindSection(const char* lpFileName,
                                                         const char* lpAppName) {
  if (lpFileName == nullptr || lpAppName == nullptr) return nullptr;
  auto file = files_.find(lpFileName);
  if (file == files_.end()) return nullptr;
  for (auto& section : file->second) {
    if (SameName(section.name, lpAppName)) return &section;
  }
  return nullptr;
}

DWORD FakeProfileStore::GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                 const char* lpDefault, char* lpReturnedString,
                                                 DWORD nSize, const char* lpFileName) {
  // Recorded before anything is written, so AllNul sees the buffer as the caller handed it over.
  Record({"GetPrivateProfileStringA",
          {Text(lpAppName), Text(lpKeyName), Text(lpDefault), Text(lpFileName)},
          nSize,
          AllNul(lpReturnedString, nSize)});
  // Must stand before nSize - 1 below, which would wrap around for 0.
  if (nSize == 0) return 0;
  std::string value = lpDefault ? lpDefault : "";
  // Drops the default's trailing spaces. For a text of spaces alone npos + 1 is 0, so all of it
  // goes.
  value.erase(value.find_last_not_of(' ') + 1);
  if (Section* section = FindSection(lpFileName, lpAppName); section && lpKeyName) {
    if (auto line = FindKey(section->lines, lpKeyName); line != section->lines.end()) {
      value = ValueOf(*line);
    }
  }
  // One byte is kept for the NUL: "hello" in a buffer of 4 becomes "hel" with the result 3.
  size_t length = std::min<size_t>(value.size(), nSize - 1);
  std::memcpy(lpReturnedString, value.data(), length);
  lpReturnedString[length] = '\0';
  return static_cast<DWORD>(length);
}

UINT FakeProfileStore::GetPrivateProfileIntA(const char* lpAppName, const char* lpKeyName,
                                             int32_t nDefault, const char* lpFileName) {
  ProfileCall call{"GetPrivateProfileIntA", {Text(lpAppName), Text(lpKeyName), Text(lpFileName)}};
  call.nDefault = nDefault;
  Record(std::move(call));
  Section* section = FindSection(lpFileName, lpAppName);
  if (!section || !lpKeyName) return static_cast<UINT>(nDefault);
  auto line = FindKey(section->lines, lpKeyName);
  if (line == section->lines.end()) return static_cast<UINT>(nDefault);
  std::string value = ValueOf(*line);
  // An empty value takes the default and keeps value[0] below valid. Text without leading digits,
  // such as "abc", gives 0 instead.
  if (value.empty()) return static_cast<UINT>(nDefault);
  // Digits while they last, wrapping modulo 2^32, as the Win32 function reads them.
  size_t at = 0;
  bool negative = value[at] == '-';
  if (value[at] == '-' || value[at] == '+') ++at;
  UINT result = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
    result = result * 10 + static_cast<UINT>(value[at] - '0');
  }
  // "-12abc" reads 12 and returns 4294967284, the unsigned form of -12.
  return negative ? 0u - result : result;
}

BOOL FakeProfileStore::WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName,
                                                  const char* lpString, const char* lpFileName) {
  Record({"WritePrivateProfileStringA",
          {Text(lpAppName), Text(lpKeyName), Text(lpString), Text(lpFileName)}});
  // Checked ahead of Writable, so a malformed text reports kErrorInvalidParameter even while
  // another failure is scripted.
  if (lpAppName == nullptr || !platform::KeepsStructure(lpAppName, lpKeyName, lpString)) {
    lastError_ = platform::kErrorInvalidParameter;
    return 0;
  }
  if (!Writable(lpFileName)) return 0;
  File& file = files_[lpFileName];
  Section* section = FindSection(lpFileName, lpAppName);
  if (lpKeyName == nullptr) {
    // A null key removes the whole section; the pointer difference is its index. Removing an
    // absent section still succeeds.
    if (section) file.erase(file.begin() + (section - file.data()));
    return Succeeded();
  }
  // Handled before a section is created, so deleting a key does not leave a new empty section
  // behind.
  if (lpString == nullptr) {
    if (section) {
      if (auto line = FindKey(section->lines, lpKeyName); line != section->lines.end()) {
        section->lines.erase(line);
      }
    }
    return Succeeded();
  }
  if (!section) {
    file.push_back({lpAppName, {}});
    // The pointer was null and is taken after push_back, which may move the vector's elements.
    section = &file.back();
  }
  // An existing line keeps its place and its spelling of the key: writing "KEY" with 2 over "Key =
  // 1" gives "Key=2".
  if (auto line = FindKey(section->lines, lpKeyName); line != section->lines.end()) {
    *line = Trim(KeyOf(*line)) + "=" + lpString;
  } else {
    section->lines.push_back(Trim(lpKeyName) + "=" + lpString);
  }
  return Succeeded();
}

DWORD FakeProfileStore::GetPrivateProfileSectionA(const char* lpAppName, char* lpReturnedString,
                                                  DWORD nSize, const char* lpFileName) {
  Record({"GetPrivateProfileSectionA",
          {Text(lpAppName), Text(lpFileName)},
          nSize,
          AllNul(lpReturnedString, nSize)});
  Section* section = FindSection(lpFileName, lpAppName);
  // Lines without '=' are listed too. A missing section counts as an empty list and returns 0.
  return WriteList(section ? section->lines : std::vector<std::string>{}, lpReturnedString, nSize);
}

DWORD FakeProfileStore::GetPrivateProfileSectionNamesA(char* lpszReturnBuffer, DWORD nSize,
                                                       const char* lpFileName) {
  Record({"GetPrivateProfileSectionNamesA",
          {Text(lpFileName)},
          nSize,
          AllNul(lpszReturnBuffer, nSize)});
  std::vector<std::string> names;
  if (auto file = files_.find(lpFileName ? lpFileName : ""); file != files_.end()) {
    for (const auto& section : file->second) names.push_back(Trim(section.name));
  }
  return WriteList(names, lpszReturnBuffer, nSize);
}

BOOL FakeProfileStore::WritePrivateProfileSectionA(const char* lpAppName, const char* lpString,
                                                   const char* lpFileName) {
  Record({"WritePrivateProfileSectionA",
          {Text(lpAppName), lpString ? std::optional(ListBytes(lpString)) : std::nullopt,
           Text(lpFileName)}});
  if (lpAppName == nullptr || !platform::KeepsStructure(lpAppName, lpString)) {
    lastError_ = platform::kErrorInvalidParameter;
    return 0;
  }
  if (!Writable(lpFileName)) return 0;
  File& file = files_[lpFileName];
  Section* section = FindSection(lpFileName, lpAppName);
  if (lpString == nullptr) {
    if (section) file.erase(file.begin() + (section - file.data()));
    return Succeeded();
  }
  if (!section) {
    file.push_back({lpAppName, {}});
    section = &file.back();
  }
  // Replaces the old lines as a whole, without merging keys. An empty list leaves the section in
  // place with no lines; a null one has removed it above.
  section->lines = ListEntries(lpString);
  return Succeeded();
}

}  // namespace velmora::fakes
