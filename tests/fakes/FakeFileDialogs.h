// A FileDialogs that records every OpenFileNameA it is handed, byte for byte, and answers each
// call with the next scripted result (a cancel when none is left).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileDialogs.h"

namespace velmora::fakes {

class FakeFileDialogs : public platform::FileDialogs {
 public:
  static constexpr platform::WindowHandle kDesktopWindow = 0x10010;

  // What the platform saw of one call. Texts are ANSI bytes; a null pointer is nullopt.
  struct Call {
    bool save = false;  // GetSaveFileNameA rather than GetOpenFileNameA
    platform::DWORD lStructSize = 0;
    platform::WindowHandle hwndOwner = 0;
    uint32_t hInstance = 0;
    std::optional<std::string> filter;  // up to the double NUL, with the list's last NUL
    bool customFilterNull = false;
    platform::DWORD nMaxCustFilter = 0;
    platform::DWORD nFilterIndex = 0;
    std::optional<std::string> file;  // all nMaxFile bytes of the buffer
    platform::DWORD nMaxFile = 0;
    std::optional<std::string> fileTitle;  // all nMaxFileTitle bytes of the buffer
    platform::DWORD nMaxFileTitle = 0;
    std::optional<std::string> initialDir;
    std::optional<std::string> title;
    platform::DWORD flags = 0;
    uint16_t nFileOffset = 0;
    uint16_t nFileExtension = 0;
    std::optional<std::string> defExt;
    intptr_t lCustData = 0;
    bool hookNull = false;
    bool templateNull = false;
  };

  // One scripted result.
  struct Answer {
    enum class Kind { kAcceptOne, kAcceptSeveral, kCancel, kFail };
    Kind kind = Kind::kCancel;
    std::string path;                      // kAcceptOne: the full path; kAcceptSeveral: the folder
    std::vector<std::string> names;        // kAcceptSeveral
    std::optional<std::string> fileTitle;  // kAcceptOne: default the name behind the last '\'
    platform::DWORD error = 0;             // kFail: the extended error code
  };

  static Answer AcceptOne(std::string path, std::optional<std::string> fileTitle = std::nullopt);
  static Answer AcceptSeveral(std::string folder, std::vector<std::string> names);
  static Answer Cancel();
  static Answer Fail(platform::DWORD code);
  static Answer BufferTooSmall();

  std::deque<Answer> answers;
  std::vector<Call> calls;
  // Where a dialog for a path starts; unset, the fake answers as Windows does (nothing of its
  // own). Every path asked about is recorded.
  std::function<std::optional<platform::DialogStart>(std::u16string_view)> dialogStart;
  std::vector<std::u16string> startPaths;
  // Whether an accepted call reports nFileOffset and nFileExtension as the system does.
  bool reportOffsets = true;
  int desktopWindowCalls = 0;

  std::optional<platform::DialogStart> DialogStartFor(std::u16string_view path) override {
    startPaths.emplace_back(path);
    return dialogStart ? dialogStart(path) : std::nullopt;
  }
  platform::BOOL GetOpenFileNameA(platform::OpenFileNameA* ofn) override;
  platform::BOOL GetSaveFileNameA(platform::OpenFileNameA* ofn) override;
  platform::DWORD CommDlgExtendedError() override { return extendedError_; }
  platform::WindowHandle GetDesktopWindow() override {
    ++desktopWindowCalls;
    return kDesktopWindow;
  }

 private:
  platform::BOOL Respond(platform::OpenFileNameA* ofn, bool save);
  // 0 with an extended code; the buffers stay as they are.
  platform::BOOL Failed(platform::DWORD code);

  platform::DWORD extendedError_ = 0;
};

}  // namespace velmora::fakes
