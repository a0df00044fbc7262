// The controls model: refused values, list bookkeeping and when events are raised.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace velmora::forms {
namespace {

// Counts the two events apart. The handlers keep a pointer to this log, so it has to stay in place
// while the box can raise events.
struct EventLog {
  int change = 0;
  int click = 0;
  void Attach(ComboBox& box) {
    box.Change = [this] { ++change; };
    box.Click = [this] { ++click; };
  }
};

// The second write of "a" equals the stored text and stays silent, so three writes give two
// events.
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

// Change is called from within SetText, after the new text is stored: a handler that reads the box
// sees "typed", and the caller goes on only once the handler has returned.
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
  // Position 0 puts "a" before "b"; the calls without a position append, which gives a, b, c.
  box.AddItem(u"a", 0);
  box.AddItem(u"c");
  ASSERT_EQ(box.ListCount(), 3);
  EXPECT_EQ(box.List(0), u"a");
  // Adding entries selects none of them; -1 stands for no selection.
  EXPECT_EQ(box.ListIndex(), -1);

  // The selection writes the entry into the edit text, and as that text differs from the empty
  // one, Change is raised.
  box.SetListIndex(2);
  EXPECT_EQ(box.Text(), u"c");
  EXPECT_EQ(log.change, 1);
  EXPECT_EQ(log.click, 0) << "Click is the user's pick, not a write from code";
  box.SetListIndex(-1);
  EXPECT_EQ(box.ListIndex(), -1);

  // With three entries the valid indexes are 0 to 2. -2 lies just below the "no selection" value
  // and 3 just past the end, so both borders are tried.
  for (int16_t bad : {int16_t{-2}, int16_t{3}, int16_t{100}}) {
    EXPECT_THROW(box.SetListIndex(bad), std::out_of_range) << bad;
    EXPECT_THROW(box.List(bad), std::out_of_range) << bad;
    EXPECT_THROW(box.RemoveItem(bad), std::out_of_range) << bad;
  }
  // The end of a three-entry list is position 3; 4 would leave a hole.
  EXPECT_THROW(box.AddItem(u"x", 4), std::out_of_range);
}

// The selection belongs to the entry, not to the number. "b" starts at 1, goes to 2 when "top" is
// put before it and back to 1 when "top" is removed. Removing "b" itself leaves nothing selected.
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
  // The list holds one entry, so index 1 is refused just as it is for the text of an entry.
  EXPECT_THROW(box.SetItemData(1, 3), std::out_of_range);
  box.SetText(u"typed");
  box.Clear();
  EXPECT_EQ(box.ListCount(), 0);
  EXPECT_EQ(box.Text(), u"");
  // One Change for "typed" and one for the text that Clear empties; adding an entry and setting
  // its data raise none.
  EXPECT_EQ(log.change, 2);
}

// Indexes are passed as int16_t, whose largest value is 32767. The list is filled to that count
// and the next entry is refused instead of letting the count overflow.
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
  // The handlers are attached after the selection was made, so the Change that SetListIndex raised
  // is not counted.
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
  // Neither counter can be negative, so a sum of 0 means that both stayed at 0.
  EXPECT_EQ(changes + clicks, 0) << "the text stays, no other event";
  EXPECT_THROW(box.UserRemove(5), std::out_of_range);
}

