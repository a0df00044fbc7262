// The history rule: prepend, drop the earlier place, trim to the limit, select the top.
#include "util/cComboBoxEx.h"

#include "platform/common/Text.h"

namespace velmora {

using text::NumberedKey;

// The history operations work on the box held in combo_, so SetCombo has to come before them;
// AddAllItemsInForm sets it by itself. SaveAllItems writes one setting per entry under numbered
// keys, and GetAllItems reads those keys from 0 upwards until one answers empty. Because an empty
// answer ends the reading, entries stored behind an empty one are not loaded.
void cComboBoxEx::AddNewItem(std::optional<std::u16string> varItem) {
  forms::ComboBox& box = *combo_;
  std::u16string item = varItem ? std::move(*varItem) : box.Text();
  const int16_t count = box.ListCount();
  bool found = false;
  for (int16_t i = 0; i < count && !found; ++i) {
    if (box.List(i) == item) {
      box.RemoveItem(i);
      found = true;
    }
  }
  // A full list (32,767 entries) makes room for a new item by dropping its oldest entry.
  if (!found && count >= forms::ComboBox::kMaxListCount) {
    box.RemoveItem(static_cast<int16_t>(count - 1));
  }
  box.AddItem(item, 0);
  if (maxListCount_ > 0) {
    // With a limit of 3, adding D to A, B, C gives D, A, B, C, and C is dropped from the end.
    while (static_cast<int32_t>(box.ListCount()) > maxListCount_) {
      box.RemoveItem(static_cast<int16_t>(box.ListCount() - 1));
    }
  }
  box.SetListIndex(0);
}

void cComboBoxEx::SaveAllItems(const std::u16string& strAppName, const std::u16string& strSection,
                               const std::u16string& strKey) {
  if (strAppName.empty() || strSection.empty() || strKey.empty()) return;
  platform::UserSettings& settings = *platform_.userSettings;
  const int16_t count = combo_->ListCount();
  int32_t i = 0;
  for (; i < count; ++i) {
    settings.SaveSetting(strAppName, strSection, NumberedKey(strKey, i),
                         combo_->List(static_cast<int16_t>(i)));
  }
  // i goes on from the last key written: saving 3 entries over an earlier 5 deletes keys 3 and 4
  // and stops at 5.
  for (;; ++i) {
    std::u16string key = NumberedKey(strKey, i);
    if (settings.GetSetting(strAppName, strSection, key, u"").empty()) break;
    settings.DeleteSetting(strAppName, strSection, key);
  }
}

void cComboBoxEx::GetAllItems(const std::u16string& strAppName, const std::u16string& strSection,
                              const std::u16string& strKey) {
  if (strAppName.empty() || strSection.empty() || strKey.empty()) return;
  platform::UserSettings& settings = *platform_.userSettings;
  for (int32_t i = 0;; ++i) {
    std::u16string value = settings.GetSetting(strAppName, strSection, NumberedKey(strKey, i), u"");
    if (value.empty()) break;
    combo_->AddItem(std::move(value));
  }
}

void cComboBoxEx::AddAllItemsInForm(forms::Form& frmForm) {
  for (forms::Control* control : frmForm.Controls()) {
    if (!control->IsComboBox()) continue;
    combo_ = static_cast<forms::ComboBox*>(control);
    AddNewItem();
  }
  // Forgets the form's last box, and any box set before the call as well.
  combo_ = nullptr;
}

}  // namespace velmora
