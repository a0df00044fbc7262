// The desktop's recent files on Linux: the freedesktop bookmark file recently-used.xbel through
// GLib's GBookmarkFile, as GTK's own recent-files code reads and writes it.
//
// The room platform/posix/recent/: this class, the file's safe reading and replacing
// (XbelFolder), desktop entries and executables (DesktopPrograms), GNOME's privacy setting
// (DesktopPrivacy). It may include itself, platform/*.h and platform/common; it links GLib and
// GIO, and no other room includes it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/RecentFiles.h"
#include "platform/posix/recent/DesktopPrivacy.h"

namespace velmora::platform::posix {

class GlibRecentFiles : public RecentFiles {
 public:
  // The desktop's privacy setting is asked at each use; tests hand their own.
  explicit GlibRecentFiles(std::function<DesktopPrivacy()> privacy = ReadDesktopPrivacy);
  ~GlibRecentFiles() override;

  bool Remembers() override;
  RecentResult AddToRecentDocs(std::u16string_view program, std::u16string_view file) override;
  std::vector<std::u16string> RecentDocsOf(std::u16string_view program, size_t maxCount) override;

 private:
  struct Parsed;
  std::function<DesktopPrivacy()> privacy_;
  // The last file read, kept while the file stays the same (the list is asked at every change
  // of the program text).
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace velmora::platform::posix
