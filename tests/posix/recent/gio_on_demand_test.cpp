// GIO is loaded by the recent files' first need of it, not with the program: a start that never
// reaches a desktop entry, a content type or GSettings maps none of GIO and GObject.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix/recent/DesktopPrograms.h"
#include "posix/recent/RecentWorld.h"

namespace velmora::platform::posix::recent_test {
namespace {

bool Mapped(const std::string& library) {
  std::string maps;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) maps.append(buffer, n);
  close(fd);
  return maps.find("/" + library) != std::string::npos;
}

TEST(GioOnDemand, LoadedAtTheFirstDesktopEntryAndNotBefore) {
  // A process of its own (the test binary run anew for this test alone), so that no other test
  // has loaded GIO before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecentWorld world;
  const fs::path program = world.Program("viewer");
  test::WriteFileBytes(
      world.systemData / "applications" / "viewer.desktop",
      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + program.string() + " %f\n");
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", world.data.c_str(), 1);
        setenv("XDG_DATA_DIRS", world.systemData.c_str(), 1);
        if (Mapped("libgio-2.0.so") || Mapped("libgobject-2.0.so")) {
          std::fputs("GIO mapped before its first use\n", stderr);
          std::_Exit(2);
        }
        const std::optional<DesktopEntry> entry = DesktopEntryFor(program.string(), false);
        if (!entry || entry->name != "Viewer") {
          std::fputs("the desktop entry was not found through GIO\n", stderr);
          std::_Exit(3);
        }
        std::_Exit(Mapped("libgio-2.0.so") ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora::platform::posix::recent_test
