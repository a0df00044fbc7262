// The desktop's recent files with a deadline on every call: the bookmark file lives in the
// user's home, and a home on a server that stopped answering would otherwise hold the dialog's
// start-up (the file box reads it) or its OK (the add after a start).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RecentFiles.h"
#include "platform/posix/store/FileWorker.h"

namespace velmora::platform::posix {

class DeadlineRecentFiles : public RecentFiles {
 public:
  static constexpr std::chrono::milliseconds kDeadline{5000};

  // Runs inner's calls on a thread of their own, each waited for until deadline. Past one, the
  // inner service is left to its call: from then on nothing is remembered or offered, and an add
  // fails (the user is told, as of any failed add). Inner must outlive this object and any call
  // left running (see Abandoned).
  explicit DeadlineRecentFiles(RecentFiles& inner, std::chrono::milliseconds deadline = kDeadline);

  bool Remembers() override;
  RecentResult AddToRecentDocs(std::u16string_view program, std::u16string_view file) override;
  std::vector<std::u16string> RecentDocsOf(std::u16string_view program, size_t maxCount) override;

  // Whether a call is still running past its deadline (then inner must be kept alive).
  bool Abandoned() { return !worker_.WaitForAbandoned(FileWorker::Clock::now()); }

 private:
  RecentFiles& inner_;
  std::chrono::milliseconds deadline_;
  FileWorker worker_;
};

}  // namespace velmora::platform::posix
