// Each call runs on the worker with copies of its texts and its answer in a shared slot, so that
// a call left past its deadline writes into nothing of the caller's.
#include "platform/posix/DeadlineRecentFiles.h"

namespace velmora::platform::posix {

DeadlineRecentFiles::DeadlineRecentFiles(RecentFiles& inner, std::chrono::milliseconds deadline)
    : inner_(inner), deadline_(deadline) {}

bool DeadlineRecentFiles::Remembers() {
  auto answer = std::make_shared<bool>(false);
  RecentFiles* inner = &inner_;
  const bool inTime = worker_.Run([inner, answer] { *answer = inner->Remembers(); },
                                  FileWorker::Clock::now() + deadline_);
  return inTime && *answer;
}

RecentResult DeadlineRecentFiles::AddToRecentDocs(std::u16string_view program,
                                                  std::u16string_view file) {
  auto answer = std::make_shared<RecentResult>(RecentResult::kWriteFailed);
  RecentFiles* inner = &inner_;
  const bool inTime = worker_.Run(
      [inner, answer, program = std::u16string(program), file = std::u16string(file)] {
        *answer = inner->AddToRecentDocs(program, file);
      },
      FileWorker::Clock::now() + deadline_);
  return inTime ? *answer : RecentResult::kWriteFailed;
}

std::vector<std::u16string> DeadlineRecentFiles::RecentDocsOf(std::u16string_view program,
                                                              size_t maxCount) {
  auto answer = std::make_shared<std::vector<std::u16string>>();
  RecentFiles* inner = &inner_;
  const bool inTime = worker_.Run([inner, answer, program = std::u16string(program),
                                   maxCount] { *answer = inner->RecentDocsOf(program, maxCount); },
                                  FileWorker::Clock::now() + deadline_);
  if (!inTime) return {};
  return std::move(*answer);
}

}  // namespace velmora::platform::posix
