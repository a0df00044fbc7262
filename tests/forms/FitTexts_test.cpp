// Fitting a design to a font: which controls move, how far, and how large the form grows.
#include "platform/forms/FitTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::forms {
namespace {

// A label at (x, y) whose text is w x h pixels.
FitItem Label(int x, int y, int w, int h) {
  // Both rectangles are the same, since a label is described by the room its text takes; the true
  // marks the item as a label.
  return {{x, y, x + w, y + h}, {x, y, x + w, y + h}, true};
}
// A control designed w x h at (x, y) that needs needW pixels of width.
FitItem Control(int x, int y, int w, int h, int needW = 0) {
  // The first rectangle is the needed one, the second the designed one. With needW at 0 or below w
  // both are equal, so the control counts as fitting.
  return {{x, y, x + std::max(w, needW), y + h}, {x, y, x + w, y + h}, false};
}

TEST(FitTextsTest, MovesWhatATextWouldReachAndGrowsTheForm) {
  struct Case {
    std::string name;
    std::vector<FitItem> items;
    // One move per item, in the order of items; the fields are right, up and down, so {0, 0, 1} is
    // one pixel down.
    std::vector<FitMove> moves;
    // The form's expected size after fitting; each case starts from 200 x 100.
    int width, height;
  };
  const int gap = 4;
  // Label right edge 10 + 80 = 90 plus the gap 4 gives 94, so a control at 70 moves 24 and ends at
  // 134. A neighbour designed 10 away keeps only 2 * 4 = 8, lands on 142 and moves 142 - 120 = 22;
  // one designed 2 away keeps its 2. Vertically, a label ending at 28 over a control at 26 needs 2
  // pixels: it goes up if nothing is above, but a control ending at 9 leaves just 1, and the
  // control below takes the other.
  const Case cases[] = {
      {"a label that fits moves nothing",
       {Label(10, 10, 50, 15), Control(70, 8, 40, 20)},
       {{}, {}},
       200,
       100},
      {"a control a label reaches moves right to keep the gap",
       {Label(10, 10, 80, 15), Control(70, 8, 40, 20)},
       {{}, {24, 0}},
       134 + 90,  // the right margin of the design (200 - 110) stays
       100},
      {"what stands right of a moved control follows, keeping up to twice the gap",
       {Label(10, 10, 80, 15), Control(70, 8, 40, 20), Control(120, 8, 30, 20)},
       {{}, {24, 0}, {22, 0}},
       172 + 50,
       100},
      {"the design's own smaller gap is kept",
       {Label(10, 10, 80, 15), Control(70, 8, 40, 20), Control(112, 8, 30, 20)},
       {{}, {24, 0}, {24, 0}},
       166 + 58,
       100},
      {"a control further right that keeps its distance stays",
       {Label(10, 10, 80, 15), Control(70, 8, 40, 20), Control(160, 8, 30, 20)},
       {{}, {24, 0}, {}},
       200,
       100},
      {"a control below a fixed rightmost one keeps the form's size",
       {Label(10, 10, 80, 15), Control(70, 8, 40, 20), Control(180, 0, 10, 90)},
       {{}, {24, 0}, {}},
       200,
       100},
      {"a control on another row stays",
       {Label(10, 10, 80, 15), Control(70, 40, 40, 20)},
       {{}, {}},
       200,
       100},
      {"a control starting where the label starts is not to its right",
       {Label(10, 10, 80, 15), Control(10, 30, 100, 20)},
       {{}, {}},
       200,
       100},
      {"a check box grown for its caption pushes its neighbour",
       {Control(10, 10, 100, 15, 130), Control(120, 10, 60, 15)},
       {{}, {28, 0}},
       208 + 20,
       100},
      {"the form grows by what the moved controls need, keeping its right margin",
       {Label(10, 10, 150, 15), Control(120, 8, 60, 20)},
       {{}, {44, 0}},
       200 + 44,
       100},
      {"a label whose line reaches into the control below moves up",
       {Label(10, 10, 80, 18), Control(10, 26, 100, 20)},
       {{0, 2}, {}},
       200,
       100},
      {"as far as the control above leaves room; the control below moves down the rest",
       {Control(10, 0, 100, 9), Label(10, 10, 80, 18), Control(10, 26, 100, 20)},
       {{}, {0, 1}, {0, 0, 1}},
       200,
       100 + 1},
      {"everything below moves down, labels too; the form grows only past its margin",
       {Control(10, 0, 100, 9), Label(10, 10, 80, 18), Control(10, 26, 100, 20),
        Label(10, 50, 80, 10), Control(150, 0, 10, 40)},
       {{}, {0, 1}, {0, 0, 1}, {0, 0, 1}, {}},
       200,
       100 + 1},
      {"controls designed to overlap are left as they are",
       {Control(10, 10, 100, 15), Control(50, 10, 60, 15)},
       {{}, {}},
       200,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FitResult fit = FitTexts(c.items, 200, 100, gap);
    // Fatal on purpose: the loop below indexes both vectors with the same i.
    ASSERT_EQ(fit.moves.size(), c.moves.size());
    for (size_t i = 0; i < c.moves.size(); ++i) {
      EXPECT_EQ(fit.moves[i].right, c.moves[i].right) << "item " << i;
      EXPECT_EQ(fit.moves[i].up, c.moves[i].up) << "item " << i;
      EXPECT_EQ(fit.moves[i].down, c.moves[i].down) << "item " << i;
    }
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, c.height);
  }
}

}  // namespace
}  // namespace velmora::forms
