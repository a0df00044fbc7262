// Parsing, lookup, editing and writing of an INI file's image, with the rules of the Windows
// profile functions: ASCII case folding, trimmed names and values, first match wins.
#include "platform/posix/IniImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/posix/Utf8.h"

namespace velmora::platform::posix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The trimmed part of text[begin, end) as offsets into text.
std::pair<uint32_t, uint32_t> TrimRange(std::u16string_view text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end)};
}

void Classify(IniLine& line) {
  std::u16string_view text = line.text;
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size()) {
    line.kind = IniLine::Kind::kBlank;
    return;
  }
  if (text[first] == u';') {
    line.kind = IniLine::Kind::kComment;
    return;
  }
  if (text[first] == u'[') {
    size_t close = text.rfind(u']');
    if (close != std::u16string_view::npos && close > first) {
      line.kind = IniLine::Kind::kHeader;
      std::tie(line.nameBegin, line.nameEnd) = TrimRange(text, first + 1, close);
      return;
    }
  }
  size_t equals = text.find(u'=', first);
  if (equals == std::u16string_view::npos) {
    line.kind = IniLine::Kind::kOther;
    return;
  }
  line.kind = IniLine::Kind::kKey;
  std::tie(line.nameBegin, line.nameEnd) = TrimRange(text, first, equals);
  std::tie(line.valueBegin, line.valueEnd) = TrimRange(text, equals + 1, text.size());
}

// Calls onLine for every line of text; CR LF, LF and CR each end a line, and the break after the
// last line does not start another.
template <typename Char, typename OnLine>
void ForEachLine(std::basic_string_view<Char> text, OnLine&& onLine) {
  size_t begin = 0;
  const size_t size = text.size();
  while (begin < size) {
    size_t end = begin;
    while (end < size && text[end] != Char('\n') && text[end] != Char('\r')) ++end;
    onLine(text.substr(begin, end - begin));
    if (end < size && text[end] == Char('\r') && end + 1 < size && text[end + 1] == Char('\n')) {
      ++end;
    }
    begin = end + 1;
  }
}

std::u16string WidenAscii(std::string_view bytes) {
  return std::u16string(bytes.begin(), bytes.end());
}

bool HasHeader(const std::vector<IniLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const IniLine& line) { return line.kind == IniLine::Kind::kHeader; });
}

}  // namespace

