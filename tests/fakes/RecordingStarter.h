// A ProgramStarter that records what it was asked to start and starts nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/ProgramStarter.h"
#include "platform/common/WindowsCommandLine.h"

namespace velmora::fakes {

class RecordingStarter : public platform::ProgramStarter {
 public:
  struct Call {
    platform::LaunchRequest request;
    std::u16string commandLine;  // the request as the launcher composes it
    int32_t showWindow = 0;
  };

  std::vector<Call> calls;
  std::u16string failWith;  // when not empty, every start fails with this text
  platform::DWORD nextProcessId = 4242;

  platform::StartResult Start(const platform::LaunchRequest& request) override {
    calls.push_back({request, platform::ComposeCommandLine(request), request.showWindow});
    if (!failWith.empty()) return {0, failWith};
    return {nextProcessId++, {}};
  }
};

}  // namespace velmora::fakes
