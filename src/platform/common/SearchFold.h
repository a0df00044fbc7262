// Matching typed text against list entries as a Japanese input method types it: width folded
// (full-width Latin, digits and signs, the ideographic space, half-width katakana with their
// voiced marks), hiragana taken as katakana, and letter case aside.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::searchfold {

struct Folded {
  std::u16string text;
  std::vector<size_t> from;  // for each unit of text, where its source starts; then the size
};

Folded Fold(std::u16string_view text);

// Where needle first occurs in haystack with both folded: the source's start and length.
struct Span {
  size_t start = 0;
  size_t length = 0;
  bool operator==(const Span&) const = default;
};
std::optional<Span> Find(std::u16string_view haystack, std::u16string_view needle);

}  // namespace velmora::searchfold
