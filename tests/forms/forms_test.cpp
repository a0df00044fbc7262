// The controls model: refused values, list bookkeeping and when events are raised.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::forms {
namespace {

TEST(ComboBox, SetTextRaisesChangeOnlyWhenTheTextDiffers) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  int changes = 0;
  box.Change = [&] { ++changes; };
  box.SetText(u"a");
  box.SetText(u"a");
  box.SetText(u"ab");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(box.Text(), u"ab");
}
}  // namespace
}  // namespace velmora::forms
