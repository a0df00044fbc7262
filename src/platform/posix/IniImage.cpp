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
  sectionIndex_.clear();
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

void IniImage::IndexSection(uint32_t index) {
  std::string key;
  AppendNameKey(key, SectionName(sections_[index]));
  auto [it, added] = sectionIndex_.emplace(std::move(key), index);
  if (added) return;
  uint32_t last = it->second;
  while (sections_[last].nextSame != kNoSection) last = sections_[last].nextSame;
  sections_[last].nextSame = index;
}

void IniImage::UnindexSection(uint32_t index) {
  std::string key;
  AppendNameKey(key, SectionName(sections_[index]));
  auto it = sectionIndex_.find(key);
  if (it == sectionIndex_.end()) return;
  const uint32_t after = sections_[index].nextSame;
  if (it->second == index) {
    if (after == kNoSection) {
      sectionIndex_.erase(it);
    } else {
      it->second = after;
    }
  } else {
    uint32_t at = it->second;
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
  if (lastSection_ != 0) {
    Section& hint = sections_[lastSection_];
    if (!hint.removed && Matches(SectionName(hint), request)) return &hint;
  }
  auto it = sectionIndex_.find(Folded(request));
  if (it == sectionIndex_.end()) return nullptr;
  lastSection_ = it->second;
  return &sections_[it->second];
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
  arenaUsed_ += size;
  arenaNext_ += size;
  arenaLeft_ -= size;
  return at;
}

IniLine IniImage::MakeLine(std::initializer_list<std::string_view> pieces, bool headersAllowed) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  char* data = Allocate(size);
  char* to = data;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
    to += piece.size();
  }
  std::string_view stored(data, size);
  return IniLine{data, static_cast<uint32_t>(size), ClassifyLine<char>(stored, headersAllowed)};
}

std::string IniImage::Serialize() const {
  size_t estimate = size_ + 16;
  for (const Section& section : sections_) {
    if (!section.parsed || !section.parsed->dirty) continue;
    estimate += section.header.length + 2;
    for (const IniLine& line : section.parsed->lines) estimate += line.length + 2;
  }
  std::string out;
  out.reserve(estimate);
  if (encoding_ == IniEncoding::kUtf8Bom) out += kUtf8Bom;
  bool needBreak = false;  // the bytes so far end in a line without its break
  for (const Section& section : sections_) {
    if (section.removed) continue;
    if (section.original && (!section.parsed || !section.parsed->dirty)) {
      std::string_view bytes(text_ + section.begin, section.end - section.begin);
      if (bytes.empty()) continue;
      if (needBreak) out += "\r\n";
      out += bytes;
      needBreak = bytes.back() != '\n' && bytes.back() != '\r';
      continue;
    }
    if (needBreak) out += "\r\n";
    needBreak = false;
    if (section.hasHeader) {
      out += section.header.Text();
      out += "\r\n";
    }
    for (const IniLine& line : section.parsed->lines) {
      if (line.parts.kind == LineKind::kGone) continue;
      out += line.Text();
      out += "\r\n";
    }
  }
  if (encoding_ != IniEncoding::kUtf16LeBom) return out;
  return std::string(kUtf16LeBom) + Wtf8ToUtf16Le(out);
}

}  // namespace velmora::platform::posix
