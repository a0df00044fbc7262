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

int LabelLift(const PixelBox& label, const std::vector<FitItem>& items) {
  int lift = 0;
  int room = label.top;
  for (const FitItem& item : items) {
    if (item.label || !SharesColumns(item.needed, label)) continue;
    if (item.needed.top > label.top) {
      lift = std::max(lift, label.bottom - item.needed.top);
    } else if (item.needed.bottom <= label.top) {
      room = std::min(room, label.top - item.needed.bottom);
    }
  }
  return std::clamp(lift, 0, std::max(room, 0));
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
    if (moved.label) move.up = LabelLift(moved.needed, items);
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
    bottom = std::max(bottom, moved.needed.bottom);
  }
  result.width = std::max(width, right + std::max(0, width - designRight));
  result.height = std::max(height, bottom + std::max(0, height - designBottom));
  return result;
}

}  // namespace velmora::forms