// While a list listener is set, changes of the list go to it alone and changes of the text still
// go to the view listener. A view can then update single entries instead of rebuilding the list.
TEST(ComboBox, ListListenerHearsEachInsertAndRemovalInsteadOfTheViewListener) {
  using Kind = ComboBox::ListChange::Kind;
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  std::vector<std::pair<Kind, int16_t>> changes;
  int viewUpdates = 0;
  // Starts at a value no count can have, so a listener that is never called shows up.
  int16_t countSeen = -1;
  box.SetViewListener([&] { ++viewUpdates; });
  box.SetListListener([&](const ComboBox::ListChange& change) {
    changes.emplace_back(change.kind, change.index);
    countSeen = box.ListCount();  // told after the change
  });
  // The index told is where the entry ended up: "b" is appended at 0, "a" goes in at 0, and "c" is
  // appended at 2. Removing index 1 then takes out "b".
  box.AddItem(u"b");
  box.AddItem(u"a", 0);
  box.AddItem(u"c");
  EXPECT_EQ(countSeen, 3);
  box.RemoveItem(1);
  EXPECT_EQ(viewUpdates, 0);
  box.SetText(u"typed");
  box.Clear();  // the list goes, then the text
  const std::vector<std::pair<Kind, int16_t>> wanted = {{Kind::Inserted, 0},
                                                        {Kind::Inserted, 0},
                                                        {Kind::Inserted, 2},
                                                        {Kind::Removed, 1},
                                                        {Kind::Cleared, 0}};
  EXPECT_EQ(changes, wanted);
  EXPECT_EQ(viewUpdates, 2) << "the text set from code and the text Clear emptied";

  // An empty function takes the listener off.
  box.SetListListener({});  // without one the view listener hears list changes again
  box.AddItem(u"x");
  EXPECT_EQ(viewUpdates, 3);
}

// Offered entries are a second list beside the real one. Picking one behaves like typing its text,
// so it takes the selection away and raises Change but no Click.
TEST(ComboBox, OfferedEntriesStayApartFromTheListAndArePickedAsTyped) {
  using Kind = ComboBox::ListChange::Kind;
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  EventLog log;
  log.Attach(box);
  std::vector<Kind> changes;
  box.SetListListener([&](const ComboBox::ListChange& change) { changes.push_back(change.kind); });
  box.AddItem(u"history");
  box.SetOffered({u"desktop-1", u"desktop-2"});
  box.SetOffered({u"desktop-1", u"desktop-2"});  // the same: nothing to tell
  EXPECT_EQ(box.ListCount(), 1);
  EXPECT_EQ(box.Offered(), (std::vector<std::u16string>{u"desktop-1", u"desktop-2"}));
  // Selects "history" first, so that the -1 checked below proves the pick dropped a selection.
  box.SetListIndex(0);
  // SetListIndex has raised Change already; only the difference made by the pick counts.
  const int changesBefore = log.change;
  box.UserPickOffered(1);
  EXPECT_EQ(box.Text(), u"desktop-2");
  EXPECT_EQ(box.ListIndex(), -1) << "no entry of the list is selected";
  EXPECT_EQ(log.change, changesBefore + 1) << "as typing raises Change";
  EXPECT_EQ(log.click, 0) << "and no Click, which a pick of the list raises";
  EXPECT_THROW(box.UserPickOffered(2), std::out_of_range);
  box.Clear();
  EXPECT_TRUE(box.Offered().empty());
  // One OfferedChanged for two equal SetOffered calls, and a single Cleared that covers both the
  // list and the offered entries. Selecting and picking tell this listener nothing.
  EXPECT_EQ(changes, (std::vector<Kind>{Kind::Inserted, Kind::OfferedChanged, Kind::Cleared}));
}

// Each insert at 0 pushes the earlier entries down. The last one, 999 % 10 = 9, ends on top and
// the first one, 0, at index 999.
TEST(ComboBox, FillingTheListAtTheTopKeepsTheOrder) {
  ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
  for (int i = 0; i < 1000; ++i)
    box.AddItem(std::u16string(1, static_cast<char16_t>(u'0' + i % 10)), 0);
  EXPECT_EQ(box.ListCount(), 1000);
  EXPECT_EQ(box.List(0), u"9");
  EXPECT_EQ(box.List(999), u"0");
}

// The order matters to a Click handler that reads the box: it has to find the picked text there,
// not the one before.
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

// In this style the text has to be an entry. Writing "two" selects index 1, an unknown text is
// refused, and with no selection the text is empty.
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

// Drops are refused until the box is told to accept them, so the first drop never gets to the
// handler.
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

// Unlike the combo box, a write from code raises Click here too, though only if the value differs:
// 1, 2 and 0 count, the repeated 1 does not. Values outside 0 to 2 throw and leave the old value
// in place.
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

