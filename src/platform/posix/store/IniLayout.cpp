// The image's storage and its commit: lines made by edits, kept headers, and the layout of the
// whole file as pieces (untouched sections as their original bytes, read from memory or copied
// from the file) after which the image stands on the file written.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/posix/store/IniImage.h"
#include "platform/posix/store/IniSection.h"

namespace velmora::platform::posix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kBreak = "\r\n";
constexpr size_t kBlock = 64 * 1024;

char* Take(std::vector<std::unique_ptr<char[]>>& blocks, size_t& left, char*& next, size_t size) {
  if (size > left) {
    const size_t block = std::max(kBlock, size);
    blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    next = blocks.back().get();
    left = block;
  }
  char* at = next;
  next += size;
  left -= size;
  return at;
}

}  // namespace

char* IniImage::Allocate(size_t size) {
  return Take(arena_, arenaLeft_, arenaNext_, size);
}

const char* IniImage::Keep(std::string_view bytes) {
  char* at = Take(kept_, keptLeft_, keptNext_, bytes.size());
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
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

const std::vector<IniPiece>& IniImage::Layout() {
  pieces_.clear();
  layoutOffsets_.assign(sections_.size(), 0);
  auto clean = [](const Section& section) {
    return section.original && (!section.parsed || !section.parsed->dirty);
  };
  auto add = [&](const char* data, size_t size, size_t offset) {
    if (!pieces_.empty()) {
      IniPiece& last = pieces_.back();
      const bool joins = data == nullptr ? last.data == nullptr && last.offset + last.size == offset
                                         : last.data != nullptr && last.data + last.size == data;
      if (joins) {
        last.size += size;
        return;
      }
    }
    pieces_.push_back(IniPiece{data, size, offset});
  };
  if (encoding_ == IniEncoding::kUtf8Bom) add(kUtf8Bom.data(), kUtf8Bom.size(), 0);
  size_t at = 0;
  bool needBreak = false;  // the bytes so far end in a line without its break
  for (size_t i = 0; i < sections_.size(); ++i) {
    Section& section = sections_[i];
    if (section.removed) continue;
    if (clean(section)) {
      if (section.size == 0) continue;
      if (needBreak) {
        add(kBreak.data(), kBreak.size(), 0);
        at += kBreak.size();
      }
      layoutOffsets_[i] = at;
      if (source_.InMemory()) {
        add(source_.memory() + section.offset, section.size, 0);
      } else {
        add(nullptr, section.size, section.offset);
      }
      at += section.size;
      needBreak = !section.endsWithBreak;
      continue;
    }
    if (needBreak) {
      add(kBreak.data(), kBreak.size(), 0);
      at += kBreak.size();
    }
    needBreak = false;
    layoutOffsets_[i] = at;
    // A written section's header and live lines, each ending in CR LF, in a buffer of its own:
    // its old bytes go now.
    Parsed& parsed = *section.parsed;
    size_t size = section.hasHeader ? section.header.length + 2 : 0;
    for (const IniLine& line : parsed.lines) {
      if (line.parts.kind != LineKind::kGone) size += line.length + 2;
    }
    FileBytes laid(size + 1);
    laid.SetSize(size);
    char* begin = laid.data();
    char* to = begin;
    auto put = [&](IniLine& line) {
      std::memcpy(to, line.data, line.length);
      line.data = to;
      to += line.length;
      *to++ = '\r';
      *to++ = '\n';
    };
    if (section.hasHeader) {
      // The header stays where the image keeps headers (an added one is still in the arena).
      std::memcpy(to, section.header.data, section.header.length);
      if (!section.original) section.header.data = Keep(section.header.Text());
      to += section.header.length;
      *to++ = '\r';
      *to++ = '\n';
    }
    const auto bodyOffset = static_cast<size_t>(to - begin);
    bool gone = false;
    for (IniLine& line : parsed.lines) {
      if (line.parts.kind == LineKind::kGone) {
        gone = true;
      } else {
        put(line);
      }
    }
    parsed.bytes = std::move(laid);
    section.size = static_cast<size_t>(to - begin);
    section.bodyOffset = bodyOffset;
    section.original = true;
    section.headKept = false;
    section.endsWithBreak = true;
    parsed.dirty = false;
    if (gone) {
      // Deleted lines are gone from the text now; the index is made anew when next needed.
      std::erase_if(parsed.lines,
                    [](const IniLine& line) { return line.parts.kind == LineKind::kGone; });
      parsed.keys.Clear();
      parsed.indexed = false;
      parsed.next = 0;
    }
    add(begin, section.size, 0);
    at += section.size;
  }
  laidSize_ = at;
  arena_.clear();
  arenaLeft_ = 0;
  arenaNext_ = nullptr;
  if (encoding_ == IniEncoding::kUtf16LeBom) {
    // Held in memory: the text as the image now holds it, and the file's UTF-16 for it.
    laidText_ = FileBytes(at + 1);
    char* text = laidText_.data();
    for (const IniPiece& piece : pieces_) {
      std::memcpy(text, piece.data, piece.size);
      text += piece.size;
    }
    laidText_.SetSize(at);
    utf16_ = std::string(kUtf16LeBom) + Wtf8ToUtf16Le(laidText_.view());
    pieces_.assign(1, IniPiece{utf16_.data(), utf16_.size(), 0});
  }
  return pieces_;
}

bool IniImage::HoldPiecesInMemory() {
  size_t size = 0;
  for (const IniPiece& piece : pieces_) {
    if (piece.data == nullptr) size += piece.size;
  }
  if (size == 0) return true;
  held_ = FileBytes(size);
  char* to = held_.data();
  for (IniPiece& piece : pieces_) {
    if (piece.data != nullptr) continue;
    if (!source_.Read(piece.offset, piece.size, to)) return false;
    piece.data = to;
    to += piece.size;
  }
  return true;
}

void IniImage::Settle(int writtenFd) {
  // The file written is the source from now on (read a section at a time), but for a UTF-16
  // file, whose text the image holds in another form than the file.
  IniSource next;
  const size_t mark = encoding_ == IniEncoding::kUtf8Bom ? kUtf8Bom.size() : 0;
  if (encoding_ == IniEncoding::kUtf16LeBom || writtenFd < 0) {
    if (writtenFd >= 0) ::close(writtenFd);
    if (encoding_ != IniEncoding::kUtf16LeBom) {
      laidText_ = FileBytes(laidSize_ + 1);
      char* to = laidText_.data();
      for (size_t i = mark != 0 ? 1 : 0; i < pieces_.size(); ++i) {
        const IniPiece& piece = pieces_[i];
        if (piece.data != nullptr) {
          std::memcpy(to, piece.data, piece.size);
        } else if (!source_.Read(piece.offset, piece.size, to)) {
          std::memset(to, 0, piece.size);  // the old file was cut meanwhile
        }
        to += piece.size;
      }
      laidText_.SetSize(laidSize_);
    }
    next = IniSource::FromMemory(std::move(laidText_), 0);
  } else {
    next = IniSource::FromFile(writtenFd, static_cast<off_t>(mark), laidSize_);
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!sections_[i].removed) sections_[i].offset = layoutOffsets_[i];
  }
  // Parsed lines that still point into the old bytes in memory get bytes of their own.
  if (source_.InMemory()) {
    for (Section& section : sections_) {
      if (!section.parsed || section.parsed->bytes.data() != nullptr) continue;
      Parsed& parsed = *section.parsed;
      size_t size = 0;
      for (const IniLine& line : parsed.lines) size += line.length;
      parsed.bytes = FileBytes(size + 1);
      char* to = parsed.bytes.data();
      for (IniLine& line : parsed.lines) {
        std::memcpy(to, line.data, line.length);
        line.data = to;
        to += line.length;
      }
      parsed.bytes.SetSize(size);
    }
  }
  source_ = std::move(next);
  hasFile_ = true;
  pieces_.clear();
  held_ = FileBytes();
  utf16_.clear();
}

}  // namespace velmora::platform::posix
