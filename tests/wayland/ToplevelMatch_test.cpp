// Which toplevel of a Wayland session is the started program's: by its app id or title, as the
// foreign-toplevel protocol names no process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wayland/ToplevelWatch.h"

namespace velmora::platform::wayland {
namespace {

TEST(ToplevelMatches, ByAppIdOrTitleOfTheProgramsProcesses) {
  // One matching name in the list is enough, which is how a program started through "sh" is found.
  struct Case {
    const char* name;
    const char* appId;
    const char* title;
    std::vector<std::string> names;
    bool matches;
  };
  // An app id must equal a name as a whole or in its last dotted part, letter case aside:
  // "org.gnome.TextEditor" gives "texteditor", but "org.footprint.app" gives "app", not "foot". A
  // title must begin with the name as a full word, so "less notes.txt" fits "less" and
  // "lessons.txt" does not. An empty name matches nothing, even an empty title.
  const Case cases[] = {
      {"app id is the program", "foot", "~", {"foot"}, true},
      {"letter case aside (an X11 class)", "XTerm", "", {"xterm"}, true},
      {"last dotted part", "org.gnome.TextEditor", "", {"sh", "texteditor"}, true},
      {"a child's name counts", "mousepad", "", {"sh", "mousepad"}, true},
      {"title begins with the name", "", "less notes.txt", {"less"}, true},
      {"title is the name", "", "gimp", {"gimp"}, true},
      {"another program", "firefox", "Mozilla Firefox", {"foot"}, false},
      {"name only inside the app id", "org.footprint.app", "", {"foot"}, false},
      {"title's word only begins with the name", "", "lessons.txt - editor", {"less"}, false},
      {"name in the middle of the title", "", "notes - less", {"less"}, false},
      {"no names", "foot", "foot", {}, false},
      {"empty name", "", "", {""}, false},
      {"nothing told", "", "", {"foot"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToplevelMatches(c.appId, c.title, c.names), c.matches) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform::wayland
