// The image as a whole: the header scan, the section index, names and their folded forms, the
// conversions between the file's bytes and the caller's code page, and serialisation.
#include "platform/posix/IniImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/posix/IniSection.h"
#include "platform/posix/Utf8.h"

namespace velmora::platform::posix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr size_t kArenaBlock = 64 * 1024;

void FoldAscii(std::u16string& text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
}

FileBytes CopyBytes(std::string_view bytes) {
  FileBytes copy;
  copy.data = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(copy.data.get(), bytes.data(), bytes.size());
  copy.size = bytes.size();
  return copy;
}

}  // namespace

IniImage::IniImage(const CodePage& codePage)
    : codePage_(&codePage), bytesSafe_(codePage.GetACP() == 65001) {
  sections_.emplace_back();
}

IniImage::IniImage(IniImage&&) noexcept = default;
IniImage& IniImage::operator=(IniImage&&) noexcept = default;
IniImage::~IniImage() = default;

IniImage IniImage::Load(FileBytes bytes, const CodePage& codePage) {
  IniImage image(codePage);
  std::string_view view = bytes.view();
  if (view.starts_with(kUtf8Bom)) {
    image.encoding_ = IniEncoding::kUtf8Bom;
    image.text_ = bytes.data.get() + kUtf8Bom.size();
    image.size_ = bytes.size - kUtf8Bom.size();
    image.storage_ = std::move(bytes);
  } else if (view.starts_with(kUtf16LeBom)) {
    image.encoding_ = IniEncoding::kUtf16LeBom;
    image.storage_ = CopyBytes(Utf16LeToWtf8(view.substr(kUtf16LeBom.size())));
    image.text_ = image.storage_.data.get();
    image.size_ = image.storage_.size;
  } else {
    image.storage_ = std::move(bytes);
    image.text_ = image.storage_.data.get();
    image.size_ = image.storage_.size;
  }
  if (image.encoding_ != IniEncoding::kAnsi) image.bytesSafe_ = true;
  image.Scan();
  return image;
}

// Headers are lines whose first non-blank character is "[": memchr finds every "[", and only
// those at a line's start are looked at further. A "[" byte at a line's start is never the
// trail byte of a double-byte character, since line breaks and blanks are no lead bytes.
void IniImage::Scan() {
  sections_.clear();
  sectionIndex_.Clear();
  lastSection_ = 0;
  sections_.emplace_back();
  const char* base = text_;
  const char* end = text_ + size_;
  const char* p = base;
  while (p < end) {
    const void* found = std::memchr(p, '[', static_cast<size_t>(end - p));
    if (found == nullptr) break;
    const char* bracket = static_cast<const char*>(found);
    const char* start = bracket;
    while (start > base && IsBlank(static_cast<unsigned char>(start[-1]))) --start;
    if (start != base && start[-1] != '\n' && start[-1] != '\r') {
      p = bracket + 1;
      continue;
    }
    const char* lineEnd = FindBreak(bracket, end);
    p = AddSection(start, lineEnd) ? SkipBreak(lineEnd, end) : lineEnd;
  }
  sections_.back().end = size_;
}

bool IniImage::AddSection(const char* start, const char* lineEnd) {
  std::string_view line(start, static_cast<size_t>(lineEnd - start));
  LineParts parts;
  std::string decoded;
  bool nameDecoded = false;
  if (!bytesSafe_ && !IsAscii(line)) {
    std::u16string text = codePage_->MultiByteToWideChar(line);
    LineParts wide = ClassifyLine<char16_t>(text);
    if (wide.kind != LineKind::kHeader) return false;
    decoded = codePage_->WideCharToMultiByte(
        std::u16string_view(text).substr(wide.nameBegin, wide.nameEnd - wide.nameBegin));
    nameDecoded = true;
    parts.kind = LineKind::kHeader;
  } else {
    parts = ClassifyLine<char>(line);
    if (parts.kind != LineKind::kHeader) return false;
  }
  const size_t begin = static_cast<size_t>(start - text_);
  sections_.back().end = begin;
  Section& section = sections_.emplace_back();
  section.begin = begin;
  section.bodyBegin = static_cast<size_t>(SkipBreak(lineEnd, text_ + size_) - text_);
  section.header = IniLine{start, static_cast<uint32_t>(line.size()), parts};
  section.decodedName = std::move(decoded);
  section.nameDecoded = nameDecoded;
  section.hasHeader = true;
  IndexSection(static_cast<uint32_t>(sections_.size() - 1));
  return true;
}

std::string_view IniImage::SectionName(const Section& section) const {
  return section.nameDecoded ? std::string_view(section.decodedName) : section.header.Name();
}

void IniImage::AppendNameKey(std::string& out, std::string_view name) const {
  if (IsAscii(name)) {
    AppendFoldedAscii(out, name);
    return;
  }
  std::u16string text =
      encoding_ == IniEncoding::kAnsi ? codePage_->MultiByteToWideChar(name) : FromUtf8(name);
  FoldAscii(text);
  out += ToUtf8(text);
}

