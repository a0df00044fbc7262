// The parsed image of an INI file: its lines as read, an index of sections and keys, and the
// edits the profile functions make, written back with CR LF in the file's own encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"

namespace velmora::platform::posix {

// How the file's bytes map to text: the ANSI code page, or a byte-order mark's encoding.
enum class IniEncoding : uint8_t { kAnsi, kUtf8Bom, kUtf16LeBom };

struct IniLine {
  enum class Kind : uint8_t { kBlank, kComment, kHeader, kKey, kOther };

  std::u16string text;  // the line without its line break
  std::string raw;      // its bytes in the file when they differ from plain ASCII text
  Kind kind = Kind::kBlank;
  uint32_t nameBegin = 0;  // section name of a header or key of a key line, trimmed
  uint32_t nameEnd = 0;
  uint32_t valueBegin = 0;  // value of a key line, trimmed
  uint32_t valueEnd = 0;

  std::u16string_view Name() const {
    return std::u16string_view(text).substr(nameBegin, nameEnd - nameBegin);
  }
  std::u16string_view Value() const {
    return std::u16string_view(text).substr(valueBegin, valueEnd - valueBegin);
  }
  // A line that belongs to a section's content: a key line or a line without "=".
  bool IsEntry() const { return kind == Kind::kKey || kind == Kind::kOther; }
};

struct IniSection {
  bool hasHeader = false;  // false only for the lines in front of the first header
  IniLine header;
  std::vector<IniLine> lines;
  std::u16string folded;  // the header's name in ASCII upper case

  // Folded key -> index of its first key line, built on first use.
  mutable std::unordered_map<std::u16string, uint32_t> keys;
  mutable bool indexed = false;
  mutable bool duplicateKeys = false;  // then only the index knows which line is first
  // The line after the last one found: writes and reads of a history go through the keys in
  // file order, and a match here spares the hash lookup.
  mutable uint32_t next = 0;
};

class IniImage {
 public:
  // An empty file in the ANSI code page. The code page must outlive the image.
  explicit IniImage(const CodePage& codePage) : codePage_(&codePage) {}

  static IniImage Parse(std::string_view bytes, const CodePage& codePage);
  std::string Serialize() const;

  // Lookups take names already trimmed; letter case is ignored for ASCII letters.
  const IniSection* FindSection(std::u16string_view name) const;
  const IniLine* FindKey(const IniSection& section, std::u16string_view key) const;
  // The sections in file order, duplicates included; the first holds the lines in front of the
  // first header and has no header of its own.
  const std::vector<IniSection>& Sections() const { return sections_; }

  // Edits. Each returns whether the text of the file changed.
  bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  bool DeleteSection(std::u16string_view section);
  bool ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& entries);

  IniEncoding Encoding() const { return encoding_; }

 private:
  IniSection* FindSectionMutable(std::u16string_view name);
  std::vector<IniLine> MakeLines(std::u16string_view text) const;
  // text folded into a buffer that lookups reuse, to spare an allocation per call.
  const std::u16string& Folded(std::u16string_view text) const;
  IniLine MakeLineFromBytes(std::string_view bytes) const;
  void AppendSection(std::u16string_view name, std::vector<IniLine> lines);
  void RebuildSectionIndex();
  // Lines created by an edit that would read back with another structure (a header among a
  // section's lines, say) are settled by parsing the written form again.
  void Reparse();
  void AppendLineBytes(std::string& out, const IniLine& line) const;

  const CodePage* codePage_;
  IniEncoding encoding_ = IniEncoding::kAnsi;
  // sections_[0] holds the lines in front of the first header (hasHeader false).
  std::vector<IniSection> sections_ = std::vector<IniSection>(1);
  std::unordered_map<std::u16string, uint32_t> sectionIndex_;
  mutable std::u16string folded_;
  uint32_t lastSection_ = UINT32_MAX;  // the section the last edit found, if still valid
  IniLine spareLine_;                  // a buffer for rewritten lines
};

// Helpers shared with the store.
std::u16string FoldAscii(std::u16string_view text);
bool EqualFolded(std::u16string_view a, std::u16string_view b);
std::u16string_view TrimBlanks(std::u16string_view text);
bool IsAscii(std::string_view bytes);
bool IsAscii(std::u16string_view text);

}  // namespace velmora::platform::posix
