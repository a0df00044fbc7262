// The parts of an IniImage that its source files share: a section as found by the header scan,
// its lines once parsed, and the scan's state. Only the image's own sources include this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/store/IniImage.h"

namespace velmora::platform::posix {

inline constexpr uint32_t kNoSection = UINT32_MAX;

// A section's lines, parsed when an edit or a second read needs them.
struct IniImage::Parsed {
  std::vector<IniLine> lines;
  // The lines' bytes: read from the file, or laid out by the last commit; empty while the lines
  // point into the source's memory (or the arena, once edited).
  FileBytes bytes;
  // Key -> its first key line, built on the first lookup and kept up to date by edits.
  NameIndex keys;
  bool indexed = false;
  bool duplicates = false;  // some key has two lines: then only the index knows the first
  bool dirty = false;       // the lines differ from the section's bytes in the file
  // The line after the last one found: writes and reads of a history go through its keys in
  // file order, and a match here spares the hash lookup.
  uint32_t next = 0;
};

// A large section's bytes as read from the file and its keys' first lines by name: what reads
// need, at a fraction of the parsed lines' memory. An edit parses the section from these bytes.
struct IniImage::Lookup {
  FileBytes bytes;
  NameIndex keys;  // name -> the offset of its first key line in bytes

  // The line that begins at offset.
  IniLine Line(uint32_t offset) const;
};

struct IniImage::Section {
  // The section's bytes in the source, its header line first: [offset, offset + size). A
  // section that an edit added has none (original false) until the next commit.
  size_t offset = 0;
  size_t size = 0;
  size_t bodyOffset = 0;  // its first line after the header, from offset
  IniLine header;         // in storage of the image's own
  // The first line of the body, kept by the scan when it is short: the key a program's section
  // begins with is read from every section at start-up without reading the sections. (Its
  // parts are found when it is read: a file of a million sections keeps a million of these.)
  const char* headData = nullptr;
  // The name when the header line had to be decoded to be read (a double-byte code page can
  // hide a "]" in a character); otherwise the header's name part.
  std::unique_ptr<std::string> decodedName;
  std::unique_ptr<Parsed> parsed;
  std::unique_ptr<Lookup> lookup;  // only while unparsed
  // The small members last, side by side: a file can hold a million sections.
  uint32_t headLength = 0;
  uint32_t nextSame = kNoSection;  // the next live section of the same name
  bool nameDecoded = false;
  bool hasHeader = false;  // false only for the lines in front of the first header
  bool original = true;
  bool removed = false;
  bool headKept = false;
  bool endsWithBreak = true;  // only a file's last line can lack its break
  uint8_t reads = 0;  // value reads while unparsed: the first scans the bytes, a second parses

  size_t BodySize() const { return size - bodyOffset; }
};

}  // namespace velmora::platform::posix
