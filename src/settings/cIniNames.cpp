// cIni: the section names of a file that holds very many, without a copy of them all.
#include <memory>
#include <string_view>

#include "settings/cIni.h"

namespace velmora {

int32_t cIni::GetLastSectionNames(std::vector<std::u16string>& strSection, size_t most) const {
  const std::string file = Ansi(fileName_);
  constexpr platform::DWORD kFirstSize = 32767;
  constexpr platform::DWORD kLargest = 1u << 30;
  // The buffer is left uncleared: only the n bytes the store reports are read, and a page the
  // store does not write costs no memory.
  std::unique_ptr<char[]> buffer;
  platform::DWORD n = 0;
  for (platform::DWORD size = kFirstSize;; size *= 4) {
    buffer.reset();
    buffer.reset(new char[size]);
    n = platform_.profile->GetPrivateProfileSectionNamesA(buffer.get(), size, file.c_str());
    if (n + 2 < size || size >= kLargest / 4) break;
  }
  // The entries, each ending in a NUL, up to the first empty one (where the list ends).
  const std::string_view list(buffer.get(), n);
  size_t count = 0;
  for (size_t start = 0; start < list.size(); ++count) {
    const size_t nul = list.find('\0', start);
    if (nul == start) break;
    start = nul == std::string_view::npos ? list.size() : nul + 1;
  }
  if (count == 0) return 0;
  const size_t skip = count > most ? count - most : 0;
  std::vector<std::u16string> names;
  names.reserve(count - skip);
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t nul = list.find('\0', start);
    const size_t end = nul == std::string_view::npos ? list.size() : nul;
    if (i >= skip)
      names.push_back(platform_.codePage->MultiByteToWideChar(list.substr(start, end - start)));
    start = end + 1;
  }
  strSection = std::move(names);
  return static_cast<int32_t>(strSection.size());
}

}  // namespace velmora
