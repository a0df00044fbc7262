// Start-up choices that follow the platform Qt runs on.
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/QtStartup.h"

namespace velmora::platform::qt {
namespace {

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

}  // namespace
}  // namespace velmora::platform::qt
