// The file open and save dialogs as an object: texts and options as properties, the platform's
// ANSI dialog calls behind ShowOpen and ShowSave, multiple selections and error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/forms/forms.h"

namespace velmora {

namespace detail {
// The platform's form of a filter: every "|" becomes a NUL, and a NUL closes the list unless the
// text already ends in one.
std::u16string PlatformFilterOf(std::u16string_view strFilter);
}  // namespace detail

class cCommonDlg {
 public:
  // Reads the current directory now; the other services are read when they are used.
  explicit cCommonDlg(platform::Platform& platform);

  // Filter as written, with "|" separators. Throws std::overflow_error for a text longer than
  // 32,767 characters; Filter() then already returns it, the dialog keeps the previous list.
  void SetFilter(std::u16string_view strNewFilter);
  const std::u16string& Filter() const { return filter_; }

  // Handed to the platform unchanged (kOfnHideReadOnly, kOfnAllowMultiSelect, ...).
  void SetFlags(platform::DWORD lngNewFlags) { flags_ = lngNewFlags; }
  void SetDialogTitle(std::u16string_view strNewDialogTitle) { dialogTitle_ = strNewDialogTitle; }

  // Modal dialogs; they end quietly on any failure and raise nothing.
  void ShowOpen() { ShowFileDialog(kActionOpen); }
  void ShowSave() { ShowFileDialog(kActionSave); }

  // The file buffer's length in characters; below 1 no dialog is shown.
  void SetMaxFileSize(int32_t lngNewMaxFileSize) { maxFileSize_ = lngNewMaxFileSize; }
  void SetInitDir(std::u16string_view strNewInitDir) { initDir_ = strNewInitDir; }

  // Replaces strFileName by the full paths of the selection and returns their count; an empty
  // FileName returns 0 and leaves the array alone.
  int32_t GetAllFileName(std::vector<std::u16string>& strFileName) const;

  // The initial file name before a call; afterwards the selection: one path, or the folder
  // followed by each name, every name preceded by one NUL.
  const std::u16string& FileName() const { return fileName_; }
  void SetFileName(std::u16string_view strNewFileName) { fileName_ = strNewFileName; }

  void SetFilterIndex(int16_t intNewFilterIndex) { filterIndex_ = intNewFilterIndex; }
  void SetDefaultExt(std::u16string_view strNewDefaultExt) { defaultExt_ = strNewDefaultExt; }
  // Its length tells the platform the size of the file-title buffer.
  void SetFileTitle(std::u16string_view strNewFileTitle) { fileTitle_ = strNewFileTitle; }

  // The form's window becomes the owner.
  void SetForm(forms::Form& NewForm) { hwndOwner_ = NewForm.hWnd(); }
  platform::WindowHandle hwndOwner() const { return hwndOwner_; }
  // 0 stands for the desktop window.
  void SetHwndOwner(platform::WindowHandle vNewValue);

  bool CancelError() const { return cancelError_; }
  void SetCancelError(bool blnNewCancelErr) { cancelError_ = blnNewCancelErr; }

  // 1 open, 2 save: writing either shows that dialog at once; other values are only stored.
  int16_t Action() const { return action_; }
  void SetAction(int16_t intNewAction);

  // Set by the first cancelled (or failed) call while CancelError is true; never cleared.
  bool CancelButton() const { return cancelButton_; }
  std::u16string ErrDescription() const;
  int32_t ErrNumber() const { return errNumber_; }

 private:
  static constexpr int16_t kActionOpen = 1;
  static constexpr int16_t kActionSave = 2;

  void ShowFileDialog(int16_t action);

  platform::Platform& platform_;
  platform::WindowHandle hwndOwner_ = 0;
  int32_t lastResult_ = 0;
  int32_t errNumber_ = 0;
  bool cancelButton_ = false;
  int16_t action_ = 0;
  bool cancelError_ = false;
  std::u16string platformFilter_;
  std::u16string filter_;
  int32_t maxFileSize_ = 255;
  std::u16string dialogTitle_;
  std::u16string initDir_;
  std::u16string fileName_;
  int16_t filterIndex_ = 0;
  platform::DWORD flags_ = 0;
  std::u16string defaultExt_;
  std::u16string fileTitle_;
};

}  // namespace velmora
