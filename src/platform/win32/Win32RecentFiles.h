// The shell's recent documents: a started file is added with SHAddToRecentDocs (which also
// feeds the program's jump list). Windows offers no reading by program: none are offered.
#pragma once

#include "platform/RecentFiles.h"

namespace velmora::platform::win32 {

class Win32RecentFiles : public RecentFiles {
 public:
  // The shell keeps or drops them by its own policy (NoRecentDocsHistory) inside the call.
  bool Remembers() override { return true; }
  RecentResult AddToRecentDocs(std::u16string_view program, std::u16string_view file) override;
  std::vector<std::u16string> RecentDocsOf(std::u16string_view, size_t) override { return {}; }
};

}  // namespace velmora::platform::win32
