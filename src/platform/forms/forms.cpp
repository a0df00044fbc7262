// The controls model: list bookkeeping, refused values and event raising.
#include "platform/forms/forms.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::forms {

namespace {

// Only these letters are folded to upper case by AccessKeyOf; a digit or a letter outside ASCII
// stays as the caption has it.
bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Controls that are named by the label before them rather than by a caption of their own.
bool NamedByLabel(ControlKind kind) {
  return kind == ControlKind::ComboBox || kind == ControlKind::TextBox;
}

bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::Label && kind != ControlKind::Line;
}

}  // namespace

// One pass copies the caption without its marks, then the end is trimmed. "Save (&S):" loses
// "(&S)" and the blank before it, which leaves "Save:", and the trim makes that "Save".
std::u16string PlainCaption(std::u16string_view caption) {
  std::u16string plain;
  for (size_t i = 0; i < caption.size(); ++i) {
    const char16_t c = caption[i];
    // An & that ends the caption has nothing to mark, so it is kept as text; the test also keeps
    // the read of i + 1 in range.
    if (c != u'&' || i + 1 == caption.size()) {
      plain += c;
      continue;
    }
    if (caption[i + 1] == u'&') {
      plain += u'&';
      // Steps past the second &, which would otherwise be taken as the mark of the character after
      // it.
      ++i;
      continue;
    }
    // "(&X)": the whole mark goes, with a blank before it.
    if (!plain.empty() && plain.back() == u'(' && i + 2 < caption.size() &&
        caption[i + 2] == u')') {
      // The bracket was copied before the mark was seen, so it is taken back here. Adding 2 moves
      // from & to the closing bracket, and the loop's own step passes that.
      plain.pop_back();
      while (!plain.empty() && plain.back() == u' ') plain.pop_back();
      i += 2;
      continue;
    }
    // "&X": X stays, the mark goes.
  }
  // Blanks and colons go in any mix, ASCII or full-width; a caption made only of them becomes
  // empty.
  while (!plain.empty() &&
         (plain.back() == u' ' || plain.back() == u':' || plain.back() == u'：')) {
    plain.pop_back();
  }
  return plain;
}

// The first real mark wins. Pairs are skipped whole: in "A&&&B" the first two & are text and the
// third marks B. A trailing & marks nothing.
char16_t AccessKeyOf(std::u16string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    const char16_t key = caption[i + 1];
    if (key == u'&') {
      ++i;
      continue;
    }
    return IsAsciiLetter(key) && key >= u'a' ? static_cast<char16_t>(key - u'a' + u'A') : key;
  }
  return 0;
}

// The view is told once, after all four values are in, so it does not see a half-changed place.
void Control::SetPlace(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  NotifyView();
}

void Control::SetCaption(std::u16string caption) {
  caption_ = std::move(caption);
  NotifyView();
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  NotifyView();
}

// The result is a view into this control's caption or its label's, so use it before either caption
// is set again. Labels and lines give an empty one, hence no access key.
std::u16string_view Control::KeyCaption() const {
  if (kind_ == ControlKind::Label || kind_ == ControlKind::Line) return {};
  if (NamedByLabel(kind_) && form_) {
    if (const Label* label = form_->LabelOf(*this)) return label->Caption();
  }
  return caption_;
}

// Worked out anew at each call, so it follows changes of captions and tab order. Setting an empty
// name brings the derived one back.
std::u16string Control::AccessibleName() const {
  if (!accessibleName_.empty()) return accessibleName_;
  if (NamedByLabel(kind_) && form_) {
    if (const Label* label = form_->LabelOf(*this)) return PlainCaption(label->Caption());
  }
  return PlainCaption(caption_);
}

void Control::SetAccessibleName(std::u16string name) {
  accessibleName_ = std::move(name);
  NotifyView();
}

std::u16string Control::AccessibleDescription() const {
  if (!accessibleDescription_.empty()) return accessibleDescription_;
  // An access key comes before Enter or Esc: a default button captioned "&OK" is described as
  // "Alt+O".
  if (const char16_t key = AccessKeyOf(KeyCaption())) return std::u16string(u"Alt+") + key;
  return ExtraKeyName();
}

void Control::SetAccessibleDescription(std::u16string description) {
  accessibleDescription_ = std::move(description);
  NotifyView();
}

