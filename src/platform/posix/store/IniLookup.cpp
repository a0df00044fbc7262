// Reads of a large section on disk without parsing it: its bytes are read once, and an index
// from each key to the offset of its first line answers every lookup. Lines are classified
// when they are looked at, so the section costs its bytes and eight bytes a slot of the index,
// where parsed lines would cost 32 bytes each beside that.
#include <algorithm>
#include <cstring>

#include "platform/posix/store/IniImage.h"
#include "platform/posix/store/IniSection.h"

namespace velmora::platform::posix {

IniLine IniImage::Lookup::Line(uint32_t offset) const {
  const char* p = bytes.data() + offset;
  const char* end = bytes.data() + bytes.size();
  const char* lineEnd =
      static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (lineEnd == nullptr) lineEnd = end;
  const void* cr = std::memchr(p, '\r', static_cast<size_t>(lineEnd - p));
  if (cr != nullptr) lineEnd = static_cast<const char*>(cr);
  std::string_view text(p, static_cast<size_t>(lineEnd - p));
  return IniLine{p, static_cast<uint32_t>(text.size()), ClassifyLine<char>(text, false)};
}

bool IniImage::UsesLookup(const Section& section) const {
  // Offsets in the index are 32 bits, two values of which mark free slots.
  return !section.parsed && section.original && !source_.InMemory() &&
         section.BodySize() >= lookupFrom_ && section.BodySize() < UINT32_MAX - 2;
}

void IniImage::BuildLookup(Section& section) {
  auto lookup = std::make_unique<Lookup>();
  const size_t size = section.BodySize();
  lookup->bytes = FileBytes(size + 1);
  lookup->bytes.SetSize(
      source_.Read(section.offset + section.bodyOffset, size, lookup->bytes.data()) ? size : 0);
  const char* begin = lookup->bytes.data();
  const char* end = begin + lookup->bytes.size();
  // Room for every line at once: a table grown by doubling would hold its old and new slots
  // at the same time.
  const auto lf = static_cast<size_t>(std::count(begin, end, '\n'));
  lookup->keys.Reserve(lf > 0 ? lf + 1 : static_cast<size_t>(std::count(begin, end, '\r')) + 1);
  BreakFinder breaks(begin, end);
  for (const char* p = begin; p < end;) {
    const char* lineEnd = breaks.Next(p);
    std::string_view text(p, static_cast<size_t>(lineEnd - p));
    const LineParts parts = ClassifyLine<char>(text, false);
    if (parts.kind == LineKind::kKey) {
      const std::string_view name = text.substr(parts.nameBegin, parts.nameEnd - parts.nameBegin);
      // A second line of a key leaves the first in the index, as a parse does.
      lookup->keys.Add(NameHash(name), static_cast<uint32_t>(p - begin),
                       [&](uint32_t other) { return SameName(lookup->Line(other).Name(), name); });
    }
    p = SkipBreak(lineEnd, end);
  }
  section.lookup = std::move(lookup);
}

bool IniImage::LookUp(Section& section, Request& key, std::string_view& value) {
  if (!section.lookup) BuildLookup(section);
  const Lookup& lookup = *section.lookup;
  const uint32_t found = lookup.keys.Find(
      RequestHash(key), [&](uint32_t offset) { return Matches(lookup.Line(offset).Name(), key); });
  if (found == NameIndex::kNone) return false;
  value = lookup.Line(found).Value();
  return true;
}

}  // namespace velmora::platform::posix
