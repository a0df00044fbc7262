// A launcher used again and again on one settings folder, as a user on one machine would: each
// round loads the dialog over the real settings store, types a program and a file and presses
// OK. launcher_writer FOLDER NAME ROUNDS PROGRAM [PAUSE_MS|stdin]
// The file of round i is "NAME-i"; PROGRAM "own" stands for a program of this writer's own
// ("prog-NAME"). With "stdin" each dialog, once loaded, prints "loaded I" and stays open until
// a line comes on standard input, as a user who takes their time. Prints one line per round as
// it ends: "ok I MS" when the OK said nothing, "told I MS TEXT" when it showed a message,
// "unstarted I MS" when nothing was started; MS is how long the OK took. A round's line is
// written only once its OK has returned, so a writer killed meanwhile leaves it unreported.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  namespace posix = velmora::platform::posix;
  using velmora::text::FromUtf8;
  const std::string name = argv[2];
  const int rounds = std::atoi(argv[3]);
  const std::string program = std::string(argv[4]) == "own" ? "prog-" + name : argv[4];
  const bool waitForLine = argc > 5 && std::string(argv[5]) == "stdin";
  const int pauseMs = argc > 5 && !waitForLine ? std::atoi(argv[5]) : 0;
  posix::IconvCodePage codePage(65001);
  for (int round = 0; round < rounds; ++round) {
    // A launcher started anew: its own store, nothing cached from the round before.
    posix::PosixProfileStore store(codePage);
    velmora::fakes::FakePlatform fake;
    fake.platform.profile = &store;
    fake.platform.codePage = &codePage;
    fake.shell.appPath = FromUtf8(argv[1]);
    velmora::frmMain frm(fake.platform);
    frm.Form_Load();
    frm.cmbProgram.UserType(FromUtf8(program));
    frm.cmbOpenFile.UserType(FromUtf8(name + "-" + std::to_string(round)));
    // Every entry stays in the history, so that each saved one can be looked for afterwards.
    frm.txtMaxRecentFiles.SetText(u"30000");
    if (waitForLine) {
      std::printf("loaded %d\n", round);
      std::fflush(stdout);
      char line[64];
      if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    frm.cmdOK.UserClick();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::string told;
    for (const auto& box : fake.shell.messageBoxes) {
      std::string text = velmora::text::ToUtf8(box.prompt);
      for (char& c : text) {
        if (c == '\n') c = ' ';
      }
      told += (told.empty() ? "" : " | ") + text;
    }
    if (fake.starter.calls.empty()) {
      std::printf("unstarted %d %lld\n", round, static_cast<long long>(ms));
    } else if (told.empty()) {
      std::printf("ok %d %lld\n", round, static_cast<long long>(ms));
    } else {
      std::printf("told %d %lld %s\n", round, static_cast<long long>(ms), told.c_str());
    }
    std::fflush(stdout);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return 0;
}