std::u16string Button::ExtraKeyName() const {
  if (default_) return u"Enter";
  if (cancel_) return u"Esc";
  return {};
}

const Label* Form::LabelOf(const Control& control) const {
  if (!TakesFocus(control.Kind()) || control.TabIndex() < 0) return nullptr;
  std::vector<const Control*> ordered;
  for (const Control* other : controls_) {
    if (other->TabIndex() >= 0) ordered.push_back(other);
  }
  // Stable, so controls that share a tab index keep the order in which they were added.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Control* a, const Control* b) {
    return a->TabIndex() < b->TabIndex();
  });
  // With label, line, combo box and button in tab order, the combo box finds the label past the
  // line; the button meets the combo box first and gets null.
  const auto at = std::find(ordered.begin(), ordered.end(), &control);
  // Back from the control past lines: a label there leads to it, anything else does not.
  for (auto it = at; it != ordered.begin();) {
    const Control* before = *--it;
    if (before->Kind() == ControlKind::Line) continue;
    return before->Kind() == ControlKind::Label ? static_cast<const Label*>(before) : nullptr;
  }
  return nullptr;
}

DataObject DataObject::FromFiles(std::vector<std::u16string> files) {
  DataObject data;
  // The flag is kept apart from the list, so an object made from an empty file list still reports
  // the files format.
  data.hasFiles_ = true;
  data.files_ = std::move(files);
  return data;
}

DataObject DataObject::FromText(std::u16string text) {
  DataObject data;
  data.hasText_ = true;
  data.text_ = std::move(text);
  return data;
}

bool DataObject::GetFormat(int16_t format) const {
  if (format == vbCFFiles) return hasFiles_;
  if (format == vbCFText) return hasText_;
  return false;
}

const std::u16string& DataObject::Files(int32_t index) const {
  if (index < 1 || index > FilesCount()) throw std::out_of_range("DataObject::Files index");
  return files_[static_cast<size_t>(index - 1)];
}

void Button::UserClick() {
  // Click may be unset, and calling an empty std::function throws.
  if (Enabled() && Click) Click();
}

void TextBox::SetText(std::u16string text) {
  // Equal text ends here, so a view that echoes the text back, or a Change handler that sets it
  // again, starts no loop.
  if (text == text_) return;
  text_ = std::move(text);
  NotifyView();
  if (Change) Change();
}

void CheckBox::SetValue(int16_t value) {
  if (value < vbUnchecked || value > vbGrayed) throw std::out_of_range("CheckBox::Value");
  if (value == value_) return;
  value_ = value;
  NotifyView();
  if (Click) Click();
}

void CheckBox::UserClick() {
  if (!Enabled()) return;
  // The new value differs from the old in both cases, so SetValue raises Click each time.
  SetValue(value_ == vbUnchecked ? vbChecked : vbUnchecked);
}

// Refuses -1 as well, so a caller that allows "nothing selected" must deal with it first, as
// SetListIndex does.
void ComboBox::CheckIndex(int16_t index) const {
  if (index < 0 || index >= ListCount()) throw std::out_of_range("ComboBox list index");
}

const std::u16string& ComboBox::List(int16_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

int32_t ComboBox::ItemData(int16_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].data;
}

void ComboBox::SetItemData(int16_t index, int32_t value) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].data = value;
}

// Quiet towards Change only: the view is still told, and each caller decides which event follows.
void ComboBox::SetTextQuietly(std::u16string text) {
  text_ = std::move(text);
  NotifyView();
}

// A pick-only list selects the first entry with this text. An editable box only drops a selection
// that no longer matches; typing an entry's text does not select it.
void ComboBox::SetText(std::u16string text) {
  if (!Editable()) {
    int16_t found = -1;
    for (int16_t i = 0; i < ListCount(); ++i) {
      if (items_[static_cast<size_t>(i)].text == text) {
        found = i;
        break;
      }
    }
    // Thrown before the selection or text is touched, so a refused text leaves the box as it was.
    if (found < 0 && !text.empty()) throw std::out_of_range("ComboBox::Text of a pick-only list");
    listIndex_ = found;
  } else if (listIndex_ >= 0 && items_[static_cast<size_t>(listIndex_)].text != text) {
    listIndex_ = -1;  // the edit text no longer shows the selected entry
  }
  if (text == text_) {
    // The selection may have changed even though the text did not, so the view is told without a
    // Change.
    NotifyView();
    return;
  }
  SetTextQuietly(std::move(text));
  if (Change) Change();
}

