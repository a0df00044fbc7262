// What every profile store refuses to write: texts that would change the file's structure. A
// line break in a name or value would start new lines (a section header of another program,
// say); a key or a section line that reads back as a header would start a section. A NUL cannot
// reach these functions: it ends their C strings.
#pragma once

#include <cstring>
#include <string_view>

namespace velmora::platform {

inline bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Whether a line of this text would be read as a section header: its first character other
// than a blank or tab is "[" and a "]" follows somewhere. (On the bytes: a double-byte code page
// may hide a "]" in a character, and refusing such a text too is harmless.)
inline bool StartsHeader(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '[' &&
         line.find(']', first + 1) != std::string_view::npos;
}

// The arguments of WritePrivateProfileStringA: nullable section, key and value.
inline bool KeepsStructure(const char* section, const char* key, const char* value) {
  if (section != nullptr && HoldsLineBreak(section)) return false;
  if (key != nullptr && HoldsLineBreak(key)) return false;
  if (value == nullptr) return true;
  if (HoldsLineBreak(value)) return false;
  // The line is key=value; only a key can put "[" first.
  std::string_view k = key == nullptr ? std::string_view() : std::string_view(key);
  size_t first = k.find_first_not_of(" \t");
  if (first == std::string_view::npos || k[first] != '[') return true;
  return !StartsHeader(k) && std::strchr(value, ']') == nullptr;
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
