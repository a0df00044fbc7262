// A toolkit-free model of the dialog's controls: properties, lists and events, no drawing.
// Views (Qt, Win32) draw it and feed user actions in; the model raises the events.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace velmora::forms {

enum class ControlKind { Label, ComboBox, Button, TextBox, CheckBox, Line };

class Form;
class Label;

// A caption as it reads aloud: the access-key marks taken out ("&&" stands for "&", "&X" for X,
// a "(&X)" goes whole) and a trailing colon dropped. "起動するプログラム(&P):" reads
// "起動するプログラム".
std::u16string PlainCaption(std::u16string_view caption);
// The access key a caption marks ("(&P)" or "&P" gives u'P', letters in upper case); 0 for none.
char16_t AccessKeyOf(std::u16string_view caption);

// What every control has: a name, a place in twips, a tab position, a caption, and the name and
// description a screen reader gives it.
class Control {
 public:
  Control(ControlKind kind, std::u16string name) : kind_(kind), name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind Kind() const { return kind_; }
  bool IsComboBox() const { return kind_ == ControlKind::ComboBox; }
  const std::u16string& Name() const { return name_; }

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetPlace(int32_t left, int32_t top, int32_t width, int32_t height);

  // -1: not in the tab order.
  int16_t TabIndex() const { return tabIndex_; }
  void SetTabIndex(int16_t index) { tabIndex_ = index; }

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string caption);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // The name a screen reader says for the control. Unless one was set: the plain caption of the
  // label that leads to the control (see Form::LabelOf), else the control's own plain caption.
  std::u16string AccessibleName() const;
  void SetAccessibleName(std::u16string name);
  // Unless one was set: the key that reaches the control, "Alt+P" for an access key of its own
  // caption or of its label's, "Enter" for the default button, "Esc" for the cancel button.
  std::u16string AccessibleDescription() const;
  void SetAccessibleDescription(std::u16string description);

  // The form the control was added to; null before.
  const Form* ParentForm() const { return form_; }

  // Called after any property of the control changed, so that a view can mirror it.
  void SetViewListener(std::function<void()> listener) { viewListener_ = std::move(listener); }

 protected:
  void NotifyView() {
    if (viewListener_) viewListener_();
  }
  // The key a control of this kind answers to besides an access key: none by default.
  virtual std::u16string ExtraKeyName() const { return {}; }

 private:
  friend class Form;
  // The caption that holds the control's access key: its own, or its label's.
  std::u16string_view KeyCaption() const;

  ControlKind kind_;
  std::u16string name_;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int16_t tabIndex_ = -1;
  std::u16string caption_;
  bool enabled_ = true;
  std::u16string accessibleName_;
  std::u16string accessibleDescription_;
  const Form* form_ = nullptr;
  std::function<void()> viewListener_;
};

// Data handed to a drop event.
class DataObject {
 public:
  static constexpr int16_t vbCFText = 1;
  static constexpr int16_t vbCFFiles = 15;

  DataObject() = default;
  static DataObject FromFiles(std::vector<std::u16string> files);
  static DataObject FromText(std::u16string text);

  bool GetFormat(int16_t format) const;
  // Entry i of the file list, counting from 1. Refuses indexes outside the list.
  const std::u16string& Files(int32_t index) const;
  int32_t FilesCount() const { return static_cast<int32_t>(files_.size()); }
  const std::u16string& Text() const { return text_; }

 private:
  bool hasFiles_ = false;
  bool hasText_ = false;
  std::vector<std::u16string> files_;
  std::u16string text_;
};

class Label : public Control {
 public:
  explicit Label(std::u16string name) : Control(ControlKind::Label, std::move(name)) {}
};

class Button : public Control {
 public:
  explicit Button(std::u16string name) : Control(ControlKind::Button, std::move(name)) {}

  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  // A press by the user (also Enter on the default button, Esc on the cancel button).
  void UserClick();

  std::function<void()> Click;

 protected:
  std::u16string ExtraKeyName() const override;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

class TextBox : public Control {
 public:
  explicit TextBox(std::u16string name) : Control(ControlKind::TextBox, std::move(name)) {}

  const std::u16string& Text() const { return text_; }
  // Raises Change when the text differs.
  void SetText(std::u16string text);

  std::function<void()> Change;

 private:
  std::u16string text_;
};

class CheckBox : public Control {
 public:
  static constexpr int16_t vbUnchecked = 0;
  static constexpr int16_t vbChecked = 1;
  static constexpr int16_t vbGrayed = 2;

  explicit CheckBox(std::u16string name) : Control(ControlKind::CheckBox, std::move(name)) {}

  int16_t Value() const { return value_; }
  // 0, 1 or 2; other values throw std::out_of_range. A different value raises Click.
  void SetValue(int16_t value);
  // A click by the user: unchecked becomes checked, anything else unchecked. Ignored while
  // disabled.
  void UserClick();

  std::function<void()> Click;

 private:
  int16_t value_ = vbUnchecked;
};

class ComboBox : public Control {
 public:
  enum class Style { DropdownCombo, DropdownList };
  static constexpr int32_t kMaxListCount = 32767;

  ComboBox(std::u16string name, Style style)
      : Control(ControlKind::ComboBox, std::move(name)), style_(style) {}

  Style GetStyle() const { return style_; }
  bool Editable() const { return style_ == Style::DropdownCombo; }

  const std::u16string& Text() const { return text_; }
  // Raises Change when the text differs. A pick-only list takes only the text of one of its
  // entries (or the empty text) and refuses others with std::out_of_range.
  void SetText(std::u16string text);

