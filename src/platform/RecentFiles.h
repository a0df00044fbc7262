// The desktop's list of recently used files, both ways: a started program's file is added to it
// (SHAddToRecentDocs on Windows, recently-used.xbel on Linux), and the files the desktop recorded
// as opened by a program are read from it (Linux only; Windows answers none).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// What adding a file came to. Only the last three are failures the user is told of.
enum class RecentResult {
  kAdded,
  kSkipped,      // nothing to add: no such file, or the desktop keeps no recent files
  kFileDamaged,  // the desktop's list did not parse: it is left as it was
  kFileRefused,  // the desktop's list is no regular file of ours (a link, too large, unreadable)
  kWriteFailed,
};

class RecentFiles {
 public:
  virtual ~RecentFiles() = default;

  // Whether the desktop keeps recent files at all (its privacy setting).
  virtual bool Remembers() = 0;
  // Adds the file (a name as the started program received it, relative to the current folder
  // or absolute) as opened by the program (the template's program, as it names it).
  virtual RecentResult AddToRecentDocs(std::u16string_view program, std::u16string_view file) = 0;
  // The existing local files the desktop recorded as opened by the program (by its desktop
  // entry or its executable), most recent first, at most maxCount of them (0: no limit).
  virtual std::vector<std::u16string> RecentDocsOf(std::u16string_view program,
                                                   size_t maxCount) = 0;
};

}  // namespace velmora::platform
