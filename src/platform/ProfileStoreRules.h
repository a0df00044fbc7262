// What every profile store refuses to write: texts that would change the file's structure. A
// line break in a name or value would start new lines (a section header of another program,
// say); a key or a section line that reads back as a header would start a section. A NUL cannot
// reach these functions: it ends their C strings.
#pragma once

#include <cstring>
#include <string_view>

namespace velmora::platform {

// One pass that the compiler can vectorise (no early exit): these texts are short, and the
// check runs for every write of a history.
inline bool HoldsLineBreak(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char found = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    found |= static_cast<unsigned char>((bytes[i] == '\r') | (bytes[i] == '\n'));
  }
  return found != 0;
}

// The characters a reader skips in front of a header's "[" (and trims around names and values):
// blank, tab and vertical tab, as the Windows functions read a file.
inline constexpr const char* kLineBlanks = " \t\v";

// Whether a line of this text would be read as a section header: its first character other
// than a blank, tab or vertical tab is "[" and a "]" follows somewhere. (On the bytes: a
// double-byte code page may hide a "]" in a character, and refusing such a text too is
// harmless.)
inline bool StartsHeader(std::string_view line) {
  size_t first = line.find_first_not_of(kLineBlanks);
  return first != std::string_view::npos && line[first] == '[' &&
         line.find(']', first + 1) != std::string_view::npos;
}

// The arguments of WritePrivateProfileStringA: section, key and value (key and value may be
// absent: null pointers there).
inline bool KeepsStructure(std::string_view section, const std::string_view* key,
                           const std::string_view* value) {
  if (HoldsLineBreak(section)) return false;
  if (key != nullptr && HoldsLineBreak(*key)) return false;
  if (value == nullptr) return true;
  if (HoldsLineBreak(*value)) return false;
  // The line is key=value; only a key can put "[" first.
  if (key == nullptr) return true;
  size_t first = key->find_first_not_of(kLineBlanks);
  if (first == std::string_view::npos || (*key)[first] != '[') return true;
  return !StartsHeader(*key) && value->find(']') == std::string_view::npos;
}

inline bool KeepsStructure(const char* section, const char* key, const char* value) {
  std::string_view k = key == nullptr ? std::string_view() : key;
  std::string_view v = value == nullptr ? std::string_view() : value;
  return KeepsStructure(section == nullptr ? std::string_view() : section,
                        key == nullptr ? nullptr : &k, value == nullptr ? nullptr : &v);
}

// The arguments of WritePrivateProfileSectionA: a nullable section and a nullable NUL-separated
// list of lines.
inline bool KeepsStructure(const char* section, const char* lines) {
  if (section != nullptr && HoldsLineBreak(section)) return false;
  if (lines == nullptr) return true;
  for (const char* line = lines; *line != '\0'; line += std::strlen(line) + 1) {
    if (HoldsLineBreak(line) || StartsHeader(line)) return false;
  }
  return true;
}

}  // namespace velmora::platform