IniImage::Request IniImage::MakeRequest(std::string_view bytes, std::string& foldBuffer) const {
  return Request{bytes, IsAscii(bytes), &foldBuffer};
}

const std::string& IniImage::Folded(Request& request) const {
  if (!request.foldedReady) {
    request.folded->clear();
    if (request.ascii) {
      AppendFoldedAscii(*request.folded, request.bytes);
    } else {
      std::u16string text = codePage_->MultiByteToWideChar(request.bytes);
      FoldAscii(text);
      *request.folded = ToUtf8(text);
    }
    request.foldedReady = true;
  }
  return *request.folded;
}

// Plain ASCII decodes to itself in every code page and anything else to other characters, so an
// ASCII request matches ASCII names only and is compared on the bytes.
bool IniImage::Matches(std::string_view name, Request& request) const {
  if (request.ascii) return EqualFoldedAscii(name, request.bytes);
  if (IsAscii(name)) return false;
  std::string key;
  AppendNameKey(key, name);
  return key == Folded(request);
}

bool IniImage::SameName(std::string_view a, std::string_view b) const {
  const bool asciiA = IsAscii(a);
  if (asciiA != IsAscii(b)) return false;
  if (asciiA) return EqualFoldedAscii(a, b);
  std::string keyA, keyB;
  AppendNameKey(keyA, a);
  AppendNameKey(keyB, b);
  return keyA == keyB;
}

// Plain ASCII is hashed as it is (the hash ignores letter case); other names in their folded
// UTF-8 form, which a request beyond ASCII also takes.
uint32_t IniImage::NameHash(std::string_view name) const {
  if (IsAscii(name)) return HashName(name);
  std::string key;
  AppendNameKey(key, name);
  return HashName(key);
}

uint32_t IniImage::RequestHash(Request& request) const {
  return HashName(request.ascii ? request.bytes : std::string_view(Folded(request)));
}

void IniImage::IndexSection(uint32_t index) {
  const std::string_view name = SectionName(sections_[index]);
  uint32_t first = sectionIndex_.Add(NameHash(name), index, [&](uint32_t other) {
    return SameName(SectionName(sections_[other]), name);
  });
  if (first == NameIndex::kNone) return;
  while (sections_[first].nextSame != kNoSection) first = sections_[first].nextSame;
  sections_[first].nextSame = index;
}

void IniImage::UnindexSection(uint32_t index) {
  const std::string_view name = SectionName(sections_[index]);
  const uint32_t hash = NameHash(name);
  auto same = [&](uint32_t other) { return SameName(SectionName(sections_[other]), name); };
  const uint32_t first = sectionIndex_.Find(hash, same);
  if (first == NameIndex::kNone) return;
  const uint32_t after = sections_[index].nextSame;
  if (first == index) {
    sectionIndex_.Set(hash, after == kNoSection ? NameIndex::kNone : after, same);
  } else {
    uint32_t at = first;
    while (sections_[at].nextSame != index && sections_[at].nextSame != kNoSection) {
      at = sections_[at].nextSame;
    }
    sections_[at].nextSame = after;
  }
  sections_[index].nextSame = kNoSection;
}

IniImage::Section* IniImage::FindSection(Request& request) {
  // The section the last call found is the likely one again; the hint always names the first
  // live section of its name, as the index does.
  // A batch names the same section in the same bytes call after call.
  if (lastSection_ != 0 && !sections_[lastSection_].removed) {
    Section& hint = sections_[lastSection_];
    if (request.bytes == lastSectionBytes_) return &hint;
    if (Matches(SectionName(hint), request)) {
      lastSectionBytes_.assign(request.bytes);
      return &hint;
    }
  }
  uint32_t found = sectionIndex_.Find(RequestHash(request), [&](uint32_t index) {
    return Matches(SectionName(sections_[index]), request);
  });
  if (found == NameIndex::kNone) return nullptr;
  lastSection_ = found;
  lastSectionBytes_.assign(request.bytes);
  return &sections_[found];
}

void IniImage::ListSectionNames(ListSink& sink) {
  for (size_t i = 1; i < sections_.size(); ++i) {
    const Section& section = sections_[i];
    std::string_view name = SectionName(section);
    if (section.removed || name.empty()) continue;  // an empty entry would end the list
    if (!sink.Add(ToCaller(name, scratch_))) return;
  }
}

std::string_view IniImage::ToCaller(std::string_view bytes, std::string& scratch) const {
  if (IsAscii(bytes)) return bytes;
  std::u16string text =
      encoding_ == IniEncoding::kAnsi ? codePage_->MultiByteToWideChar(bytes) : FromUtf8(bytes);
  scratch = codePage_->WideCharToMultiByte(text);
  return scratch;
}

