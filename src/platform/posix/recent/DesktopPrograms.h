// Which program an entry of the desktop's list names: the desktop entry of an executable (the
// application's Name and Exec), and whether two command lines start the same executable.
#pragma once

#include <optional>
#include <string>

namespace velmora::platform::posix {

struct DesktopEntry {
  std::string name;  // the entry's Name, untranslated, so that every locale records the same
  std::string exec;  // its Exec line
};

// The desktop entry (among $XDG_DATA_HOME and $XDG_DATA_DIRS' applications) whose Exec starts
// the program; none when no entry does. The entry named after the program (gimp.desktop for
// gimp) is tried first; with scanAll, every entry after it (parsing them all takes some 10 to 20
// ms on a desktop of a few hundred: done for an add, after the start, not for each reading).
std::optional<DesktopEntry> DesktopEntryFor(const std::string& program, bool scanAll);

// The executable a command line (an Exec line, field codes and all) starts: its first word.
std::string ExecutableOf(const std::string& commandLine);

// Whether two program names start the same file: both resolved (on PATH for a bare name, links
// followed) when they can be, else compared as they are written.
bool SameExecutable(const std::string& a, const std::string& b);

}  // namespace velmora::platform::posix
