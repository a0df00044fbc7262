// The file open and save dialogs over QFileDialog, filled from an OpenFileNameA and written back
// into it as the system's dialog writes it. Texts cross the structure as ANSI bytes.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/CodePage.h"
#include "platform/FileDialogs.h"

namespace velmora::platform::qt {

// What a dialog is asked to show, read from the structure.
struct FileDialogRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  QWidget* owner = nullptr;
  QString title;
  QString directory;
  QString initialFile;
  // "description (pattern pattern ...)"; the description is shown as it stands.
  QStringList nameFilters;
  int selectedFilter = 0;  // 0-based
  // The filter that shows programs (files the user may run) and folders only; -1: none.
  int programsFilter = -1;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  QFileDialog::Options options;
  QString defaultSuffix;
};

// What the user chose: no paths after a cancel.
struct FileDialogAnswer {
  QStringList paths;
  int selectedFilter = 0;  // 0-based
  // The paths are the names' bytes as they are (no U+FFFD stands for a byte of a name).
  bool exact = false;
};

class QtFileDialogs : public FileDialogs {
 public:
  // Shows a dialog and returns the answer; nullopt when the dialog could not be shown.
  using Runner = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)>;

  // The runner defaults to the desktop's chooser as RunDesktopChooser picks it.
  explicit QtFileDialogs(const CodePage& codePage, Runner runner = {});

  // A /-separated path's folder and name; a path without a folder, and the empty text, start in
  // the home folder with no name; an existing folder starts inside it; a folder that does not
  // exist, in its nearest existing parent. A relative folder is taken from the current one.
  std::optional<DialogStart> DialogStartFor(std::u16string_view path) override;
  // A bare name at the folder of the executable of that name that PATH gives, as the start
  // looks it up; the home folder when there is none.
  std::optional<DialogStart> DialogStartForProgram(std::u16string_view program) override;
  BOOL GetOpenFileNameA(OpenFileNameA* ofn) override;
  BOOL GetSaveFileNameA(OpenFileNameA* ofn) override;
  DWORD CommDlgExtendedError() override { return lastError_; }
  WindowHandle GetDesktopWindow() override;

  // The handle GetDesktopWindow gives; as an owner it means no owner window.
  static constexpr WindowHandle kDesktopWindow = 0x00010010;

  // A modal QFileDialog: the platform theme's native one unless the request's options say not.
  static std::optional<FileDialogAnswer> RunQFileDialog(const FileDialogRequest& request);

  // Tells the user, over the dialog's owner, why a choice was not taken; a warning box unless
  // set otherwise.
  using Notifier = std::function<void(QWidget* owner, const QString& message)>;
  void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

  // The chosen path as its name's bytes (the UTF-8 converter's escapes for those that are not
  // UTF-8). The dialog reads names as UTF-8 and turns a byte that is not into U+FFFD; such a
  // component is looked up in its folder: the one entry that reads the same gives its bytes;
  // none, the text stands (a new name); several (d/<FF> and d/<U+FFFD>), nullopt: which one the
  // user chose cannot be told.
  static std::optional<QString> NamedPath(const QString& path);

 private:
  BOOL Show(OpenFileNameA* ofn, FileDialogRequest::Mode mode);
  FileDialogRequest ReadRequest(const OpenFileNameA& ofn, FileDialogRequest::Mode mode) const;
  BOOL WriteAnswer(OpenFileNameA& ofn, const FileDialogAnswer& answer);
  QString FromAnsi(const char* text) const;
  std::string ToAnsi(const QString& text) const;

  const CodePage& codePage_;
  Runner runner_;
  Notifier notifier_;
  DWORD lastError_ = 0;
};

}  // namespace velmora::platform::qt
