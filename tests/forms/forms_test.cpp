// The controls model: refused values, list bookkeeping and when events are raised.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora::forms {
namespace {

struct EventLog {
  int change = 0;
  int click = 0;
  void Attach(ComboBox& box) {
    box.Change = [this] { ++change; };
    box.Click = [this] { ++click; };
  }
};

TEST(ComboBox, SetTextRaisesChangeOnlyWhenTheTextDiffers) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  EventLog log;
  log.Attach(box);
  box.SetText(u"a");
  box.SetText(u"a");
  box.SetText(u"ab");
  EXPECT_EQ(log.change, 2);
  EXPECT_EQ(log.click, 0);
  EXPECT_EQ(box.Text(), u"ab");
}

TEST(ComboBox, EventRunsToItsEndInsideTheWrite) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  std::u16string seen;
  box.Change = [&] { seen = box.Text(); };
  box.SetText(u"typed");
  EXPECT_EQ(seen, u"typed");
}

TEST(ComboBox, ListIndexSelectsAndRefusesOutsideTheList) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  EventLog log;
  log.Attach(box);
  box.AddItem(u"b");
  box.AddItem(u"a", 0);
  box.AddItem(u"c");
  ASSERT_EQ(box.ListCount(), 3);
  EXPECT_EQ(box.List(0), u"a");
  EXPECT_EQ(box.ListIndex(), -1);

  box.SetListIndex(2);
  EXPECT_EQ(box.Text(), u"c");
  EXPECT_EQ(log.change, 1);
  EXPECT_EQ(log.click, 0) << "Click is the user's pick, not a write from code";
  box.SetListIndex(-1);
  EXPECT_EQ(box.ListIndex(), -1);

  for (int16_t bad : {int16_t{-2}, int16_t{3}, int16_t{100}}) {
    EXPECT_THROW(box.SetListIndex(bad), std::out_of_range) << bad;
    EXPECT_THROW(box.List(bad), std::out_of_range) << bad;
    EXPECT_THROW(box.RemoveItem(bad), std::out_of_range) << bad;
  }
  EXPECT_THROW(box.AddItem(u"x", 4), std::out_of_range);
}

TEST(ComboBox, SelectionFollowsInsertsAndRemovals) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  for (auto text : {u"a", u"b", u"c"}) box.AddItem(text);
  box.SetListIndex(1);
  box.AddItem(u"top", 0);
  EXPECT_EQ(box.ListIndex(), 2);
  box.RemoveItem(0);
  EXPECT_EQ(box.ListIndex(), 1);
  box.RemoveItem(1);
  EXPECT_EQ(box.ListIndex(), -1);
  EXPECT_EQ(box.Text(), u"b") << "the edit text stays";
}

TEST(ComboBox, ItemDataAndClear) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  EventLog log;
  log.Attach(box);
  box.AddItem(u"a");
  box.SetItemData(0, 6);
  EXPECT_EQ(box.ItemData(0), 6);
  EXPECT_THROW(box.SetItemData(1, 3), std::out_of_range);
  box.SetText(u"typed");
  box.Clear();
  EXPECT_EQ(box.ListCount(), 0);
  EXPECT_EQ(box.Text(), u"");
  EXPECT_EQ(log.change, 2);
}

TEST(ComboBox, ListHoldsAtMost32767Entries) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  for (int i = 0; i < ComboBox::kMaxListCount; ++i) box.AddItem(u"x");
  EXPECT_EQ(box.ListCount(), 32767);
  EXPECT_THROW(box.AddItem(u"y"), std::out_of_range);
}

TEST(ComboBox, UserRemoveTakesTheEntryOutAndSaysWhich) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  for (const char16_t* text : {u"a", u"b", u"c"}) box.AddItem(text);
  box.SetListIndex(2);
  int changes = 0, clicks = 0;
  std::u16string removed;
  box.Change = [&] { ++changes; };
  box.Click = [&] { ++clicks; };
  box.ItemRemoved = [&](const std::u16string& text) { removed = text; };
  box.UserRemove(1);
  EXPECT_EQ(removed, u"b");
  EXPECT_EQ(box.ListCount(), 2);
  EXPECT_EQ(box.List(1), u"c");
  EXPECT_EQ(box.ListIndex(), 1) << "the selection follows its entry";
  EXPECT_EQ(box.Text(), u"c");
  EXPECT_EQ(changes + clicks, 0) << "the text stays, no other event";
  EXPECT_THROW(box.UserRemove(5), std::out_of_range);
}