std::u16string FoldAscii(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

bool EqualFolded(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  };
  if (a.size() != b.size()) return false;
  if (std::memcmp(a.data(), b.data(), 2 * a.size()) == 0) return true;  // the usual case
  return std::equal(a.begin(), a.end(), b.begin(),
                    [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

const std::u16string& IniImage::Folded(std::u16string_view text) const {
  folded_.assign(text);
  for (char16_t& c : folded_) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded_;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  auto [begin, end] = TrimRange(text, 0, text.size());
  return text.substr(begin, end - begin);
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

IniImage IniImage::Parse(std::string_view bytes, const CodePage& codePage) {
  IniImage image(codePage);
  auto add = [&image](IniLine line) {
    if (line.kind == IniLine::Kind::kHeader) {
      IniSection& section = image.sections_.emplace_back();
      section.hasHeader = true;
      section.folded = FoldAscii(line.Name());
      section.header = std::move(line);
    } else {
      image.sections_.back().lines.push_back(std::move(line));
    }
  };
  if (bytes.starts_with(kUtf8Bom)) {
    image.encoding_ = IniEncoding::kUtf8Bom;
    bytes.remove_prefix(kUtf8Bom.size());
  } else if (bytes.starts_with(kUtf16LeBom)) {
    image.encoding_ = IniEncoding::kUtf16LeBom;
    bytes.remove_prefix(kUtf16LeBom.size());
  }
  if (image.encoding_ == IniEncoding::kUtf16LeBom) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    if (bytes.size() % 2 != 0) text += u'\uFFFD';
    ForEachLine(std::u16string_view(text), [&](std::u16string_view piece) {
      IniLine line;
      line.text = piece;
      Classify(line);
      add(std::move(line));
    });
  } else {
    ForEachLine(bytes, [&](std::string_view piece) { add(image.MakeLineFromBytes(piece)); });
  }
  image.RebuildSectionIndex();
  return image;
}

IniLine IniImage::MakeLineFromBytes(std::string_view bytes) const {
  IniLine line;
  if (IsAscii(bytes)) {
    line.text = WidenAscii(bytes);
  } else {
    line.raw = bytes;
    line.text = encoding_ == IniEncoding::kUtf8Bom ? FromUtf8(bytes)
                                                   : codePage_->MultiByteToWideChar(bytes);
  }
  Classify(line);
  return line;
}

std::vector<IniLine> IniImage::MakeLines(std::u16string_view text) const {
  std::vector<IniLine> lines;
  ForEachLine(text, [&](std::u16string_view piece) {
    if (encoding_ == IniEncoding::kUtf16LeBom || IsAscii(piece)) {
      IniLine& line = lines.emplace_back();
      line.text = piece;
      Classify(line);
    } else {
      // Through the file's bytes, so that the image holds what a later read of the file gives.
      std::string bytes = encoding_ == IniEncoding::kUtf8Bom
                              ? ToUtf8(piece)
                              : codePage_->WideCharToMultiByte(piece);
      lines.push_back(MakeLineFromBytes(bytes));
    }
  });
  return lines;
}

void IniImage::AppendLineBytes(std::string& out, const IniLine& line) const {
  if (encoding_ == IniEncoding::kUtf16LeBom) {
    for (char16_t c : line.text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    out.append("\r\0\n\0", 4);
    return;
  }
  if (line.raw.empty()) {
    // ASCII: one byte per unit.
    size_t at = out.size();
    out.resize(at + line.text.size() + 2);
    char* to = out.data() + at;
    for (char16_t c : line.text) *to++ = static_cast<char>(c);
    to[0] = '\r';
    to[1] = '\n';
    return;
  }
  out += line.raw;
  out += "\r\n";
}

std::string IniImage::Serialize() const {
  std::string out;
  size_t estimate = 3;
  for (const IniSection& section : sections_) {
    estimate += section.header.text.size() + 2;
    for (const IniLine& line : section.lines) estimate += line.text.size() + line.raw.size() + 2;
  }
  out.reserve(encoding_ == IniEncoding::kUtf16LeBom ? 2 * estimate : estimate);
  if (encoding_ == IniEncoding::kUtf8Bom) out += kUtf8Bom;
  if (encoding_ == IniEncoding::kUtf16LeBom) out += kUtf16LeBom;
  for (const IniSection& section : sections_) {
    if (section.hasHeader) AppendLineBytes(out, section.header);
    for (const IniLine& line : section.lines) AppendLineBytes(out, line);
  }
  return out;
}

void IniImage::RebuildSectionIndex() {
  lastSection_ = UINT32_MAX;
  sectionIndex_.clear();
  for (uint32_t i = 1; i < sections_.size(); ++i) sectionIndex_.emplace(sections_[i].folded, i);
}

void IniImage::Reparse() {
  IniImage parsed = Parse(Serialize(), *codePage_);
  *this = std::move(parsed);
}

const IniSection* IniImage::FindSection(std::u16string_view name) const {
  auto it = sectionIndex_.find(Folded(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniSection* IniImage::FindSectionMutable(std::u16string_view name) {
  // The section of the last write is the likely one again (the index maps a name to its first
  // section, and so did the lookup that set the hint).
  if (lastSection_ < sections_.size() && EqualFolded(sections_[lastSection_].header.Name(), name)) {
    return &sections_[lastSection_];
  }
  auto it = sectionIndex_.find(Folded(name));
  if (it == sectionIndex_.end()) return nullptr;
  lastSection_ = it->second;
  return &sections_[it->second];
}

const IniLine* IniImage::FindKey(const IniSection& section, std::u16string_view key) const {
  if (!section.indexed) {
    section.keys.clear();
    section.duplicateKeys = false;
    for (uint32_t i = 0; i < section.lines.size(); ++i) {
      const IniLine& line = section.lines[i];
      if (line.kind == IniLine::Kind::kKey &&
          !section.keys.emplace(FoldAscii(line.Name()), i).second) {
        section.duplicateKeys = true;
      }
    }
    section.indexed = true;
  }
  if (!section.duplicateKeys && section.next < section.lines.size()) {
    const IniLine& line = section.lines[section.next];
    if (line.kind == IniLine::Kind::kKey && EqualFolded(line.Name(), key)) {
      return &section.lines[section.next++];
    }
  }
  auto it = section.keys.find(Folded(key));
  if (it == section.keys.end()) return nullptr;
  section.next = it->second + 1;
  return &section.lines[it->second];
}

void IniImage::AppendSection(std::u16string_view name, std::vector<IniLine> lines) {
  std::u16string headerText = u"[";
  headerText += name;
  headerText += u"]";
  std::vector<IniLine> header = MakeLines(headerText);
  if (header.size() != 1 || header[0].kind != IniLine::Kind::kHeader) {
    // A name that does not read back as one header: write it as given and read it again.
    std::vector<IniLine>& tail = sections_.back().lines;
    tail.insert(tail.end(), std::make_move_iterator(header.begin()),
                std::make_move_iterator(header.end()));
    tail.insert(tail.end(), std::make_move_iterator(lines.begin()),
                std::make_move_iterator(lines.end()));
    sections_.back().indexed = false;
    Reparse();
    return;
  }
  bool reparse = HasHeader(lines);
  IniSection& section = sections_.emplace_back();
  section.hasHeader = true;
  section.folded = FoldAscii(header[0].Name());
  section.header = std::move(header[0]);
  section.lines = std::move(lines);
  sectionIndex_.emplace(section.folded, static_cast<uint32_t>(sections_.size() - 1));
  if (reparse) Reparse();
}

bool IniImage::SetValue(std::u16string_view sectionName, std::u16string_view key,
                        std::u16string_view value) {
  IniSection* section = FindSectionMutable(sectionName);
  if (section != nullptr) {
    if (const IniLine* found = FindKey(*section, key)) {
      // Rewrite the line with the key as the file spells it. The new line is built in a spare
      // line whose buffer then trades places with the old one, so that a run of rewrites
      // allocates nothing.
      IniLine& old = section->lines[static_cast<size_t>(found - section->lines.data())];
      std::u16string_view name = old.Name();
      // The line reads back as this key with this value when the value holds no line break,
      // is plain ASCII (or the file UTF-16), and the key starts no header: then the new line's
      // parts are known without parsing it.
      char16_t any = 0;
      bool oneLine = true;
      for (char16_t c : value) {
        oneLine &= c != u'\r' && c != u'\n';
        any |= c;
      }
      bool plain = encoding_ == IniEncoding::kUtf16LeBom || (any < 0x80 && old.raw.empty());
      if (oneLine && plain && (name.empty() || name[0] != u'[')) {
        IniLine& spare = spareLine_;
        spare.text.assign(name);
        spare.text += u'=';
        spare.text += value;
        spare.raw.clear();
        spare.kind = IniLine::Kind::kKey;
        spare.nameBegin = 0;
        spare.nameEnd = static_cast<uint32_t>(name.size());
        std::tie(spare.valueBegin, spare.valueEnd) =
            TrimRange(spare.text, name.size() + 1, spare.text.size());
        if (spare.text.size() == old.text.size() &&
            std::memcmp(spare.text.data(), old.text.data(), 2 * old.text.size()) == 0) {
          return false;
        }
        std::swap(old, spare);
        return true;
      }
    }
  }
  std::u16string text(key);
  text += u'=';
  text += value;
  if (section == nullptr) {
    AppendSection(sectionName, MakeLines(text));
    return true;
  }
  if (const IniLine* found = FindKey(*section, key)) {
    auto index = static_cast<size_t>(found - section->lines.data());
    IniLine& old = section->lines[index];
    text.assign(old.Name());
    text += u'=';
    text += value;
    std::vector<IniLine> lines = MakeLines(text);
    if (lines.size() == 1 && lines[0].kind == IniLine::Kind::kKey &&
        EqualFolded(lines[0].Name(), old.Name())) {
      if (lines[0].text == old.text && lines[0].raw == old.raw) return false;
      old = std::move(lines[0]);
      return true;
    }
    bool reparse = HasHeader(lines);
    section->lines.erase(section->lines.begin() + static_cast<std::ptrdiff_t>(index));
    section->lines.insert(section->lines.begin() + static_cast<std::ptrdiff_t>(index),
                          std::make_move_iterator(lines.begin()),
                          std::make_move_iterator(lines.end()));
    section->indexed = false;
    if (reparse) Reparse();
    return true;
  }
  // A new key goes after the section's last entry, in front of the blank lines and comments
  // that close the section.
  size_t position = section->lines.size();
  while (position > 0 && !section->lines[position - 1].IsEntry()) --position;
  std::vector<IniLine> lines = MakeLines(text);
  bool simple = lines.size() == 1 && lines[0].kind == IniLine::Kind::kKey;
  bool reparse = HasHeader(lines);
  std::u16string folded = simple ? FoldAscii(lines[0].Name()) : std::u16string();
  section->lines.insert(section->lines.begin() + static_cast<std::ptrdiff_t>(position),
                        std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
  if (simple && section->indexed) {
    // Only blank lines and comments follow the insertion point, so no indexed line moved.
    if (!section->keys.emplace(std::move(folded), static_cast<uint32_t>(position)).second) {
      section->duplicateKeys = true;
    }
  } else {
    section->indexed = false;
  }
  if (reparse) Reparse();
  return true;
}

bool IniImage::DeleteKey(std::u16string_view sectionName, std::u16string_view key) {
  IniSection* section = FindSectionMutable(sectionName);
  if (section == nullptr) return false;
  const IniLine* found = FindKey(*section, key);
  if (found == nullptr) return false;
  section->lines.erase(section->lines.begin() + (found - section->lines.data()));
  section->indexed = false;
  return true;
}

bool IniImage::DeleteSection(std::u16string_view sectionName) {
  auto it = sectionIndex_.find(FoldAscii(sectionName));
  if (it == sectionIndex_.end()) return false;
  sections_.erase(sections_.begin() + it->second);
  RebuildSectionIndex();
  return true;
}

bool IniImage::ReplaceSection(std::u16string_view sectionName,
                              const std::vector<std::u16string>& entries) {
  std::vector<IniLine> lines;
  for (const std::u16string& entry : entries) {
    std::vector<IniLine> pieces = MakeLines(entry);
    lines.insert(lines.end(), std::make_move_iterator(pieces.begin()),
                 std::make_move_iterator(pieces.end()));
  }
  IniSection* section = FindSectionMutable(sectionName);
  if (section == nullptr) {
    AppendSection(sectionName, std::move(lines));
    return true;
  }
  // The blank lines that close the section stay where they are.
  size_t keep = section->lines.size();
  while (keep > 0 && section->lines[keep - 1].kind == IniLine::Kind::kBlank) --keep;
  bool same = keep == lines.size() && std::equal(lines.begin(), lines.end(), section->lines.begin(),
                                                 [](const IniLine& a, const IniLine& b) {
                                                   return a.text == b.text && a.raw == b.raw;
                                                 });
  if (same) return false;
  bool reparse = HasHeader(lines);
  section->lines.erase(section->lines.begin(),
                       section->lines.begin() + static_cast<std::ptrdiff_t>(keep));
  section->lines.insert(section->lines.begin(), std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
  section->indexed = false;
  if (reparse) Reparse();
  return true;
}

}  // namespace velmora::platform::posix
