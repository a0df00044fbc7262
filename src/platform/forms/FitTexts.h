// Fits a form's design to the font a view draws it in: the twips places are the design, and a
// label's text or a check box's caption may need more room than the design gives it. Both views
// measure their controls and ask this where to move them.
#pragma once

#include <vector>

namespace velmora::forms {

// A rectangle in pixels, right and bottom exclusive.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

struct FitItem {
  PixelBox needed;  // at the design's place, as large as the control's text needs
  PixelBox design;  // the design's own place (for a label: its text's, as needed)
  bool label = false;
};

struct FitMove {
  int right = 0;  // pixels to move the control right
  int up = 0;     // pixels to move a label up
  int down = 0;   // pixels to move the control down
  bool operator==(const FitMove&) const = default;
};

struct FitResult {
  std::vector<FitMove> moves;  // one per item, in the items' order
  int width = 0;               // the form's client size that holds every moved control
  int height = 0;
};

// A control that a label's text (or a control grown for its caption) would reach moves right
// until it keeps labelGap pixels from a label, or from another control the design's distance
// (at most twice labelGap); what stands right of it follows. A label whose line reaches into the
// control below it moves up, as far as the control above leaves room; what it still needs moves
// everything below it down. The form grows by what the moved controls need and keeps its right
// and bottom margins; it never shrinks.
FitResult FitTexts(const std::vector<FitItem>& items, int width, int height, int labelGap);

}  // namespace velmora::forms