// A click takes 0 to 1, and the third state 2 to 0. The last click would make it 1 again if
// disabling did not block it.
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

// Files counts from 1, so with two files both 0 and 3 are outside.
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
  // Fatal, because the checks below index the list; entries come in the order they were added.
  ASSERT_EQ(form.Controls().size(), 3u);
  EXPECT_FALSE(form.Controls()[0]->IsComboBox());
  EXPECT_TRUE(form.Controls()[1]->IsComboBox());
  EXPECT_FALSE(form.Controls()[2]->IsComboBox());
  form.SetHWnd(0x1234);
  EXPECT_EQ(form.hWnd(), 0x1234u);
}

// "&X" marks X as the key, and the key is told in upper case even for "(&d)". "&&" is a plain "&",
// and a lone "&" at the end stays as it is. A key in brackets goes with its brackets, and a
// closing colon, narrow or wide, goes with the spaces before it.
TEST(AccessibleText, PlainCaptionTakesOutTheAccessKeyMarks) {
  struct Case {
    std::u16string caption, plain;
    // 0 when the caption marks no key.
    char16_t key;
  };
  const Case cases[] = {
      {u"起動するプログラム(&P):", u"起動するプログラム", u'P'},
      {u"最大記憶履歴数（0で制限なし）(&M):", u"最大記憶履歴数（0で制限なし）", u'M'},
      {u"COMMAND.COMで起動(&O)", u"COMMAND.COMで起動", u'O'},
      {u"短いファイル名を使う(&d)", u"短いファイル名を使う", u'D'},
      {u"&Open file:", u"Open file", u'O'},
      {u"Save && E&xit", u"Save & Exit", u'X'},
      {u"A && B (&&C)", u"A & B (&C)", 0},
      {u"Name (&N) ：", u"Name", u'N'},
      {u"参照", u"参照", 0},
      {u"trailing &", u"trailing &", 0},
      {u"", u"", 0},
  };
  for (const Case& c : cases) {
    // Only tells the cases apart in a failure: each UTF-16 unit is cut to one char, so just the
    // ASCII parts stay readable.
    SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
    EXPECT_EQ(PlainCaption(c.caption), c.plain);
    EXPECT_EQ(AccessKeyOf(c.caption), c.key);
  }
}

// A form as the launcher lays it out: a label, its box and a browse button; a label and a text
// box; a check box; OK and Cancel; a line outside the tab order. Added out of tab order.
struct AccessibleForm {
  Form form{u"frm"};
  Label label{u"Label1"};
  ComboBox box{u"cmbProgram", ComboBox::Style::DropdownCombo};
  Button browse{u"cmdProgram"};
  Label lengthLabel{u"Label2"};
  TextBox length{u"txtMaxRecentFiles"};
  CheckBox check{u"chkUseCommand"};
  Button ok{u"cmdOK"};
  Button cancel{u"cmdCancel"};
  Line line{u"Line1"};

  AccessibleForm() {
    // The controls are added from the highest tab index down, so a label can be matched to its
    // control only by tab index, not by the order of adding. -1 keeps the line outside the tab
    // order.
    const std::vector<std::pair<Control*, int16_t>> tabs = {
        {&cancel, 7},      {&ok, 6},     {&line, -1}, {&check, 5}, {&length, 4},
        {&lengthLabel, 3}, {&browse, 2}, {&box, 1},   {&label, 0}};
    for (const auto& [control, tab] : tabs) {
      control->SetTabIndex(tab);
      form.AddControl(*control);
    }
    label.SetCaption(u"起動するプログラム(&P):");
    browse.SetCaption(u"参照");
    lengthLabel.SetCaption(u"最大記憶履歴数(&M):");
    check.SetCaption(u"COMMAND.COMで起動(&O)");
    ok.SetCaption(u"OK");
    // The default button is described by "Enter" and the cancel button by "Esc", as neither
    // caption marks a key.
    ok.SetDefault(true);
    cancel.SetCaption(u"キャンセル");
    cancel.SetCancel(true);
  }
};