TEST(ComboBox, UserPickPutsTheTextFirstThenRaisesClick) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  box.AddItem(u"a");
  box.AddItem(u"b");
  std::u16string seen;
  int clicks = 0;
  box.Click = [&] {
    ++clicks;
    seen = box.Text();
  };
  box.UserPick(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(seen, u"b");
  EXPECT_EQ(box.ListIndex(), 1);
}

TEST(ComboBox, PickOnlyListTakesOnlyItsEntries) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownList);
  box.AddItem(u"one");
  box.AddItem(u"two");
  box.SetText(u"two");
  EXPECT_EQ(box.ListIndex(), 1);
  EXPECT_THROW(box.SetText(u"three"), std::out_of_range);
  box.SetListIndex(-1);
  EXPECT_EQ(box.Text(), u"");
}

TEST(ComboBox, DropsReachTheEventOnlyWhereAllowed) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  int drops = 0;
  box.OLEDragDrop = [&](DataObject&) { ++drops; };
  DataObject data = DataObject::FromFiles({u"/a"});
  box.UserDrop(data);
  EXPECT_EQ(drops, 0);
  box.SetOLEDropAllowed(true);
  box.UserDrop(data);
  EXPECT_EQ(drops, 1);
}

TEST(CheckBox, ValuesAndClickOnEveryChange) {
  CheckBox check(u"chk");
  int clicks = 0;
  check.Click = [&] { ++clicks; };
  check.SetValue(1);
  check.SetValue(1);
  check.SetValue(2);
  check.SetValue(0);
  EXPECT_EQ(clicks, 3);
  for (int16_t bad : {int16_t{-1}, int16_t{3}, int16_t{255}}) {
    EXPECT_THROW(check.SetValue(bad), std::out_of_range) << bad;
  }
  EXPECT_EQ(check.Value(), 0);
}

TEST(CheckBox, UserClickTogglesAndIsIgnoredWhileDisabled) {
  CheckBox check(u"chk");
  check.UserClick();
  EXPECT_EQ(check.Value(), 1);
  check.SetValue(2);
  check.UserClick();
  EXPECT_EQ(check.Value(), 0);
  check.SetEnabled(false);
  check.UserClick();
  EXPECT_EQ(check.Value(), 0);
}

TEST(DataObject, FileListAndOtherData) {
  DataObject files = DataObject::FromFiles({u"/a b/one", u"/two"});
  EXPECT_TRUE(files.GetFormat(DataObject::vbCFFiles));
  EXPECT_FALSE(files.GetFormat(DataObject::vbCFText));
  EXPECT_EQ(files.Files(1), u"/a b/one");
  EXPECT_EQ(files.Files(2), u"/two");
  EXPECT_THROW(files.Files(0), std::out_of_range);
  EXPECT_THROW(files.Files(3), std::out_of_range);

  DataObject text = DataObject::FromText(u"hello");
  EXPECT_FALSE(text.GetFormat(DataObject::vbCFFiles));
  EXPECT_TRUE(text.GetFormat(DataObject::vbCFText));
}

TEST(Form, ListsItsControlsAndTellsComboBoxes) {
  Form form(u"frm");
  Label label(u"l");
  ComboBox box(u"c", ComboBox::Style::DropdownCombo);
  Line line(u"line");
  form.AddControl(label);
  form.AddControl(box);
  form.AddControl(line);
  ASSERT_EQ(form.Controls().size(), 3u);
  EXPECT_FALSE(form.Controls()[0]->IsComboBox());
  EXPECT_TRUE(form.Controls()[1]->IsComboBox());
  EXPECT_FALSE(form.Controls()[2]->IsComboBox());
  form.SetHWnd(0x1234);
  EXPECT_EQ(form.hWnd(), 0x1234u);
}

TEST(Control, ViewListenerHearsModelChanges) {
  TextBox text(u"txt");
  int updates = 0;
  text.SetViewListener([&] { ++updates; });
  text.SetText(u"1");
  text.SetEnabled(false);
  EXPECT_EQ(updates, 2);
}

}  // namespace
}  // namespace velmora::forms
