// The header scan: the file's internal bytes, in memory or read a region at a time through a
// buffer, are searched for lines that may be headers, each kept with the line after it. A large
// file is cut at line starts into parts that threads scan at once (the kernel's copying of the
// file is most of the time); the parts' findings are then made into sections in file order.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/posix/store/IniImage.h"
#include "platform/posix/store/IniSection.h"

namespace velmora::platform::posix {
namespace {

constexpr size_t kHeadMost = 512;                // longer first lines are not kept
constexpr size_t kPartsFrom = size_t{16} << 20;  // smaller files are one part
constexpr size_t kMostParts = 4;
constexpr size_t kSplitWindow = size_t{64} << 10;  // where a part's first line start is sought

enum class HeadState : uint8_t { kNone, kKept, kInNextPart };

// A line at a line's start whose first non-blank character is "[", and the line after it. A
// file of a million sections has a million of these at once: lengths take 32 bits, as a
// section's header line does.
struct Candidate {
  size_t offset;  // of the line, in the internal bytes
  size_t lineAt;  // in the part's bytes
  size_t headAt;
  uint32_t length;
  uint32_t headLength;  // at most kHeadMost
  uint8_t breakLength;
  HeadState head;
};

struct ScanPart {
  size_t begin = 0;
  size_t end = 0;
  std::string bytes;  // the kept lines, one after another
  std::vector<Candidate> candidates;
  size_t firstLineAt = 0;  // the part's first line: the head of the previous part's last header
  size_t firstLineLength = 0;
  bool firstLineKept = false;
  int error = 0;
};

// Scans one region that begins at a line's start; base is its offset in the internal bytes,
// more tells whether bytes follow it (in this part or the next). wantHead carries a last
// header's first line over into the part's next region.
void CollectRegion(const char* region, size_t size, size_t base, bool more, ScanPart& part,
                   bool& wantHead, bool& first) {
  const char* end = region + size;
  auto keepLine = [&](const char* line, size_t& at, auto& length) {
    const char* lineEnd = FindBreak(line, end);
    if (line >= end || static_cast<size_t>(lineEnd - line) > kHeadMost) return false;
    at = part.bytes.size();
    length = static_cast<std::remove_reference_t<decltype(length)>>(lineEnd - line);
    part.bytes.append(line, static_cast<size_t>(lineEnd - line));
    return true;
  };
  if (first) {
    part.firstLineKept = keepLine(region, part.firstLineAt, part.firstLineLength);
    first = false;
  }
  if (wantHead) {
    Candidate& last = part.candidates.back();
    last.head =
        keepLine(region, last.headAt, last.headLength) ? HeadState::kKept : HeadState::kNone;
    wantHead = false;
  }
  const char* p = region;
  while (p < end) {
    const void* found = std::memchr(p, '[', static_cast<size_t>(end - p));
    if (found == nullptr) break;
    const char* bracket = static_cast<const char*>(found);
    const char* start = bracket;
    while (start > region && IsBlank(static_cast<unsigned char>(start[-1]))) --start;
    if (start != region && start[-1] != '\n' && start[-1] != '\r') {
      p = bracket + 1;
      continue;
    }
    const char* lineEnd = FindBreak(bracket, end);
    const char* next = SkipBreak(lineEnd, end);
    Candidate candidate{base + static_cast<size_t>(start - region),
                        part.bytes.size(),
                        0,
                        static_cast<uint32_t>(lineEnd - start),
                        0,
                        static_cast<uint8_t>(next - lineEnd),
                        HeadState::kNone};
    part.bytes.append(start, candidate.length);
    if (next == end && more) {
      candidate.head = HeadState::kInNextPart;
      wantHead = true;
    } else if (keepLine(next, candidate.headAt, candidate.headLength)) {
      candidate.head = HeadState::kKept;
    }
    part.candidates.push_back(candidate);
    p = next;
  }
}

// Whether a line's start, without a break in it, may belong to a header: its first non-blank
// character is "[", or it is all blanks so far.
bool MayOpenHeader(const char* line, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (!IsBlank(static_cast<unsigned char>(line[i]))) return line[i] == '[';
  }
  return true;
}

// Scans [part.begin, part.end) of the source, which begins at a line's start (and ends at one,
// or at the end of the file), through a buffer; each region ends after a line break, never
// between CR and LF, and the part of a line behind it moves to the front for the next read.
void CollectPart(const IniSource& source, size_t bufferSize, ScanPart& part) {
  bool wantHead = false;
  bool first = true;
  const bool lastPart = part.end >= source.size();
  if (source.InMemory()) {
    CollectRegion(source.memory() + part.begin, part.end - part.begin, part.begin, !lastPart, part,
                  wantHead, first);
    return;
  }
  size_t capacity = bufferSize;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  size_t position = part.begin;  // the internal offset of buffer[0]
  size_t have = 0;
  bool skipping = false;  // inside a long line that is no header: passed over to its break
  for (;;) {
    const size_t want = std::min(capacity - have, part.end - (position + have));
    if (want > 0 && !source.Read(position + have, want, buffer.get() + have)) {
      part.error = EIO;  // the file was cut while it was read
      return;
    }
    have += want;
    const bool atEnd = position + have >= part.end;
    if (skipping) {
      const auto skip =
          static_cast<size_t>(FindBreak(buffer.get(), buffer.get() + have) - buffer.get());
      position += skip;
      have -= skip;
      if (have == 0) {
        if (atEnd) return;
        continue;
      }
      // The buffer now begins with the line's break, which a region may begin with.
      std::memmove(buffer.get(), buffer.get() + skip, have);
      skipping = false;
    }
    size_t regionEnd = have;
    if (!atEnd) {
      const void* lf = ::memrchr(buffer.get(), '\n', have);
      const void* cr = have > 1 ? ::memrchr(buffer.get(), '\r', have - 1) : nullptr;
      if (lf == nullptr && cr == nullptr && have > kHeadMost && buffer[have - 1] != '\r' &&
          !MayOpenHeader(buffer.get(), have)) {
        // A line longer than the buffer that is no header: its start is scanned (nothing of it
        // is kept, as it is too long to be a first line), the rest is passed over, so that
        // memory stays at the buffer's size whatever the line's length.
        CollectRegion(buffer.get(), have, position, true, part, wantHead, first);
        position += have;
        have = 0;
        skipping = true;
        continue;
      }
      if (lf == nullptr && cr == nullptr) {
        // No line ends in the buffer: a header (or blanks that may lead to one) longer than it.
        auto bigger = std::make_unique_for_overwrite<char[]>(2 * capacity);
        std::memcpy(bigger.get(), buffer.get(), have);
        buffer = std::move(bigger);
        capacity *= 2;
        continue;
      }
      const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
      regionEnd = static_cast<size_t>(last - buffer.get()) + 1;
    }
    CollectRegion(buffer.get(), regionEnd, position, !atEnd || !lastPart, part, wantHead, first);
    if (atEnd) return;
    std::memmove(buffer.get(), buffer.get() + regionEnd, have - regionEnd);
    position += regionEnd;
    have -= regionEnd;
  }
}

// The first line start at or after offset, found in a window of the file; offset itself when it
// cannot be found there (the part then begins with the rest of a very long line, which is no
// header and is scanned with the part before it).
size_t LineStartAtOrAfter(const IniSource& source, size_t offset, bool& found) {
  found = false;
  const size_t from = offset - 1;  // offset > 0
  const size_t size = std::min(kSplitWindow, source.size() - from);
  std::string window(size, '\0');
  if (!source.Read(from, size, window.data())) return offset;
  const char* begin = window.data();
  const char* end = begin + size;
  const char* at = begin + 1;
  // A line starts at offset when a break ends just before it (a lone CR or an LF).
  if (begin[0] == '\n' || (begin[0] == '\r' && at < end && *at != '\n')) {
    found = true;
    return offset;
  }
  const char* lineEnd = FindBreak(at, end);
  if (lineEnd >= end - 1) return offset;  // no whole break in the window
  found = true;
  return from + static_cast<size_t>(SkipBreak(lineEnd, end) - begin);
}

}  // namespace

