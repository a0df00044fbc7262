// The image as a whole: loading (the header scan, in memory or through the file a region at a
// time), the section index, names and their folded forms, and the conversions between the
// file's bytes and the caller's code page.
#include "platform/posix/store/IniImage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/common/Utf8.h"
#include "platform/posix/store/IniSection.h"

namespace velmora::platform::posix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

void FoldAscii(std::u16string& text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
}

// A text of a Unicode file's image to UTF-16 and back: UTF-8 for a UTF-8 file (a byte that is
// not UTF-8 as its escape); WTF-8 for a UTF-16 file, whose lone surrogates (such an escape
// among them) stay themselves.
std::u16string FromImageText(IniEncoding encoding, std::string_view bytes) {
  if (encoding != IniEncoding::kUtf16LeBom) return text::FromUtf8(bytes);
  const std::string units = Wtf8ToUtf16Le(bytes);
  std::u16string out(units.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                   (static_cast<unsigned char>(units[2 * i + 1]) << 8));
  }
  return out;
}

std::string ToImageText(IniEncoding encoding, std::u16string_view text) {
  if (encoding != IniEncoding::kUtf16LeBom) return text::ToUtf8(text);
  std::string units;
  units.reserve(2 * text.size());
  for (const char16_t c : text) {
    units += static_cast<char>(c & 0xFF);
    units += static_cast<char>(c >> 8);
  }
  return Utf16LeToWtf8(units);
}

FileBytes CopyOf(std::string_view bytes) {
  FileBytes copy(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  copy.SetSize(bytes.size());
  return copy;
}

// Reads the whole file from the start.
bool ReadWhole(int fd, size_t size, FileBytes& out, int& error) {
  out = FileBytes(size + 1);
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) break;  // cut since it was measured: what there is
    got += static_cast<size_t>(n);
  }
  out.SetSize(got);
  return true;
}

}  // namespace

IniImage::IniImage(const CodePage& codePage)
    : codePage_(&codePage), bytesSafe_(codePage.GetACP() == 65001) {
  sections_.emplace_back();
}

IniImage::IniImage(IniImage&&) noexcept = default;
IniImage& IniImage::operator=(IniImage&&) noexcept = default;
IniImage::~IniImage() = default;

IniImage IniImage::FromBytes(FileBytes bytes, const CodePage& codePage) {
  IniImage image(codePage);
  std::string_view view = bytes.view();
  if (view.starts_with(kUtf16LeBom)) {
    image.encoding_ = IniEncoding::kUtf16LeBom;
    image.source_ = IniSource::FromMemory(CopyOf(Utf16LeToWtf8(view.substr(2))), 0);
  } else if (view.starts_with(kUtf8Bom)) {
    image.encoding_ = IniEncoding::kUtf8Bom;
    image.source_ = IniSource::FromMemory(std::move(bytes), kUtf8Bom.size());
  } else {
    image.source_ = IniSource::FromMemory(std::move(bytes), 0);
  }
  if (image.encoding_ != IniEncoding::kAnsi) image.bytesSafe_ = true;
  image.hasFile_ = true;
  int error = 0;
  image.Scan(0, 1, error);  // in memory: nothing to fail
  return image;
}

IniImage IniImage::FromFile(int fd, size_t size, const CodePage& codePage, int& error,
                            Reading reading) {
  error = 0;
  char mark[3] = {};
  ssize_t n = size >= 2 ? ::pread(fd, mark, sizeof mark, 0) : 0;
  std::string_view start(mark, n > 0 ? static_cast<size_t>(n) : 0);
  if (size <= reading.wholeLimit || start.starts_with(kUtf16LeBom)) {
    FileBytes bytes;
    bool read = ReadWhole(fd, size, bytes, error);
    ::close(fd);
    return read ? FromBytes(std::move(bytes), codePage) : IniImage(codePage);
  }
  IniImage image(codePage);
  const size_t begin = start.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  if (begin != 0) {
    image.encoding_ = IniEncoding::kUtf8Bom;
    image.bytesSafe_ = true;
  }
  image.source_ = IniSource::FromFile(fd, static_cast<off_t>(begin), size - begin);
  image.lookupFrom_ = reading.lookupFrom;
  image.hasFile_ = true;
  if (!image.Scan(std::max<size_t>(reading.scanBuffer, 2), reading.workers, error)) {
    return IniImage(codePage);
  }
  return image;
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
  Section& section = sections_.emplace_back();
  section.header = IniLine{Keep(line), static_cast<uint32_t>(line.size()), parts};
  if (nameDecoded) section.decodedName = std::make_unique<std::string>(std::move(decoded));
  section.nameDecoded = nameDecoded;
  section.hasHeader = true;
  IndexSection(static_cast<uint32_t>(sections_.size() - 1));
  return true;
}

std::string_view IniImage::SectionName(const Section& section) const {
  return section.nameDecoded ? std::string_view(*section.decodedName) : section.header.Name();
}

void IniImage::AppendNameKey(std::string& out, std::string_view name) const {
  if (IsAscii(name)) {
    AppendFoldedAscii(out, name);
    return;
  }
  std::u16string text = encoding_ == IniEncoding::kAnsi ? codePage_->MultiByteToWideChar(name)
                                                        : FromImageText(encoding_, name);
  FoldAscii(text);
  out += text::ToUtf8(text);
}

IniImage::Request IniImage::MakeRequest(std::string_view bytes, std::string& foldBuffer) const {
  return Request{bytes, &foldBuffer};
}

const std::string& IniImage::Folded(Request& request) const {
  if (!request.foldedReady) {
    request.folded->clear();
    if (request.Ascii()) {
      AppendFoldedAscii(*request.folded, request.bytes);
    } else {
      std::u16string text = codePage_->MultiByteToWideChar(request.bytes);
      FoldAscii(text);
      *request.folded = text::ToUtf8(text);
    }
    request.foldedReady = true;
  }
  return *request.folded;
}

// Plain ASCII decodes to itself in every code page and anything else to other characters, so an
// ASCII request matches ASCII names only and is compared on the bytes.
bool IniImage::Matches(std::string_view name, Request& request) const {
  if (request.Ascii()) return EqualFoldedAscii(name, request.bytes);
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
  return HashName(request.Ascii() ? request.bytes : std::string_view(Folded(request)));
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
  // A batch names the same section in the same bytes call after call; the hint always names
  // the first live section of its name, as the index does.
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
  std::u16string text = encoding_ == IniEncoding::kAnsi ? codePage_->MultiByteToWideChar(bytes)
                                                        : FromImageText(encoding_, bytes);
  scratch = codePage_->WideCharToMultiByte(text);
  return scratch;
}

// The caller's bytes as the file holds them. Text that is not plain ASCII goes through the code
// page and back, so that the file only ever holds whole, valid characters (a lone lead byte
// could otherwise swallow the "]" behind it).
std::string_view IniImage::FromCaller(std::string_view bytes, std::string& scratch) const {
  if (IsAscii(bytes)) return bytes;
  std::u16string text = codePage_->MultiByteToWideChar(bytes);
  scratch = encoding_ == IniEncoding::kAnsi ? codePage_->WideCharToMultiByte(text)
                                            : ToImageText(encoding_, text);
  return scratch;
}

}  // namespace velmora::platform::posix