// Raises Change but not Click, which is kept for UserPick. With -1 a pick-only list loses its
// text, while an editable box keeps what it shows.
void ComboBox::SetListIndex(int16_t index) {
  if (index == -1) {
    listIndex_ = -1;
    if (!Editable() && !text_.empty()) {
      SetTextQuietly(u"");
      if (Change) Change();
    } else {
      NotifyView();
    }
    return;
  }
  CheckIndex(index);
  listIndex_ = index;
  std::u16string text = items_[static_cast<size_t>(index)].text;
  if (text == text_) {
    NotifyView();
    return;
  }
  SetTextQuietly(std::move(text));
  if (Change) Change();
}

void ComboBox::AddItem(std::u16string text) {
  AddItem(std::move(text), ListCount());
}

void ComboBox::AddItem(std::u16string text, int16_t index) {
  if (index < 0 || index > ListCount()) throw std::out_of_range("ComboBox::AddItem index");
  // Keeps the count within int16_t, the type ListCount returns and indexes use.
  if (ListCount() >= kMaxListCount) throw std::out_of_range("ComboBox list is full");
  items_.insert(items_.begin() + index, Item{std::move(text), 0});
  // The selection stays on its entry: with entry 2 selected, an insert at 1 makes it 3 and an
  // insert at 3 leaves it.
  if (listIndex_ >= index) ++listIndex_;
  NotifyList(ListChange::Kind::Inserted, index);
}

void ComboBox::RemoveItem(int16_t index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  // Removing the selected entry clears the selection but not the text; removing one above it
  // shifts the index down by one.
  if (listIndex_ == index) {
    listIndex_ = -1;
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  NotifyList(ListChange::Kind::Removed, index);
}

void ComboBox::NotifyList(ListChange::Kind kind, int16_t index) {
  if (listListener_) {
    listListener_(ListChange{kind, index});
  } else {
    NotifyView();
  }
}

void ComboBox::SetOffered(std::vector<std::u16string> entries) {
  if (entries == offered_) return;
  offered_ = std::move(entries);
  NotifyList(ListChange::Kind::OfferedChanged, 0);
}

void ComboBox::UserPickOffered(size_t index) {
  if (index >= offered_.size()) throw std::out_of_range("ComboBox offered index");
  // UserType takes its own copy, so a Change handler may replace the offered entries. A pick-only
  // list still refuses a text it does not hold.
  UserType(offered_[index]);
}

void ComboBox::Clear() {
  items_.clear();
  offered_.clear();
  listIndex_ = -1;
  // Not sent through NotifyList, whose fallback would tell the view here and again below. The text
  // still has its old value at this point.
  if (listListener_) listListener_(ListChange{ListChange::Kind::Cleared, 0});
  if (text_.empty()) {
    NotifyView();
    return;
  }
  SetTextQuietly(u"");
  if (Change) Change();
}

// Click is raised even when the same entry is picked again, and Change is not raised.
void ComboBox::UserPick(int16_t index) {
  CheckIndex(index);
  listIndex_ = index;
  SetTextQuietly(items_[static_cast<size_t>(index)].text);
  if (Click) Click();
}

void ComboBox::UserRemove(int16_t index) {
  CheckIndex(index);
  // Copied before RemoveItem destroys the entry, because ItemRemoved needs the text afterwards.
  std::u16string text = items_[static_cast<size_t>(index)].text;
  RemoveItem(index);
  if (ItemRemoved) ItemRemoved(text);
}

void ComboBox::UserDrop(DataObject& data) {
  if (oleDrop_ && OLEDragDrop) OLEDragDrop(data);
}

void Line::SetBorderColor(uint32_t color) {
  borderColor_ = color;
  NotifyView();
}
// Each coordinate notifies on its own, so moving both ends takes four calls and the view hears of
// the steps between.
void Line::SetX1(float value) {
  x1_ = value;
  NotifyView();
}
void Line::SetY1(float value) {
  y1_ = value;
  NotifyView();
}
void Line::SetX2(float value) {
  x2_ = value;
  NotifyView();
}
void Line::SetY2(float value) {
  y2_ = value;
  NotifyView();
}

}  // namespace velmora::forms