// A label names the control that follows it in the tab order: 0 leads to the box at 1, and 3 to
// the text box at 4. The label's access key is described on that control, since the key leads
// there, and the label's own description stays empty. The browse button at 2 follows a box, so it
// has no label.
TEST(AccessibleText, EveryControlIsNamedByItsLabelOrItsOwnCaption) {
  AccessibleForm f;
  struct Case {
    Control* control;
    const Label* label;
    std::u16string name, description;
  };
  const Case cases[] = {
      {&f.label, nullptr, u"起動するプログラム", u""},
      {&f.box, &f.label, u"起動するプログラム", u"Alt+P"},
      {&f.browse, nullptr, u"参照", u""},
      {&f.lengthLabel, nullptr, u"最大記憶履歴数", u""},
      {&f.length, &f.lengthLabel, u"最大記憶履歴数", u"Alt+M"},
      {&f.check, nullptr, u"COMMAND.COMで起動", u"Alt+O"},
      {&f.ok, nullptr, u"OK", u"Enter"},
      {&f.cancel, nullptr, u"キャンセル", u"Esc"},
      {&f.line, nullptr, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control->Name().begin(), c.control->Name().end()));
    EXPECT_EQ(f.form.LabelOf(*c.control), c.label);
    EXPECT_EQ(c.control->AccessibleName(), c.name);
    EXPECT_EQ(c.control->AccessibleDescription(), c.description);
  }
}

TEST(AccessibleText, SetNamesWinAndLabelChangesShowAtOnce) {
  AccessibleForm f;
  int updates = 0;
  f.browse.SetViewListener([&] { ++updates; });
  f.browse.SetAccessibleName(u"起動するプログラムを参照");
  f.browse.SetAccessibleDescription(u"ファイルを選ぶ");
  // Each of the two setters told the view once.
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(f.browse.AccessibleName(), u"起動するプログラムを参照");
  EXPECT_EQ(f.browse.AccessibleDescription(), u"ファイルを選ぶ");
  EXPECT_EQ(f.browse.Caption(), u"参照") << "the caption stays";

  // The box was not touched, yet it gives the new name and key: both are worked out from the label
  // when asked for, not stored in the box.
  f.label.SetCaption(u"コマンド(&K):");
  EXPECT_EQ(f.box.AccessibleName(), u"コマンド");
  EXPECT_EQ(f.box.AccessibleDescription(), u"Alt+K");
  f.box.SetAccessibleName(u"command");
  EXPECT_EQ(f.box.AccessibleName(), u"command");
  f.box.SetAccessibleName(u"");  // back to the label's
  EXPECT_EQ(f.box.AccessibleName(), u"コマンド");
}

TEST(AccessibleText, NoLabelLeadsPastAControlThatTakesTheFocus) {
  AccessibleForm f;
  // The browse button sits between the label and the length box now: the label leads to the
  // button (which keeps its own name), the box has no label.
  f.lengthLabel.SetTabIndex(2);
  f.browse.SetTabIndex(3);
  f.length.SetTabIndex(4);
  // LabelOf goes by the order alone and still reports the label; the button's own caption wins
  // only when the name is chosen.
  EXPECT_EQ(f.form.LabelOf(f.browse), &f.lengthLabel);
  EXPECT_EQ(f.browse.AccessibleName(), u"参照");
  EXPECT_EQ(f.form.LabelOf(f.length), nullptr);
  EXPECT_EQ(f.length.AccessibleName(), u"");
  // Without a label there is no access key to describe either.
  EXPECT_EQ(f.length.AccessibleDescription(), u"");
  // A box outside any form, or outside the tab order, has none either.
  ComboBox alone(u"alone", ComboBox::Style::DropdownList);
  EXPECT_EQ(alone.AccessibleName(), u"");
  // Its label still has tab index 0, but a control outside the order has no place for a label to
  // lead to.
  f.box.SetTabIndex(-1);
  EXPECT_EQ(f.form.LabelOf(f.box), nullptr);
}

// The text and the enabled state each differ from before, and each write tells the view once.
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
