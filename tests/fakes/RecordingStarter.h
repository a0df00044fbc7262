// A ProgramStarter that records what it was asked to start and starts nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/ProgramStarter.h"

namespace velmora::fakes {

class RecordingStarter : public platform::ProgramStarter {
 public:
  struct Call {
    std::u16string commandLine;
    int32_t showWindow = 0;
  };

  std::vector<Call> calls;
  std::u16string failWith;  // when not empty, every start fails with this text
  platform::DWORD nextProcessId = 4242;

  platform::StartResult StartProgram(std::u16string_view commandLine,
                                     int32_t showWindow) override {
    calls.push_back({std::u16string(commandLine), showWindow});
    if (!failWith.empty()) return {0, failWith};
    return {nextProcessId++, {}};
  }

  // Keeps the launcher's own form: the composition is what these tests look at.
  std::u16string FileArgument(std::u16string_view /*value*/, std::u16string_view usualForm,
                              bool /*throughInterpreter*/) override {
    return std::u16string(usualForm);
  }
};

}  // namespace velmora::fakes
