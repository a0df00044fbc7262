// The shell services of the Qt back end: message boxes, system colours and screen metrics from
// Qt, the end of the application; folders and the command line from another Shell or as given.
#pragma once

#include <QMessageBox>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Shell.h"
#include "platform/common/Names.h"

namespace velmora::platform::qt {

class QtShell : public Shell {
 public:
  // Shows a prepared message box and returns the standard button that closed it.
  using MessageBoxRunner = std::function<QMessageBox::StandardButton(QMessageBox&)>;

  // AppPath, CommandLine and CurrentDirectory come from base.
  explicit QtShell(Shell& base, std::u16string appTitle = kAppTitle);
  // AppPath and CommandLine as given; the current directory is the process's.
  QtShell(std::u16string appPath, std::u16string commandLine, std::u16string appTitle = kAppTitle);
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  std::u16string AppPath() override;
  std::u16string CommandLine() override;
  float TwipsPerPixelX() override;
  std::u16string CurrentDirectory() override;
  uint32_t GetSysColor(uint32_t index) override;
  int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                 std::optional<std::u16string_view> title) override;
  // Flushes the standard streams, takes every window away and leaves the event loop; input that
  // is still queued is dropped, so no further event reaches the dialog.
  void End() override;

  bool Ended() const { return ended_; }
  void SetMessageBoxRunner(MessageBoxRunner runner) { runner_ = std::move(runner); }

 private:
  class InputBlocker;

  Shell* base_ = nullptr;
  std::u16string appPath_;
  std::u16string commandLine_;
  std::u16string appTitle_;
  MessageBoxRunner runner_;
  std::unique_ptr<InputBlocker> blocker_;
  bool ended_ = false;
};

}  // namespace velmora::platform::qt
