// The history list: the move-to-top rule, the limit, and the stored form in the user settings.
#include "util/cComboBoxEx.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/FakePlatform.h"

namespace velmora {
namespace {

using List = std::vector<std::u16string>;

// Reads the list from top to bottom, so comparing the result checks the order as well as the
// contents. The int16_t index suffices even for the full list below, whose 32767 entries end at
// index 32766.
List Entries(const forms::ComboBox& box) {
  List entries;
  for (int16_t i = 0; i < box.ListCount(); ++i) entries.push_back(box.List(i));
  return entries;
}

// Entries go in one by one in the order given, so the first one in the braces is the top of the
// list.
void Fill(forms::ComboBox& box, const List& entries) {
  for (const auto& entry : entries) box.AddItem(entry);
}

TEST(cComboBoxEx, AddNewItemMovesToTopCutsAndSelects) {
  // The item goes to the top, an equal entry leaves its old place, and then the end is cut to max.
  // With B, A, C and item A at limit 2, the move gives A, B, C and the cut leaves A, B. A max of 0
  // or less sets no limit. Equality is exact, so "A.TXT" does not replace "a.txt", and of two
  // equal entries only the upper one is taken out: A, B, A loses its first A and gets it back on
  // top.
  struct Case {
    const char* name;
    List before;
    std::u16string item;
    int32_t max;
    List after;
  } cases[] = {
      {"existing moves up", {u"B", u"A", u"C"}, u"A", 0, {u"A", u"B", u"C"}},
      {"new cut to 3", {u"B", u"A", u"C"}, u"D", 3, {u"D", u"B", u"A"}},
      {"existing cut to 2", {u"B", u"A", u"C"}, u"A", 2, {u"A", u"B"}},
      {"new cut to 1", {u"B", u"A", u"C"}, u"D", 1, {u"D"}},
      {"negative is no limit", {u"B", u"A", u"C"}, u"D", -5, {u"D", u"B", u"A", u"C"}},
      {"case matters", {u"a.txt"}, u"A.TXT", 0, {u"A.TXT", u"a.txt"}},
      {"only the first equal entry moves", {u"A", u"B", u"A"}, u"A", 0, {u"A", u"B", u"A"}},
      {"empty list", {}, u"X", 0, {u"X"}},
      {"limit above the list's capacity cuts nothing", {u"B"}, u"C", 40000, {u"C", u"B"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own platform, box and history, so no entry or limit carries over to the
    // next.
    fakes::FakePlatform fake;
    forms::ComboBox box(u"cmb", forms::ComboBox::Style::DropdownCombo);
    Fill(box, c.before);
    cComboBoxEx history(fake.platform);
    history.SetCombo(&box);
    history.SetMaxListCount(c.max);
    history.AddNewItem(c.item);
    EXPECT_EQ(Entries(box), c.after) << c.name;
    // Whatever the list was before, the added item ends up selected at index 0 and shown as the
    // box's text.
    EXPECT_EQ(box.ListIndex(), 0) << c.name;
    EXPECT_EQ(box.Text(), c.item) << c.name;
  }
}

TEST(cComboBoxEx, OmittedItemTakesTheBoxTextAndGivenEmptyItemIsEmpty) {
  fakes::FakePlatform fake;
  forms::ComboBox box(u"cmb", forms::ComboBox::Style::DropdownCombo);
  Fill(box, {u"B", u"A"});
  // The text is set without selecting an entry; the call without an argument below must take "A"
  // from here and move it above "B".
  box.SetText(u"A");
  cComboBoxEx history(fake.platform);
  history.SetCombo(&box);
  history.AddNewItem();
  EXPECT_EQ(Entries(box), (List{u"A", u"B"}));
  EXPECT_EQ(box.Text(), u"A");

  // An empty string that is passed counts as an item of its own. Were it taken as omitted, the box
  // text "A" would be used again and the list would stay A, B.
  history.AddNewItem(u"");
  EXPECT_EQ(Entries(box), (List{u"", u"A", u"B"}));
  EXPECT_EQ(box.Text(), u"");
}

TEST(cComboBoxEx, LimitSetAfterTheListGrewCutsAtTheNextAdd) {
  fakes::FakePlatform fake;
  forms::ComboBox box(u"cmb", forms::ComboBox::Style::DropdownCombo);
  Fill(box, {u"1", u"2", u"3", u"4", u"5"});
  cComboBoxEx history(fake.platform);
  history.SetCombo(&box);
  EXPECT_EQ(history.MaxListCount(), 0);
  history.SetMaxListCount(2);
  // Moving "3" up gives 3, 1, 2, 4, 5; the limit of 2 then leaves 3, 1.
  history.AddNewItem(u"3");
  EXPECT_EQ(Entries(box), (List{u"3", u"1"}));
}

TEST(cComboBoxEx, FullListDropsItsOldestEntryForANewItem) {
  fakes::FakePlatform fake;
  forms::ComboBox box(u"cmb", forms::ComboBox::Style::DropdownCombo);
  // Fills the list to its capacity with "0" to "32766". The new item on top pushes "32766" out, so
  // "32765" is last and the count is unchanged.
  for (int i = 0; i < forms::ComboBox::kMaxListCount; ++i) {
    std::string digits = std::to_string(i);
    box.AddItem(std::u16string(digits.begin(), digits.end()));
  }
  cComboBoxEx history(fake.platform);
  history.SetCombo(&box);
  history.AddNewItem(u"new");
  EXPECT_EQ(box.ListCount(), forms::ComboBox::kMaxListCount);
  EXPECT_EQ(box.List(0), u"new");
  EXPECT_EQ(box.List(forms::ComboBox::kMaxListCount - 1), u"32765");
}

class StoredHistory : public ::testing::Test {
 protected:
  // Writes entries straight into the fake's map as File0, File1, ... under App and Sec, the
  // numbered form that SaveAllItems and GetAllItems are expected to use. It bypasses the class, so
  // neither direction is tested against itself.
  void Store(const List& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string digits = std::to_string(i);
      fake_.userSettings
          .values[{u"App", u"Sec", u"File" + std::u16string(digits.begin(), digits.end())}] =
          entries[i];
    }
  }
  List Stored() {
    List out;
    // Has no upper bound: the first missing number ends the list, so a value behind a gap never
    // shows up here. Tests that care about such a value look at the map itself.
    for (int i = 0;; ++i) {
      std::string digits = std::to_string(i);
      auto it = fake_.userSettings.values.find(
          {u"App", u"Sec", u"File" + std::u16string(digits.begin(), digits.end())});
      if (it == fake_.userSettings.values.end()) break;
      out.push_back(it->second);
    }
    return out;
  }
  // The order of these members matters: history_ is built from fake_.platform, so fake_ must come
  // first. The box is not attached here; each test calls SetCombo itself.
  fakes::FakePlatform fake_;
  forms::ComboBox box_{u"cmb", forms::ComboBox::Style::DropdownCombo};
  cComboBoxEx history_{fake_.platform};
};

TEST_F(StoredHistory, SaveOverwritesAndDeletesTheLongerTail) {
  Store({u"a", u"b", u"c", u"d", u"e"});
  Fill(box_, {u"x", u"y"});
  history_.SetCombo(&box_);
  history_.SaveAllItems(u"App", u"Sec", u"File");
  EXPECT_EQ(Stored(), (List{u"x", u"y"}));
  // File0 and File1 are overwritten, and File2 to File4 are the three deletions. Without them a
  // later load would bring back c, d and e behind the new entries.
  EXPECT_EQ(fake_.userSettings.deleted.size(), 3u);
  EXPECT_EQ(fake_.userSettings.values.size(), 2u);
}

TEST_F(StoredHistory, SaveOfEmptyListDeletesUpToTheFirstGap) {
  Store({u"a", u"b"});
  // File2 is missing, so the clean-up that starts at File0 stops there and does not reach this
  // value.
  fake_.userSettings.values[{u"App", u"Sec", u"File3"}] = u"behind the gap";
  history_.SetCombo(&box_);
  history_.SaveAllItems(u"App", u"Sec", u"File");
  EXPECT_EQ(Stored(), List{});
  // Stored() stops at the missing File0 and cannot see File3, hence the count over the whole map.
  EXPECT_EQ(fake_.userSettings.values.size(), 1u) << "File3 lies behind the gap and stays";
}

TEST_F(StoredHistory, GetAppendsBehindExistingEntriesUpToTheFirstGap) {
  Store({u"a", u"b"});
  fake_.userSettings.values[{u"App", u"Sec", u"File3"}] = u"never read";
  Fill(box_, {u"X"});
  history_.SetCombo(&box_);
  history_.GetAllItems(u"App", u"Sec", u"File");
  EXPECT_EQ(Entries(box_), (List{u"X", u"a", u"b"}));
  // Each recorded read is a tuple with the key name in third place. The list alone would not show
  // a read whose result was dropped; this does.
  for (const auto& read : fake_.userSettings.reads) {
    EXPECT_NE(std::get<2>(read), u"File3");
  }
}

TEST_F(StoredHistory, AnyEmptyNameLeavesStoreAndListAlone) {
  Store({u"a"});
  Fill(box_, {u"X"});
  history_.SetCombo(&box_);
  // Each round leaves exactly one of the three names empty, so every one of them is shown to stop
  // both calls by itself.
  for (auto [app, section, key] :
       {std::tuple{u"", u"Sec", u"File"}, std::tuple{u"App", u"", u"File"},
        std::tuple{u"App", u"Sec", u""}}) {
    history_.SaveAllItems(app, section, key);
    history_.GetAllItems(app, section, key);
  }
  EXPECT_EQ(Stored(), List{u"a"});
  EXPECT_EQ(Entries(box_), List{u"X"});
  // Stored() searches the map directly and adds no reads, so any entry here would come from the
  // class.
  EXPECT_TRUE(fake_.userSettings.reads.empty());
}

TEST(cComboBoxEx, AddAllItemsInFormMovesEachBoxTextAndUnsetsTheBox) {
  fakes::FakePlatform fake;
  forms::Form form(u"frm");
  forms::ComboBox first(u"first", forms::ComboBox::Style::DropdownCombo);
  forms::Label label(u"label");
  forms::ComboBox pick(u"pick", forms::ComboBox::Style::DropdownList);
  form.AddControl(first);
  form.AddControl(label);
  form.AddControl(pick);
  Fill(first, {u"a", u"b"});
  first.SetText(u"b");
  Fill(pick, {u"p", u"q", u"r"});
  // This box takes its text from the selection: index 2 is "r". Moving it up gives r, p, q, and
  // the limit of 2 leaves r, p.
  pick.SetListIndex(2);

  forms::ComboBox other(u"other", forms::ComboBox::Style::DropdownCombo);
  cComboBoxEx history(fake.platform);
  // A box is attached beforehand so that the null Combo() at the end proves that the walk over the
  // form unsets it. The limit, in contrast, stays in force for the form's boxes.
  history.SetCombo(&other);
  history.SetMaxListCount(2);
  history.AddAllItemsInForm(form);

  EXPECT_EQ(Entries(first), (List{u"b", u"a"}));
  EXPECT_EQ(Entries(pick), (List{u"r", u"p"}));
  EXPECT_EQ(pick.ListIndex(), 0);
  EXPECT_EQ(pick.Text(), u"r");
  EXPECT_EQ(history.Combo(), nullptr);
}

}  // namespace
}  // namespace velmora
