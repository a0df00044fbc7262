// Fits a form's design to the font a view draws it in (FitTexts.h).
#include "platform/forms/FitTexts.h"

#include <algorithm>
#include <numeric>

namespace velmora::forms {

namespace {

bool SharesRows(const PixelBox& a, const PixelBox& b) {
  return a.top < b.bottom && b.top < a.bottom;
}

bool SharesColumns(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right;
}

PixelBox Moved(const PixelBox& box, const FitMove& move) {
  const int dy = move.down - move.up;
  return {box.left + move.right, box.top + dy, box.right + move.right, box.bottom + dy};
}

// Top to bottom: a label whose line reaches into the control under it moves up as far as the
// control above it leaves room, and what it still needs moves everything under it down.
void FitRows(const std::vector<FitItem>& items, std::vector<FitMove>& moves) {
  std::vector<size_t> labels;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].label) labels.push_back(i);
  }
  std::stable_sort(labels.begin(), labels.end(), [&items](size_t a, size_t b) {
    return items[a].needed.top < items[b].needed.top;
  });
  for (size_t l : labels) {
    const PixelBox label = Moved(items[l].needed, moves[l]);
    int reach = 0;
    int room = label.top;
    for (size_t i = 0; i < items.size(); ++i) {
      const PixelBox other = Moved(items[i].needed, moves[i]);
      if (items[i].label || !SharesColumns(other, label)) continue;
      if (items[i].needed.top > items[l].needed.top) {
        reach = std::max(reach, label.bottom - other.top);
      } else if (other.bottom <= label.top) {
        room = std::min(room, label.top - other.bottom);
      }
    }
    const int up = std::clamp(reach, 0, std::max(room, 0));
    moves[l].up += up;
    const int down = reach - up;
    if (down <= 0) continue;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].needed.top > items[l].needed.top) moves[i].down += down;
    }
  }
}

}  // namespace

FitResult FitTexts(const std::vector<FitItem>& items, int width, int height, int labelGap) {
  FitResult result;
  result.moves.resize(items.size());
  // Left to right, so that each control's move is known before the ones right of it.
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&items](size_t a, size_t b) {
    return items[a].needed.left < items[b].needed.left;
  });
  int designRight = 0, designBottom = 0, right = 0, bottom = 0;
  for (size_t at = 0; at < order.size(); ++at) {
    const FitItem& moved = items[order[at]];
    FitMove& move = result.moves[order[at]];
    for (size_t before = 0; before < at; ++before) {
      const FitItem& left = items[order[before]];
      if (left.needed.left >= moved.needed.left || !SharesRows(left.needed, moved.needed)) continue;
      int gap = labelGap;
      if (!left.label) {
        gap = std::min(moved.design.left - left.design.right, 2 * labelGap);
        if (gap < 0) continue;  // designed to overlap
      }
      const int reach = left.needed.right + result.moves[order[before]].right + gap;
      move.right = std::max(move.right, reach - moved.needed.left);
    }
    designRight = std::max(designRight, moved.design.right);
    designBottom = std::max(designBottom, moved.design.bottom);
    right = std::max(right, moved.needed.right + move.right);
  }
  FitRows(items, result.moves);
  for (size_t i = 0; i < items.size(); ++i) {
    bottom = std::max(bottom, Moved(items[i].needed, result.moves[i]).bottom);
  }
  result.width = std::max(width, right + std::max(0, width - designRight));
  result.height = std::max(height, bottom + std::max(0, height - designBottom));
  return result;
}

}  // namespace velmora::forms
