// The image of an INI file, parsed lazily: loading it finds the section headers with a memchr
// scan (and keeps each section's first line); a section's lines are parsed only when a write,
// or a second read, touches it; a commit writes every untouched section as its original bytes.
// A large file stays on disk: its sections are read when needed and copied file to file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/posix/store/FileBytes.h"
#include "platform/posix/store/IniSource.h"
#include "platform/posix/store/IniText.h"
#include "platform/posix/store/NameIndex.h"

namespace velmora::platform::posix {

// One line without its break; data points into storage the image owns.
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

// How a file is read: whole up to wholeLimit bytes, else scanned through a buffer of scanBuffer
// bytes and read again a section at a time (tests make both small).
struct IniReading {
  size_t wholeLimit = size_t{4} << 20;
  size_t scanBuffer = size_t{1} << 20;
  size_t workers = 0;  // threads of the scan; 0: four for 16 MiB and more, else one
  // A section on disk whose body is this large is read through a key index over its bytes
  // (what a read needs) instead of being parsed into lines (what an edit needs).
  size_t lookupFrom = size_t{8} << 20;
};

class IniImage {
 public:
  // An empty file in the ANSI code page. The code page must outlive the image.
  explicit IniImage(const CodePage& codePage);
  // The image of a file's bytes, held in memory.
  static IniImage FromBytes(FileBytes bytes, const CodePage& codePage);
  using Reading = IniReading;
  // The image of an open file of that size; the image owns fd from then on. Sets error (errno)
  // when the file cannot be read, and what it could read is the image.
  static IniImage FromFile(int fd, size_t size, const CodePage& codePage, int& error,
                           Reading reading = {});
  IniImage(IniImage&&) noexcept;
  IniImage& operator=(IniImage&&) noexcept;
  ~IniImage();

  // Parses every section now, as an eager reader would (the fuzzer compares the two).
  void ParseAll();

  // Reads. Names are the caller's bytes in the code page, without blanks around them; what comes
  // back is in the code page too.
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

  // A commit: Layout gives the whole file, in its own encoding and with its byte-order mark, as
  // pieces in order (ranges of Source() among them); once they are written, Settle makes the
  // image stand on the file written (a descriptor open on it for reading, or -1; the image owns
  // it). Should the write fail, the image is to be dropped.
  const std::vector<IniPiece>& Layout();
  // Reads the pieces that are ranges of the file into memory, before the file itself is
  // overwritten in place.
  bool HoldPiecesInMemory();
  const IniSource& Source() const { return source_; }
  // Closes the file the image reads from, once the pieces are written: the image is then to be
  // settled on a descriptor of the file written, or dropped.
  void CloseSourceFile() { source_.CloseFile(); }
  void Settle(int writtenFd);
  IniEncoding Encoding() const { return encoding_; }
  // False for the image of no file (made empty), until a commit has written one.
  bool HasFile() const { return hasFile_; }

 private:
  struct Parsed;
  struct Section;
  struct Lookup;
  // A name the caller asked for; whether it is plain ASCII and its folded form are found out
  // once, when a comparison or an index needs them.
  struct Request {
    std::string_view bytes;
    std::string* folded;
    int8_t ascii = -1;  // unknown yet
    bool foldedReady = false;
    bool Ascii() {
      if (ascii < 0) ascii = IsAscii(bytes) ? 1 : 0;
      return ascii != 0;
    }
  };

  Request MakeRequest(std::string_view bytes, std::string& foldBuffer) const;
  const std::string& Folded(Request& request) const;
  bool Matches(std::string_view name, Request& request) const;
  bool SameName(std::string_view a, std::string_view b) const;
  void AppendNameKey(std::string& out, std::string_view name) const;
  uint32_t NameHash(std::string_view name) const;
  uint32_t RequestHash(Request& request) const;

  // Loading: the header scan of the source (IniScan.cpp).
  bool Scan(size_t bufferSize, size_t workers, int& error);
  // Adds the section whose header is the line [start, lineEnd); false when the line is none.
  bool AddSection(const char* start, const char* lineEnd);
  std::string_view SectionName(const Section& section) const;
  Section* FindSection(Request& request);
  void IndexSection(uint32_t index);
  void UnindexSection(uint32_t index);

  // A section's body: in memory, or read from the file into scratch.
  std::string_view Body(const Section& section, std::string& scratch) const;
  void Parse(Section& section);
  // The key index of a large section on disk (IniLookup.cpp).
  bool UsesLookup(const Section& section) const;
  void BuildLookup(Section& section);
  bool LookUp(Section& section, Request& key, std::string_view& value);
  void IndexKeys(Parsed& parsed) const;
  int64_t FindKey(Parsed& parsed, Request& key) const;
  template <typename OnLine>
  void ForEachBodyLine(Section& section, OnLine&& onLine);
  bool AddEntry(ListSink& sink, const IniLine& line, bool keysOnly);
  // Adds a section at the end: name and lines in the file's bytes.
  void AppendSection(std::string_view name, std::vector<IniLine> lines);

  // Text in the caller's code page and the file's internal bytes, both ways.
  std::string_view ToCaller(std::string_view bytes, std::string& scratch) const;
  std::string_view FromCaller(std::string_view bytes, std::string& scratch) const;
  // A line made of pieces, stored in the arena and (unless classify is false) classified.
  IniLine MakeLine(std::initializer_list<std::string_view> pieces, bool headersAllowed,
                   bool classify = true);
  IniLine MakeKeyLine(std::string_view name, std::string_view value);
  char* Allocate(size_t size);
  // Copies bytes into storage that lasts as long as the image (headers, first lines).
  const char* Keep(std::string_view bytes);

  const CodePage* codePage_;
  IniEncoding encoding_ = IniEncoding::kAnsi;
  // No character of the internal bytes can hide a "]" (UTF-8, a marked file or code page
  // 65001); otherwise header lines beyond ASCII are decoded to be read.
  bool bytesSafe_ = false;
  IniSource source_;
  size_t lookupFrom_ = IniReading{}.lookupFrom;
  bool hasFile_ = false;
  // sections_[0] holds the lines in front of the first header and has no header of its own.
  std::vector<Section> sections_;
  // Name -> the first live section of that name; later ones are chained by nextSame.
  NameIndex sectionIndex_;
  uint32_t lastSection_ = 0;      // the section the last lookup found (0: none)
  std::string lastSectionBytes_;  // and the caller's name for it
  // The headers and first lines of all sections; the pieces read for an in-place write.
  std::vector<std::unique_ptr<char[]>> kept_;
  FileBytes held_;
  size_t keptLeft_ = 0;
  char* keptNext_ = nullptr;
  // Lines written by edits live here, in blocks that never move, until the next commit.
  std::vector<std::unique_ptr<char[]>> arena_;
  size_t arenaLeft_ = 0;
  char* arenaNext_ = nullptr;
  // The last layout: its pieces, where each section goes, the internal size, and a UTF-16
  // file's text.
  std::vector<IniPiece> pieces_;
  std::vector<size_t> layoutOffsets_;
  size_t laidSize_ = 0;
  FileBytes laidText_;
  std::string utf16_;
  // Buffers reused from call to call.
  mutable std::string sectionFold_, keyFold_, scratch_, scratch2_, bodyScratch_;
  std::string keyBytes_, valueBytes_, nameBytes_;
};

}  // namespace velmora::platform::posix