  int16_t ListCount() const { return static_cast<int16_t>(items_.size()); }
  const std::u16string& List(int16_t index) const;
  int16_t ListIndex() const { return listIndex_; }
  // -1 selects nothing; an index of the list selects that entry and puts its text into Text.
  void SetListIndex(int16_t index);
  int32_t ItemData(int16_t index) const;
  void SetItemData(int16_t index, int32_t value);

  void AddItem(std::u16string text);
  void AddItem(std::u16string text, int16_t index);
  void RemoveItem(int16_t index);
  // Empties the list and the text.
  void Clear();

  bool OLEDropAllowed() const { return oleDrop_; }
  void SetOLEDropAllowed(bool value) { oleDrop_ = value; }

  // The entries are file paths: a view may show each by its name first, then its folder.
  bool ListHoldsFiles() const { return listHoldsFiles_; }
  void SetListHoldsFiles(bool value) { listHoldsFiles_ = value; }

  // Entries offered below the list and apart from it (the files the desktop recorded as opened
  // by the program): no part of the list, its count or its indexes, and never stored. Picking
  // one puts its text into the box as typing it would. Clear empties them too.
  const std::vector<std::u16string>& Offered() const { return offered_; }
  void SetOffered(std::vector<std::u16string> entries);

  // One change of the list, told right after it was made, so that a view can mirror the list
  // entry by entry instead of comparing it whole. OfferedChanged: the offered entries are new.
  struct ListChange {
    enum class Kind { Inserted, Removed, Cleared, OfferedChanged };
    Kind kind;
    int16_t index;  // of the entry inserted or removed; 0 for Cleared
  };
  // While a list listener is set, inserts and removals reach it instead of the view listener
  // (which still hears every other change, among them the text and selection that Clear resets).
  void SetListListener(std::function<void(const ListChange&)> listener) {
    listListener_ = std::move(listener);
  }

  // User actions, fed in by a view.
  void UserType(std::u16string text) { SetText(std::move(text)); }
  void UserPick(int16_t index);
  // The user picked an offered entry: its text becomes the box's, as if typed.
  void UserPickOffered(size_t index);
  void UserDrop(DataObject& data);
  // The user took an entry out of the list (Shift+Delete on the highlighted entry of the open
  // list): the entry goes, the text stays, and ItemRemoved tells which text it was.
  void UserRemove(int16_t index);

  std::function<void()> Change;
  std::function<void()> Click;
  std::function<void(DataObject&)> OLEDragDrop;
  std::function<void(const std::u16string&)> ItemRemoved;

 private:
  struct Item {
    std::u16string text;
    int32_t data = 0;
  };
  void CheckIndex(int16_t index) const;
  void SetTextQuietly(std::u16string text);
  void NotifyList(ListChange::Kind kind, int16_t index);

  Style style_;
  std::u16string text_;
  // A deque, so that filling the list at the top (as the program list is) is linear too.
  std::deque<Item> items_;
  int16_t listIndex_ = -1;
  bool oleDrop_ = false;
  bool listHoldsFiles_ = false;
  std::vector<std::u16string> offered_;
  std::function<void(const ListChange&)> listListener_;
};

class Line : public Control {
 public:
  explicit Line(std::u16string name) : Control(ControlKind::Line, std::move(name)) {}

  uint32_t BorderColor() const { return borderColor_; }
  void SetBorderColor(uint32_t color);
  float X1() const { return x1_; }
  void SetX1(float value);
  float Y1() const { return y1_; }
  void SetY1(float value);
  float X2() const { return x2_; }
  void SetX2(float value);
  float Y2() const { return y2_; }
  void SetY2(float value);

 private:
  uint32_t borderColor_ = 0;
  float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

// A form: its window and its controls, in the order they were added.
class Form {
 public:
  explicit Form(std::u16string name) : name_(std::move(name)) {}
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::u16string& Name() const { return name_; }
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string caption) { caption_ = std::move(caption); }

  // The window handle; a view sets it when it creates the window.
  platform::WindowHandle hWnd() const { return hWnd_; }
  void SetHWnd(platform::WindowHandle handle) { hWnd_ = handle; }

  // Client area in twips.
  int32_t ScaleWidth() const { return scaleWidth_; }
  int32_t ScaleHeight() const { return scaleHeight_; }
  void SetClientSize(int32_t width, int32_t height) {
    scaleWidth_ = width;
    scaleHeight_ = height;
  }

  const std::u16string& FontName() const { return fontName_; }
  float FontSize() const { return fontSize_; }
  int16_t FontCharset() const { return fontCharset_; }
  void SetFont(std::u16string name, float size, int16_t charset) {
    fontName_ = std::move(name);
    fontSize_ = size;
    fontCharset_ = charset;
  }

  // Every control of the form; the form does not own them.
  const std::vector<Control*>& Controls() const { return controls_; }
  void AddControl(Control& control) {
    controls_.push_back(&control);
    control.form_ = this;
  }

  // The label that leads to a control: in the tab order, the label whose next control that can
  // take the focus (no label, no line) is this one; its access key moves the focus there. Null
  // when no label leads to it, for labels, lines and controls outside the tab order.
  const Label* LabelOf(const Control& control) const;

 private:
  std::u16string name_;
  std::u16string caption_;
  platform::WindowHandle hWnd_ = 0;
  int32_t scaleWidth_ = 0, scaleHeight_ = 0;
  std::u16string fontName_;
  float fontSize_ = 0;
  int16_t fontCharset_ = 0;
  std::vector<Control*> controls_;
};

}  // namespace velmora::forms
