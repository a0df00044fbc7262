// Start-up choices that follow the platform Qt runs on.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>
#include <vector>

#include "platform/qt/QtStartup.h"

namespace velmora::platform::qt {
namespace {

// Checks two start-up helpers by table: which Qt platform names call for the program's own file
// dialogs, and how often a notice is given while entries of a combo box are picked. Both Wayland
// names have to say yes, while an empty name counts as not Wayland.
TEST(UsesOwnFileDialogs, OnWaylandOnly) {
  struct Case {
    const char* platform;
    bool own;
  };
  const Case cases[] = {
      {"wayland", true}, {"wayland-egl", true}, {"xcb", false}, {"offscreen", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsesOwnFileDialogs(QString::fromLatin1(c.platform)), c.own) << c.platform;
  }
}

TEST(TellOnceOnChoosingBeyondFirst, TellsOnceOnTheFirstChoiceBeyondTheFirstEntry) {
  struct Case {
    const char* name;
    std::vector<int> choices;  // the entries the user picks, in order
    int told;
  };
  const Case cases[] = {
      {"normal only", {0, 0}, 0},
      {"maximized", {2}, 1},
      {"minimized, then maximized", {1, 2}, 1},
      {"normal, then minimized, twice", {0, 1, 0, 1}, 1},
      {"nothing picked", {}, 0},
  };
  for (const Case& c : cases) {
    // A new box for each case, so a notice already given for one does not silence the next.
    QComboBox box;
    box.addItems({QStringLiteral("通常"), QStringLiteral("最小化"), QStringLiteral("最大化")});
    int told = 0;
    TellOnceOnChoosingBeyondFirst(box, [&told] { ++told; });
    // Emits the signal Qt sends for a user's choice, which setCurrentIndex() would not send. For
    // 0, 1, 0, 1 the first 1 tells and the second stays silent, so told ends at 1.
    for (int choice : c.choices) emit box.activated(choice);
    EXPECT_EQ(told, c.told) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform::qt
