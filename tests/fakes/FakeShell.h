// A scripted Shell: fixed folders and metrics, recorded message boxes and end of the application.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace velmora::fakes {

// Answers the shell's questions from public fields that a test sets beforehand, and keeps message
// boxes and end requests for checking afterwards. The getters read their field at the time of the
// call, so a later change shows in the next answer.
class FakeShell : public platform::Shell {
 public:
  struct MessageBoxCall {
    std::u16string prompt;
    int32_t buttons = 0;
    // Stays nullopt when the caller passed no title, which keeps that apart from an empty one.
    std::optional<std::u16string> title;
  };

  std::u16string appPath = u"C:\\VELMORA";
  std::u16string commandLine;
  float twipsPerPixelX = 15.0f;
  std::u16string currentDirectory = u"C:\\WORK";
  std::map<uint32_t, uint32_t> sysColors = {{platform::kColorBtnShadow, 0x808080},
                                            {platform::kColor3dHilight, 0xFFFFFF}};
  int32_t messageBoxAnswer = platform::kIdOk;

  std::vector<MessageBoxCall> messageBoxes;
  int endCalls = 0;

  std::u16string AppPath() override { return appPath; }
  std::u16string CommandLine() override { return commandLine; }
  float TwipsPerPixelX() override { return twipsPerPixelX; }
  std::u16string CurrentDirectory() override { return currentDirectory; }
  uint32_t GetSysColor(uint32_t index) override {
    auto it = sysColors.find(index);
    // An index missing from the table reads as 0 and is not added to it.
    return it == sysColors.end() ? 0 : it->second;
  }
  int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                 std::optional<std::u16string_view> title) override {
    // The views are copied because the record outlives the call.
    MessageBoxCall call{std::u16string(prompt), buttons, std::nullopt};
    if (title) call.title = std::u16string(*title);
    messageBoxes.push_back(std::move(call));
    return messageBoxAnswer;
  }
  // Control returns to the caller, so code behind the call still runs.
  void End() override { ++endCalls; }
};

}  // namespace velmora::fakes
