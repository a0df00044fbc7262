// The parts of an IniImage that its two source files share: a section as found by the header
// scan, and its lines once parsed. Only IniImage.cpp and IniSection.cpp include this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/IniImage.h"

namespace velmora::platform::posix {

inline constexpr uint32_t kNoSection = UINT32_MAX;

// A section's lines, parsed when an edit or a second read needs them.
struct IniImage::Parsed {
  std::vector<IniLine> lines;
  // Key -> its first key line, built on the first lookup and kept up to date by edits.
  NameIndex keys;
  bool indexed = false;
  bool duplicates = false;  // some key has two lines: then only the index knows the first
  bool dirty = false;       // the lines differ from the section's bytes in the file
  // The line after the last one found: writes and reads of a history go through its keys in
  // file order, and a match here spares the hash lookup.
  uint32_t next = 0;
};

struct IniImage::Section {
  // The section's bytes in the image's text, its header line first: [begin, end). A section
  // that an edit added has none (original false).
  size_t begin = 0;
  size_t end = 0;
  size_t bodyBegin = 0;
  IniLine header;
  // The name when the header line had to be decoded to be read (a double-byte code page can
  // hide a "]" in a character); otherwise the header's name part.
  std::string decodedName;
  bool nameDecoded = false;
  bool hasHeader = false;  // false only for the lines in front of the first header
  bool original = true;
  bool removed = false;
  uint8_t reads = 0;  // value reads while unparsed: the first scans the bytes, a second parses
  uint32_t nextSame = kNoSection;  // the next live section of the same name
  std::unique_ptr<Parsed> parsed;
};

}  // namespace velmora::platform::posix