// The caller's bytes as the file holds them. Text that is not plain ASCII goes through the code
// page and back, so that the file only ever holds whole, valid characters (a lone lead byte
// could otherwise swallow the "]" behind it).
std::string_view IniImage::FromCaller(std::string_view bytes, std::string& scratch) const {
  if (IsAscii(bytes)) return bytes;
  std::u16string text = codePage_->MultiByteToWideChar(bytes);
  scratch = encoding_ == IniEncoding::kAnsi ? codePage_->WideCharToMultiByte(text) : ToUtf8(text);
  return scratch;
}

char* IniImage::Allocate(size_t size) {
  if (size > arenaLeft_) {
    size_t block = std::max(kArenaBlock, size);
    arena_.push_back(std::make_unique_for_overwrite<char[]>(block));
    arenaNext_ = arena_.back().get();
    arenaLeft_ = block;
  }
  char* at = arenaNext_;
  arenaNext_ += size;
  arenaLeft_ -= size;
  return at;
}

IniLine IniImage::MakeLine(std::initializer_list<std::string_view> pieces, bool headersAllowed,
                           bool classify) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  char* data = Allocate(size);
  char* to = data;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
    to += piece.size();
  }
  std::string_view stored(data, size);
  return IniLine{data, static_cast<uint32_t>(size),
                 classify ? ClassifyLine<char>(stored, headersAllowed) : LineParts{}};
}

struct IniImage::Layout {
  char* base = nullptr;  // null: only count
  size_t at = 0;
  void Put(std::string_view piece) {
    if (base != nullptr && !piece.empty()) std::memcpy(base + at, piece.data(), piece.size());
    at += piece.size();
  }
};

void IniImage::Lay(Layout& layout) {
  const bool move = layout.base != nullptr;
  bool needBreak = false;  // the bytes so far end in a line without its break
  for (Section& section : sections_) {
    if (section.removed) continue;
    if (section.original && (!section.parsed || !section.parsed->dirty)) {
      // An untouched section: its bytes as they are.
      const char* old = text_ + section.begin;
      std::string_view bytes(old, section.end - section.begin);
      if (bytes.empty()) continue;
      if (needBreak) layout.Put("\r\n");
      const size_t begin = layout.at;
      layout.Put(bytes);
      needBreak = bytes.back() != '\n' && bytes.back() != '\r';
      if (!move) continue;
      char* now = layout.base + begin;
      if (section.hasHeader) section.header.data = now + (section.header.data - old);
      if (section.parsed) {
        for (IniLine& line : section.parsed->lines) line.data = now + (line.data - old);
      }
      section.bodyBegin = begin + (section.bodyBegin - section.begin);
      section.end = begin + bytes.size();
      section.begin = begin;
      continue;
    }
    // A written section: its header and live lines, each ending in CR LF.
    if (needBreak) layout.Put("\r\n");
    needBreak = false;
    const size_t begin = layout.at;
    if (section.hasHeader) {
      char* now = move ? layout.base + layout.at : nullptr;
      layout.Put(section.header.Text());
      layout.Put("\r\n");
      if (move) section.header.data = now;
    }
    const size_t bodyBegin = layout.at;
    Parsed& parsed = *section.parsed;
    bool gone = false;
    if (!move) {
      for (const IniLine& line : parsed.lines) {
        if (line.parts.kind != LineKind::kGone) layout.at += line.length + 2;
      }
    } else {
      char* to = layout.base + layout.at;
      for (IniLine& line : parsed.lines) {
        if (line.parts.kind == LineKind::kGone) {
          gone = true;
          continue;
        }
        std::memcpy(to, line.data, line.length);
        line.data = to;
        to += line.length;
        *to++ = '\r';
        *to++ = '\n';
      }
      layout.at = static_cast<size_t>(to - layout.base);
    }
    if (!move) continue;
    section.begin = begin;
    section.bodyBegin = bodyBegin;
    section.end = layout.at;
    section.original = true;
    parsed.dirty = false;
    if (gone) {
      // Deleted lines are gone from the text now; the index is made anew when next needed.
      std::erase_if(parsed.lines,
                    [](const IniLine& line) { return line.parts.kind == LineKind::kGone; });
      parsed.keys.Clear();
      parsed.indexed = false;
      parsed.next = 0;
    }
  }
}

std::string_view IniImage::Serialize() {
  const size_t mark = encoding_ == IniEncoding::kUtf8Bom ? kUtf8Bom.size() : 0;
  Layout count;
  Lay(count);
  FileBytes bytes;
  bytes.size = mark + count.at;
  bytes.data = std::make_unique_for_overwrite<char[]>(bytes.size + 1);
  if (mark != 0) std::memcpy(bytes.data.get(), kUtf8Bom.data(), mark);
  Layout write{bytes.data.get() + mark, 0};
  Lay(write);
  storage_ = std::move(bytes);
  text_ = storage_.data.get() + mark;
  size_ = count.at;
  arena_.clear();
  arenaLeft_ = 0;
  arenaNext_ = nullptr;
  if (encoding_ != IniEncoding::kUtf16LeBom) return storage_.view();
  utf16_ = std::string(kUtf16LeBom) + Wtf8ToUtf16Le(std::string_view(text_, size_));
  return utf16_;
}

}  // namespace velmora::platform::posix
