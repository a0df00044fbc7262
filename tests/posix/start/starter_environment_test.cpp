// The starter given an environment and a folder of another process (a resident launcher's
// client): the started program gets those, PATH and TERMINAL are read from them, and the
// checks of every start still hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/start/StarterSpawn.h"
#include "posix/start/StarterProcessSupport.h"

namespace velmora::platform::posix {
namespace {

using namespace starter_test;

class StarterEnvironmentTest : public StarterProcessFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "client");
    std::filesystem::create_directory(dir_ / "bin");
    std::filesystem::copy_file(recorder_, dir_ / "bin" / "client-recorder");
    folder_ = ::open((dir_ / "client").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_NE(folder_, -1);
  }
  void TearDown() override {
    if (folder_ != -1) ::close(folder_);
  }

  // A client's environment: its own PATH, a probe and the recorder's target.
  Strings ClientEnvironment(const std::filesystem::path& record) const {
    return {"PATH=" + (dir_ / "bin").string(), "VELMORA_PROBE=client's", "DESKTOP_STARTUP_ID=old",
            "VELMORA_RECORD=" + record.string()};
  }

  Run StartWith(const Strings& environment, const std::filesystem::path& record,
                const std::u16string& programText) {
    starter_.SetEnvironment(environment);
    starter_.SetWorkingFolder(folder_);
    Run run;
    // This process's own world differs in each: none of it may reach the program.
    ScopedEnv probe("VELMORA_PROBE", "server's");
    ScopedEnv path("PATH", "/nonexistent");
    ScopedEnv target("VELMORA_RECORD", (dir_ / "server-record").string());
    run.result = starter_.Start(Request(programText));
    if (!run.result.ok()) return run;
    run.recorded = WaitForFile(record);
    if (run.recorded) {
      run.argv = ReadArgv(record);
      run.info = ReadInfo(record);
    }
    return run;
  }

  int folder_ = -1;
};

TEST_F(StarterEnvironmentTest, TheProgramGetsTheGivenEnvironmentAndFolder) {
  struct Case {
    std::string name;
    std::u16string program;  // %R: the recorder's full path
  };
  const Case cases[] = {
      {"found on the given PATH", u"client-recorder"},
      {"named by its path", u"%R"},
      {"relative to the given folder", u"../bin/client-recorder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path record = NewRecordPath();
    std::u16string program = c.program;
    if (program == u"%R") program = U((dir_ / "bin" / "client-recorder").string());
    Run run = StartWith(ClientEnvironment(record), record, program);
    ASSERT_TRUE(run.result.ok()) << Show(run.result.error);
    ASSERT_TRUE(run.recorded);
    EXPECT_EQ(run.info["probe"], "client's");
    EXPECT_EQ(std::filesystem::path(run.info["cwd"]), std::filesystem::canonical(dir_ / "client"));
    // The startup id is the start's own, as with this process's environment.
    EXPECT_TRUE(run.info["startup"].starts_with("velmora-")) << run.info["startup"];
    EXPECT_FALSE(std::filesystem::exists(dir_ / "server-record"));
  }
}

TEST_F(StarterEnvironmentTest, TheGivenPathDecidesWhatIsFoundAndTheChecksStillHold) {
  const std::filesystem::path record = NewRecordPath();
  // The recorder is on this process's PATH only: not found for the client.
  Strings environment = ClientEnvironment(record);
  environment[0] = "PATH=/nonexistent";
  starter_.SetEnvironment(environment);
  ScopedEnv path("PATH", (dir_ / "bin").string());
  StartResult result = starter_.Start(Request(u"client-recorder"));
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find(u"プログラムが見つかりません"), std::u16string::npos)
      << Show(result.error);
  // An environment too large to pass is refused before anything starts.
  environment.push_back("BIG=" + std::string(kMaxArgumentBytes, 'x'));
  starter_.SetEnvironment(environment);
  result = starter_.Start(Request(QuotedRecorder()));
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(StarterEnvironmentTest, TheInterpreterRunsInTheGivenTerminalEnvironmentAndFolder) {
  std::filesystem::create_symlink(terminal_, dir_ / "bin" / "client-term");
  const std::filesystem::path record = NewRecordPath();
  const std::filesystem::path terminalRecord = NewRecordPath("terminal");
  Strings environment = ClientEnvironment(record);
  environment.push_back("TERMINAL=client-term");
  environment.push_back("VELMORA_TERMINAL_RECORD=" + terminalRecord.string());
  starter_.SetEnvironment(environment);
  starter_.SetWorkingFolder(folder_);
  ScopedEnv probe("VELMORA_PROBE", "server's");
  ScopedEnv terminal("TERMINAL", "/nonexistent/server-term");
  const StartResult result =
      starter_.Start(Request(u"client-recorder %1", u"f", Interpreter::kCloseAtEnd));
  ASSERT_TRUE(result.ok()) << Show(result.error);
  ASSERT_TRUE(WaitForFile(terminalRecord));
  EXPECT_EQ(ReadArgv(terminalRecord).front(), "client-term");
  ASSERT_TRUE(WaitForFile(record));
  EXPECT_EQ(ReadArgv(record).back(), "f");
  const auto info = ReadInfo(record);
  EXPECT_EQ(info.at("probe"), "client's");
  EXPECT_EQ(std::filesystem::path(info.at("cwd")), std::filesystem::canonical(dir_ / "client"));
}

}  // namespace
}  // namespace velmora::platform::posix
