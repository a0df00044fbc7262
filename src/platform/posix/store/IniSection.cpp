// Inside one section: its lines read from the bytes or parsed, the key index, and the edits.
#include "platform/posix/store/IniSection.h"

#include <cstring>
#include <utility>

#include "platform/posix/store/IniImage.h"

namespace velmora::platform::posix {

std::string_view IniImage::Body(const Section& section, std::string& scratch) const {
  const size_t size = section.BodySize();
  if (source_.InMemory() || !section.original) {
    if (!section.original) return {};  // an added section lives in its parsed lines
    return {source_.memory() + section.offset + section.bodyOffset, size};
  }
  scratch.resize(size);
  if (!source_.Read(section.offset + section.bodyOffset, size, scratch.data())) return {};
  return scratch;
}

// Calls onLine for each line of the section's body until it returns false: the parsed lines, or
// lines classified straight from the bytes while the section is unparsed.
template <typename OnLine>
void IniImage::ForEachBodyLine(Section& section, OnLine&& onLine) {
  if (section.parsed) {
    for (const IniLine& line : section.parsed->lines) {
      if (line.parts.kind == LineKind::kGone) continue;
      if (!onLine(line)) return;
    }
    return;
  }
  if (!section.lookup && UsesLookup(section)) BuildLookup(section);
  std::string_view body =
      section.lookup ? section.lookup->bytes.view() : Body(section, bodyScratch_);
  const char* p = body.data();
  const char* end = body.data() + body.size();
  if (p == end) return;
  BreakFinder breaks(p, end);
  while (p < end) {
    const char* lineEnd = breaks.Next(p);
    std::string_view text(p, static_cast<size_t>(lineEnd - p));
    // The header scan has decided which lines are headers: none in a body.
    const IniLine line{p, static_cast<uint32_t>(text.size()), ClassifyLine<char>(text, false)};
    if (!onLine(line)) return;
    p = SkipBreak(lineEnd, end);
  }
}

void IniImage::Parse(Section& section) {
  auto parsed = std::make_unique<Parsed>();
  if (!source_.InMemory()) {
    // The section's bytes are read once, into a buffer of the image's own (or taken over from
    // its key index).
    FileBytes bytes;
    if (section.lookup) {
      bytes = std::move(section.lookup->bytes);
      section.lookup.reset();
    } else {
      bytes = FileBytes(section.BodySize() + 1);
      bytes.SetSize(
          source_.Read(section.offset + section.bodyOffset, section.BodySize(), bytes.data())
              ? section.BodySize()
              : 0);
    }
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    parsed->lines.reserve(bytes.size() / 32 + 1);
    if (p != end) {
      BreakFinder breaks(p, end);
      while (p < end) {
        const char* lineEnd = breaks.Next(p);
        std::string_view text(p, static_cast<size_t>(lineEnd - p));
        parsed->lines.push_back(
            IniLine{p, static_cast<uint32_t>(text.size()), ClassifyLine<char>(text, false)});
        p = SkipBreak(lineEnd, end);
      }
    }
    parsed->bytes = std::move(bytes);
  } else {
    parsed->lines.reserve(section.BodySize() / 32 + 1);
    ForEachBodyLine(section, [&](const IniLine& line) {
      parsed->lines.push_back(line);
      return true;
    });
  }
  section.parsed = std::move(parsed);
}

void IniImage::ParseAll() {
  for (Section& section : sections_) {
    if (!section.removed && !section.parsed) Parse(section);
  }
}

void IniImage::IndexKeys(Parsed& parsed) const {
  parsed.keys.Clear();
  parsed.keys.Reserve(parsed.lines.size());
  parsed.duplicates = false;
  for (uint32_t i = 0; i < parsed.lines.size(); ++i) {
    const IniLine& line = parsed.lines[i];
    if (line.parts.kind != LineKind::kKey) continue;
    const std::string_view name = line.Name();
    auto same = [&](uint32_t other) { return SameName(parsed.lines[other].Name(), name); };
    if (parsed.keys.Add(NameHash(name), i, same) != NameIndex::kNone) parsed.duplicates = true;
  }
  parsed.indexed = true;
}

int64_t IniImage::FindKey(Parsed& parsed, Request& key) const {
  if (!parsed.indexed) IndexKeys(parsed);
  if (!parsed.duplicates && parsed.next < parsed.lines.size()) {
    const IniLine& line = parsed.lines[parsed.next];
    if (line.parts.kind == LineKind::kKey && Matches(line.Name(), key)) return parsed.next++;
  }
  uint32_t found = parsed.keys.Find(
      RequestHash(key), [&](uint32_t line) { return Matches(parsed.lines[line].Name(), key); });
  if (found == NameIndex::kNone) return -1;
  parsed.next = found + 1;
  return found;
}

bool IniImage::GetValue(std::string_view sectionName, std::string_view keyName,
                        std::string_view& value, size_t limit) {
  Request sectionRequest = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(sectionRequest);
  if (section == nullptr) return false;
  Request key = MakeRequest(keyName, keyFold_);
  std::string_view found;
  bool hit = false;
  if (!section->parsed && section->headKept && section->BodySize() > 0) {
    // The first line, kept by the scan: a program's section begins with the key that start-up
    // reads from every section.
    IniLine head{section->headData, section->headLength, {}};
    head.parts = ClassifyLine<char>(head.Text(), false);
    if (head.parts.kind == LineKind::kKey && Matches(head.Name(), key)) {
      found = head.Value();
      hit = true;
    }
  }
  if (!hit && !section->parsed && UsesLookup(*section)) {
    hit = LookUp(*section, key, found);
  } else if (!hit && !section->parsed && section->reads++ == 0) {
    // A first read looks through the bytes: the first matching key line is the answer.
    ForEachBodyLine(*section, [&](const IniLine& line) {
      if (line.parts.kind != LineKind::kKey || !Matches(line.Name(), key)) return true;
      found = line.Value();
      hit = true;
      return false;
    });
  } else if (!hit) {
    if (!section->parsed) Parse(*section);
    int64_t at = FindKey(*section->parsed, key);
    if (at >= 0) {
      found = section->parsed->lines[static_cast<size_t>(at)].Value();
      hit = true;
    }
  }
  if (!hit) return false;
  // A buffer of limit bytes takes at most that many bytes of the code page, and no character
  // takes more than four bytes here.
  if (found.size() / 4 > limit + 2) found = found.substr(0, 4 * (limit + 2));
  value = ToCaller(found, scratch_);
  return true;
}

bool IniImage::AddEntry(ListSink& sink, const IniLine& line, bool keysOnly) {
  const LineParts& parts = line.parts;
  if (keysOnly) {
    // Only key lines; an empty key would end the list.
    if (parts.kind != LineKind::kKey || parts.nameBegin == parts.nameEnd) return true;
    return sink.Add(ToCaller(line.Name(), scratch_));
  }
  if (parts.kind == LineKind::kOther) return sink.Add(ToCaller(line.Value(), scratch_));
  if (parts.kind != LineKind::kKey) return true;
  // "key=value" without the blanks around "=": often the line's own bytes.
  std::string_view text = line.Text();
  std::string_view entry;
  if (parts.nameEnd < text.size() && text[parts.nameEnd] == '=' &&
      parts.valueBegin == parts.nameEnd + 1) {
    entry = text.substr(parts.nameBegin, parts.valueEnd - parts.nameBegin);
  } else {
    scratch2_.assign(line.Name());
    scratch2_ += '=';
    scratch2_ += line.Value();
    entry = scratch2_;
  }
  return sink.Add(ToCaller(entry, scratch_));
}

bool IniImage::ListKeys(std::string_view sectionName, ListSink& sink) {
  Request request = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(request);
  if (section == nullptr) return false;
  ForEachBodyLine(*section, [&](const IniLine& line) { return AddEntry(sink, line, true); });
  return true;
}

bool IniImage::ListLines(std::string_view sectionName, ListSink& sink) {
  Request request = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(request);
  if (section == nullptr) return false;
  ForEachBodyLine(*section, [&](const IniLine& line) { return AddEntry(sink, line, false); });
  return true;
}

bool IniImage::SetValue(std::string_view sectionName, std::string_view keyName,
                        std::string_view valueText) {
  Request sectionRequest = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(sectionRequest);
  std::string_view value = FromCaller(valueText, valueBytes_);
  if (section == nullptr) {
    std::vector<IniLine> lines;
    lines.push_back(MakeLine({FromCaller(keyName, keyBytes_), "=", value}, false));
    AppendSection(FromCaller(sectionName, nameBytes_), std::move(lines));
    return true;
  }
  if (!section->parsed) Parse(*section);
  Parsed& parsed = *section->parsed;
  Request keyRequest = MakeRequest(keyName, keyFold_);
  int64_t at = FindKey(parsed, keyRequest);
  if (at >= 0) {
    // The key keeps its spelling; the line becomes key=value.
    IniLine& old = parsed.lines[static_cast<size_t>(at)];
    std::string_view name = old.Name();
    std::string_view text = old.Text();
    const bool plain = old.parts.nameBegin == 0 && text.size() > name.size() &&
                       text[name.size()] == '=';  // "key=..." with nothing around "="
    if (plain && text.size() == name.size() + 1 + value.size() &&
        text.substr(name.size() + 1) == value) {
      return false;
    }
    parsed.dirty = true;  // from now on the section is written from its lines
    if (plain && name.size() + 1 + value.size() <= text.size()) {
      // The new value fits where the old one was: only it is written. The line's bytes are
      // the image's own, and a written section's bytes are never copied as they are.
      char* data = const_cast<char*>(old.data);
      if (!value.empty()) std::memcpy(data + name.size() + 1, value.data(), value.size());
      old.length = static_cast<uint32_t>(name.size() + 1 + value.size());
      std::string_view trimmed = TrimBlanks(value);
      old.parts.valueBegin =
          static_cast<uint32_t>(name.size() + 1 + (trimmed.data() - value.data()));
      old.parts.valueEnd = static_cast<uint32_t>(old.parts.valueBegin + trimmed.size());
      return true;
    }
    old = MakeKeyLine(name, value);
    return true;
  }
  // A new key goes after the section's last entry, in front of the blank lines and comments
  // that close the section; so no indexed line moves.
  size_t position = parsed.lines.size();
  while (position > 0 && (parsed.lines[position - 1].parts.kind == LineKind::kBlank ||
                          parsed.lines[position - 1].parts.kind == LineKind::kComment)) {
    --position;
  }
  IniLine line = MakeLine({FromCaller(keyName, keyBytes_), "=", value}, false);
  parsed.lines.insert(parsed.lines.begin() + static_cast<std::ptrdiff_t>(position), line);
  parsed.dirty = true;
  if (line.parts.kind == LineKind::kKey) {
    const std::string_view name = line.Name();
    auto same = [&](uint32_t other) { return SameName(parsed.lines[other].Name(), name); };
    if (parsed.keys.Add(NameHash(name), static_cast<uint32_t>(position), same) !=
        NameIndex::kNone) {
      parsed.duplicates = true;
    }
  }
  return true;
}

// name=value, from a key line's name (no blanks around it, no "=" in it, not starting a comment)
// and a value without line breaks: its parts are known without classifying it.
IniLine IniImage::MakeKeyLine(std::string_view name, std::string_view value) {
  IniLine line = MakeLine({name, "=", value}, false, false);
  line.parts.kind = LineKind::kKey;
  line.parts.nameBegin = 0;
  line.parts.nameEnd = static_cast<uint32_t>(name.size());
  std::string_view stored = line.Text().substr(name.size() + 1);
  std::string_view trimmed = TrimBlanks(stored);
  line.parts.valueBegin = static_cast<uint32_t>(name.size() + 1 + (trimmed.data() - stored.data()));
  line.parts.valueEnd = static_cast<uint32_t>(line.parts.valueBegin + trimmed.size());
  return line;
}

bool IniImage::DeleteKey(std::string_view sectionName, std::string_view keyName) {
  Request sectionRequest = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(sectionRequest);
  if (section == nullptr) return false;
  if (!section->parsed) Parse(*section);
  Parsed& parsed = *section->parsed;
  Request keyRequest = MakeRequest(keyName, keyFold_);
  int64_t at = FindKey(parsed, keyRequest);
  if (at < 0) return false;
  // The line stays as a gap, so no other line moves and the index stays valid.
  parsed.lines[static_cast<size_t>(at)].parts.kind = LineKind::kGone;
  parsed.dirty = true;
  parsed.next = static_cast<uint32_t>(at + 1);
  // A later line of the same key, if any, is now the first.
  uint32_t next = NameIndex::kNone;
  for (size_t j = static_cast<size_t>(at) + 1; parsed.duplicates && j < parsed.lines.size(); ++j) {
    const IniLine& line = parsed.lines[j];
    if (line.parts.kind == LineKind::kKey && Matches(line.Name(), keyRequest)) {
      next = static_cast<uint32_t>(j);
      break;
    }
  }
  parsed.keys.Set(RequestHash(keyRequest), next,
                  [&](uint32_t line) { return line == static_cast<uint32_t>(at); });
  return true;
}

bool IniImage::DeleteSection(std::string_view sectionName) {
  Request request = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(request);
  if (section == nullptr) return false;
  auto index = static_cast<uint32_t>(section - sections_.data());
  UnindexSection(index);
  section->removed = true;
  section->parsed.reset();
  section->lookup.reset();
  if (lastSection_ == index) lastSection_ = 0;
  return true;
}

bool IniImage::ReplaceSection(std::string_view sectionName,
                              const std::vector<std::string_view>& entries) {
  std::vector<IniLine> lines;
  lines.reserve(entries.size());
  for (std::string_view entry : entries) {
    lines.push_back(MakeLine({FromCaller(entry, valueBytes_)}, false));
  }
  Request request = MakeRequest(sectionName, sectionFold_);
  Section* section = FindSection(request);
  if (section == nullptr) {
    AppendSection(FromCaller(sectionName, nameBytes_), std::move(lines));
    return true;
  }
  if (!section->parsed) Parse(*section);
  Parsed& parsed = *section->parsed;
  // The blank lines that close the section stay where they are.
  size_t keep = parsed.lines.size();
  while (keep > 0 && (parsed.lines[keep - 1].parts.kind == LineKind::kBlank ||
                      parsed.lines[keep - 1].parts.kind == LineKind::kGone)) {
    --keep;
  }
  size_t next = 0;
  bool same = true;
  for (size_t i = 0; i < keep && same; ++i) {
    if (parsed.lines[i].parts.kind == LineKind::kGone) continue;
    same = next < lines.size() && parsed.lines[i].Text() == lines[next].Text();
    ++next;
  }
  if (same && next == lines.size()) return false;
  for (size_t i = keep; i < parsed.lines.size(); ++i) {
    if (parsed.lines[i].parts.kind != LineKind::kGone) lines.push_back(parsed.lines[i]);
  }
  parsed.lines = std::move(lines);
  parsed.keys.Clear();
  parsed.indexed = false;
  parsed.duplicates = false;
  parsed.next = 0;
  parsed.dirty = true;
  return true;
}

void IniImage::AppendSection(std::string_view name, std::vector<IniLine> lines) {
  IniLine header = MakeLine({"[", name, "]"}, true);
  Section& section = sections_.emplace_back();
  section.original = false;
  section.hasHeader = true;
  section.header = header;
  section.parsed = std::make_unique<Parsed>();
  section.parsed->lines = std::move(lines);
  section.parsed->dirty = true;
  IndexSection(static_cast<uint32_t>(sections_.size() - 1));
}

}  // namespace velmora::platform::posix
