// A RecentFiles that records the files added and answers a table of each program's files.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecentFiles.h"

namespace velmora::fakes {

class FakeRecentFiles : public platform::RecentFiles {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> added;  // (program, file)
  platform::RecentResult addResult = platform::RecentResult::kAdded;
  std::map<std::u16string, std::vector<std::u16string>> recorded;  // program -> its files
  std::vector<std::pair<std::u16string, size_t>> asked;            // (program, maxCount)

  bool Remembers() override { return true; }
  platform::RecentResult AddToRecentDocs(std::u16string_view program,
                                         std::u16string_view file) override {
    added.emplace_back(program, file);
    return addResult;
  }
  std::vector<std::u16string> RecentDocsOf(std::u16string_view program, size_t maxCount) override {
    asked.emplace_back(program, maxCount);
    auto it = recorded.find(std::u16string(program));
    if (it == recorded.end()) return {};
    std::vector<std::u16string> files = it->second;
    if (maxCount != 0 && files.size() > maxCount) files.resize(maxCount);
    return files;
  }
};

}  // namespace velmora::fakes
