// Helpers of the starter tests that start real processes: the environment for one start, waits
// for files and ends, the recorder's output, and a fixture that starts and reads back a request.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix::starter_test {
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline bool WaitForFile(const std::filesystem::path& path) {
  return WaitFor([&] { return std::filesystem::exists(path); });
}

// Gone from the process table: a zombie that nobody waited for would still answer kill(pid, 0).
inline bool WaitUntilReaped(DWORD pid) {
  return WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; });
}

inline Strings ReadArgv(const std::filesystem::path& path) {
  Strings argv;
  std::string bytes = test::ReadFileBytes(path);
  for (size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos;
       begin = end + 1) {
    argv.push_back(bytes.substr(begin, end - begin));
  }
  return argv;
}

inline std::map<std::string, std::string> ReadInfo(const std::filesystem::path& recordPath) {
  std::map<std::string, std::string> info;
  std::string bytes = test::ReadFileBytes(recordPath.string() + ".info");
  for (size_t begin = 0, end; (end = bytes.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    std::string line = bytes.substr(begin, end - begin);
    size_t equals = line.find('=');
    if (equals != std::string::npos) info[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return info;
}

using test::Show;

inline std::u16string U(const std::string& text) {
  return text::FromUtf8(text);
}

class StarterProcessFixture : public ::testing::Test {
 protected:
  struct Run {
    StartResult result;
    bool recorded = false;
    Strings argv;
    std::map<std::string, std::string> info;
  };

  std::filesystem::path NewRecordPath(const std::string& stem = "record") {
    return dir_ / (stem + "-" + std::to_string(++records_));
  }

  static LaunchRequest Request(const std::u16string& programText,
                               const std::u16string& fileText = u"",
                               Interpreter interpreter = Interpreter::kNone,
                               int32_t showWindow = kSwShowNormal) {
    return {programText, fileText, fileText, interpreter, showWindow};
  }

  // Starts the request with VELMORA_RECORD naming a fresh file, and reads what the recorder wrote.
  Run StartAndRecord(const LaunchRequest& request) {
    Run run;
    std::filesystem::path record = NewRecordPath();
    {
      ScopedEnv env("VELMORA_RECORD", record.string());
      run.result = starter_.Start(request);
    }
    if (!run.result.ok()) return run;
    // The recorder writes before it ends; once its process is gone the file is there or never.
    auto pid = static_cast<pid_t>(run.result.processId);
    WaitFor([&] {
      return std::filesystem::exists(record) || (::kill(pid, 0) == -1 && errno == ESRCH);
    });
    run.recorded = std::filesystem::exists(record);
    if (run.recorded) {
      run.argv = ReadArgv(record);
      run.info = ReadInfo(record);
    }
    return run;
  }

  std::u16string QuotedRecorder() const { return u"\"" + U(recorder_) + u"\""; }
  std::u16string ShellRecorder() const { return QuoteShellArgument(U(recorder_)); }

  test::TempDir dir_;
  std::string recorder_ = test::HelperPath("record_args").string();
  std::string terminal_ = test::HelperPath("fake_terminal").string();
  PosixProgramStarter starter_;
  int records_ = 0;
};

}  // namespace velmora::platform::posix::starter_test
