// A combo box's list as a most-recent-first history, optionally stored in the per-user settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/forms/forms.h"

namespace velmora {

class cComboBoxEx {
 public:
  explicit cComboBoxEx(platform::Platform& platform) : platform_(platform) {}

  forms::ComboBox* Combo() const { return combo_; }
  void SetCombo(forms::ComboBox* cmbNew) { combo_ = cmbNew; }

  // Above 0: the most entries AddNewItem leaves in the list; 0 or below: no limit.
  int32_t MaxListCount() const { return maxListCount_; }
  void SetMaxListCount(int32_t lngCount) { maxListCount_ = lngCount; }

  // Moves the item (the box's text when omitted) to the top, cuts the list, selects entry 0.
  void AddNewItem(std::optional<std::u16string> varItem = std::nullopt);

  // The list under strKey0, strKey1, ... of (strAppName, strSection); stale keys behind it go.
  void SaveAllItems(const std::u16string& strAppName, const std::u16string& strSection,
                    const std::u16string& strKey);
  // Appends the stored list to the box's list, up to the first missing or empty key.
  void GetAllItems(const std::u16string& strAppName, const std::u16string& strSection,
                   const std::u16string& strKey);

  // AddNewItem on every combo box of the form; afterwards no box is set.
  void AddAllItemsInForm(forms::Form& frmForm);

 private:
  platform::Platform& platform_;
  forms::ComboBox* combo_ = nullptr;
  int32_t maxListCount_ = 0;
};

}  // namespace velmora