bool IniImage::Scan(size_t bufferSize, size_t workers, int& error) {
  const size_t size = source_.size();
  if (workers == 0) workers = size >= kPartsFrom && !source_.InMemory() ? kMostParts : 1;
  workers = std::max<size_t>(1, std::min(workers, size / 2 + 1));
  // Parts that begin at line starts.
  std::vector<ScanPart> parts(1);
  for (size_t k = 1; k < workers; ++k) {
    bool found = false;
    const size_t start = LineStartAtOrAfter(source_, k * size / workers, found);
    if (found && start > parts.back().begin && start < size) {
      parts.back().end = start;
      parts.emplace_back().begin = start;
    }
  }
  parts.back().end = size;
  std::vector<std::thread> threads;
  for (size_t k = 1; k < parts.size(); ++k) {
    threads.emplace_back([&, k] { CollectPart(source_, bufferSize, parts[k]); });
  }
  CollectPart(source_, bufferSize, parts[0]);
  for (std::thread& thread : threads) thread.join();
  // The findings in file order become sections.
  sections_.clear();
  sectionIndex_.Clear();
  lastSection_ = 0;
  // Room for every section at once: a vector grown by doubling would hold its old and new
  // storage at the same time, at the point where the scan's findings are largest too.
  size_t candidates = 1;
  for (const ScanPart& part : parts) candidates += part.candidates.size();
  sections_.reserve(candidates);
  sections_.emplace_back();
  for (size_t k = 0; k < parts.size(); ++k) {
    // The findings of the part before are no longer needed (its last header's first line is
    // this part's first line, kept here).
    if (k > 0) {
      std::vector<Candidate>().swap(parts[k - 1].candidates);
      std::string().swap(parts[k - 1].bytes);
    }
    const ScanPart& part = parts[k];
    if (part.error != 0) {
      error = part.error;
      return false;
    }
    for (const Candidate& candidate : part.candidates) {
      const char* line = part.bytes.data() + candidate.lineAt;
      if (!AddSection(line, line + candidate.length)) continue;
      Section& previous = sections_[sections_.size() - 2];
      previous.size = candidate.offset - previous.offset;
      Section& section = sections_.back();
      section.offset = candidate.offset;
      section.bodyOffset = candidate.length + candidate.breakLength;
      // Its first line: seen after it, or at the start of the next part.
      std::string_view head;
      bool kept = candidate.head == HeadState::kKept;
      if (kept) head = std::string_view(part.bytes).substr(candidate.headAt, candidate.headLength);
      if (candidate.head == HeadState::kInNextPart && k + 1 < parts.size() &&
          parts[k + 1].firstLineKept) {
        const ScanPart& next = parts[k + 1];
        head = std::string_view(next.bytes).substr(next.firstLineAt, next.firstLineLength);
        kept = true;
      }
      if (kept) {
        section.headData = Keep(head);
        section.headLength = static_cast<uint32_t>(head.size());
        section.headKept = true;
      }
    }
  }
  Section& last = sections_.back();
  last.size = size - last.offset;
  char lastByte = '\n';
  if (size > 0 && !source_.Read(size - 1, 1, &lastByte)) lastByte = '\n';
  last.endsWithBreak = lastByte == '\n' || lastByte == '\r';
  return true;
}

}  // namespace velmora::platform::posix
