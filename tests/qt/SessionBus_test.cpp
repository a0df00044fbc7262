// The guard that keeps libdbus from starting a session bus: what it puts in the environment,
// what it leaves alone, and that nothing of it stays behind.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "platform/qt/QtStartup.h"

namespace velmora::platform::qt {
namespace {

// Runs the guard through a table of environments and reads the address variable while the guard
// lives, after each of two End() calls and after its destructor. A case is made of the address set
// beforehand and of whether a file named bus lies in the runtime folder. The environment belongs
// to the whole process, so both variables are saved first and put back after the last case.
constexpr char kAddress[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char kRuntime[] = "XDG_RUNTIME_DIR";

// Keeps an unset variable (nullopt) apart from one set to an empty text. qgetenv alone gives
// arrays that compare equal for the two, and the case with the user's empty address rests on the
// difference.
std::optional<QByteArray> Get(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qgetenv(name);
}

void Put(const char* name, const std::optional<QByteArray>& value) {
  if (value) {
    qputenv(name, *value);
  } else {
    qunsetenv(name);
  }
}

TEST(NoSessionBusAutolaunchTest, NamesTheAbsentBusOnlyWhileItLivesAndLeavesOthersAlone) {
  const std::optional<QByteArray> savedAddress = Get(kAddress);
  const std::optional<QByteArray> savedRuntime = Get(kRuntime);
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QByteArray folder = runtime.path().toLocal8Bit();
  const QByteArray absent = "unix:path=" + folder + "/bus";
  struct Case {
    const char* what;
    std::optional<QByteArray> address;  // before
    bool busThere;
    std::optional<QByteArray> during;
  };
  const Case cases[] = {
      {"no address, no bus", std::nullopt, false, absent},
      {"the user's address", QByteArray("unix:path=/somewhere/else"), false,
       QByteArray("unix:path=/somewhere/else")},
      {"an empty address of the user's", QByteArray(""), false, QByteArray("")},
      {"no address, a bus where libdbus looks", std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to be in place before the guard is built, so that it looks for the bus in this test's
    // folder and not in the user's.
    qputenv(kRuntime, folder);
    Put(kAddress, c.address);
    QFile bus(runtime.filePath(QStringLiteral("bus")));
    if (c.busThere) {
      // Opening for writing creates the file; a plain file in the bus's place is enough for this
      // case, no listening socket is needed.
      ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    }
    {
      NoSessionBusAutolaunch guard;
      EXPECT_EQ(Get(kAddress), c.during);
      guard.End();
      EXPECT_EQ(Get(kAddress), c.address) << "after End";
      guard.End();  // twice: the user's value still stays
      EXPECT_EQ(Get(kAddress), c.address) << "after a second End";
    }
    EXPECT_EQ(Get(kAddress), c.address) << "after the guard";
    {
      NoSessionBusAutolaunch guard;  // ended by its destructor alone
    }
    EXPECT_EQ(Get(kAddress), c.address) << "after a guard that was not ended";
    // The cases share one folder, so a file left behind would make the bus look present to a case
    // that follows.
    if (c.busThere) bus.remove();
  }
  Put(kAddress, savedAddress);
  Put(kRuntime, savedRuntime);
}

}  // namespace
}  // namespace velmora::platform::qt
