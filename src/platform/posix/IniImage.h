// The image of an INI file, parsed lazily: reading it finds the section headers with a memchr
// scan; a section's lines are parsed only when a write, or a second read, touches it; a commit
// writes every untouched section as its original bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/posix/IniText.h"
#include "platform/posix/NameIndex.h"

namespace velmora::platform::posix {

// A file's bytes as read, in a buffer that moving the holder does not move.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// One line without its break; data points into the image's text or its arena.
struct IniLine {
  const char* data = nullptr;
  uint32_t length = 0;
  LineParts parts;

  std::string_view Text() const { return {data, length}; }
  std::string_view Name() const {
    return Text().substr(parts.nameBegin, parts.nameEnd - parts.nameBegin);
  }
  std::string_view Value() const {
    return Text().substr(parts.valueBegin, parts.valueEnd - parts.valueBegin);
  }
};

// Receives the entries of a list in the caller's code page; returns false when it takes no more.
class ListSink {
 public:
  virtual bool Add(std::string_view entry) = 0;

 protected:
  ~ListSink() = default;
};

class IniImage {
 public:
  // An empty file in the ANSI code page. The code page must outlive the image.
  explicit IniImage(const CodePage& codePage);
  // The image of a file's bytes: a scan for the section headers, nothing parsed yet.
  static IniImage Load(FileBytes bytes, const CodePage& codePage);
  IniImage(IniImage&&) noexcept;
  IniImage& operator=(IniImage&&) noexcept;
  ~IniImage();

  // Parses every section now, as an eager reader would (the fuzzer compares the two).
  void ParseAll();

  // Reads. Names are the caller's bytes in the code page, without blanks around them; what comes
  // back is in the code page too. Reads may parse a section or move a hint, never the text.
  // The value of (section, key), quotes kept; false when there is none. The view lasts until the
  // next call; beyond about 4 x limit bytes (what a buffer of limit bytes can take) it is cut.
  bool GetValue(std::string_view section, std::string_view key, std::string_view& value,
                size_t limit);
  void ListSectionNames(ListSink& sink);
  // False when the section is missing.
  bool ListKeys(std::string_view section, ListSink& sink);
  bool ListLines(std::string_view section, ListSink& sink);

  // Edits, each returning whether the file's text changed. Texts are the caller's bytes.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  bool ReplaceSection(std::string_view section, const std::vector<std::string_view>& entries);

  // The whole file as it is to be written, in its own encoding and with its byte-order mark.
  // The image then stands on these bytes: every section is its lines' bytes, the edits' arena
  // is freed, and parsed sections stay parsed with their index. The view lasts until the next
  // call of Serialize; should the write fail, the image is to be dropped.
  std::string_view Serialize();
  IniEncoding Encoding() const { return encoding_; }

 private:
  struct Parsed;
  struct Section;
  // A name the caller asked for, with its folded form made once when an index needs it.
  struct Request {
    std::string_view bytes;
    bool ascii;
    std::string* folded;
    bool foldedReady = false;
  };

  Request MakeRequest(std::string_view bytes, std::string& foldBuffer) const;
  const std::string& Folded(Request& request) const;
  bool Matches(std::string_view name, Request& request) const;
  bool SameName(std::string_view a, std::string_view b) const;
  void AppendNameKey(std::string& out, std::string_view name) const;
  uint32_t NameHash(std::string_view name) const;
  uint32_t RequestHash(Request& request) const;

  void Scan();
  // Adds the section whose header is the line [start, lineEnd); false when the line is none.
  bool AddSection(const char* start, const char* lineEnd);
  std::string_view SectionName(const Section& section) const;
  Section* FindSection(Request& request);
  void IndexSection(uint32_t index);
  void UnindexSection(uint32_t index);

  void Parse(Section& section);
  void IndexKeys(Parsed& parsed) const;
  int64_t FindKey(Parsed& parsed, Request& key) const;
  template <typename OnLine>
  void ForEachBodyLine(const Section& section, OnLine&& onLine) const;
  bool AddEntry(ListSink& sink, const IniLine& line, bool keysOnly);
  // Adds a section at the end: name and lines in the file's bytes.
  void AppendSection(std::string_view name, std::vector<IniLine> lines);
  // Lays the sections out one after the other: counts the bytes, or with base writes them there
  // and moves every section and line onto them.
  struct Layout;
  void Lay(Layout& layout);

  // Text in the caller's code page and the file's internal bytes, both ways.
  std::string_view ToCaller(std::string_view bytes, std::string& scratch) const;
  std::string_view FromCaller(std::string_view bytes, std::string& scratch) const;
  // A line made of pieces, stored in the arena and (unless classify is false) classified.
  IniLine MakeLine(std::initializer_list<std::string_view> pieces, bool headersAllowed,
                   bool classify = true);
  IniLine MakeKeyLine(std::string_view name, std::string_view value);
  char* Allocate(size_t size);

  const CodePage* codePage_;
  IniEncoding encoding_ = IniEncoding::kAnsi;
  // No character of the internal bytes can hide a "]" (UTF-8, a marked file or code page
  // 65001); otherwise header lines beyond ASCII are decoded to be read.
  bool bytesSafe_ = false;
  // The internal bytes: the file without its mark, UTF-16 as WTF-8; they never change.
  FileBytes storage_;
  const char* text_ = nullptr;
  size_t size_ = 0;
  // sections_[0] holds the lines in front of the first header and has no header of its own.
  std::vector<Section> sections_;
  // Name -> the first live section of that name; later ones are chained by nextSame.
  NameIndex sectionIndex_;
  uint32_t lastSection_ = 0;      // the section the last lookup found (0: none)
  std::string lastSectionBytes_;  // and the caller's name for it
  // Lines written by edits live here, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> arena_;
  size_t arenaLeft_ = 0;
  char* arenaNext_ = nullptr;
  std::string utf16_;  // a UTF-16 file's bytes as last serialised
  // Buffers reused from call to call.
  mutable std::string sectionFold_, keyFold_, scratch_, scratch2_;
  std::string keyBytes_, valueBytes_, nameBytes_;
};

}  // namespace velmora::platform::posix
