// Test entry for the Qt view: one QApplication on the offscreen platform (unless the caller
// picked another), a private runtime folder, Qt's Japanese texts. A test binary that dies says
// how and in which test: a fatal signal with its backtrace, or an exit() while a test runs (Qt
// and GTK end the process so when their display goes away).
#include <execinfo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/qt/QtSupport.h"

namespace {

// The running test's name, kept where a signal handler may read it.
char g_running[512] = "";

void Write(const char* text) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void TellSignal(int signal) {
  Write("\n*** the test binary got signal SIG");
  Write(sigabbrev_np(signal));
  Write(g_running[0] != '\0' ? " in " : " outside any test");
  Write(g_running);
  Write("; backtrace:\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void TellExitInsideATest() {
  if (g_running[0] == '\0') return;
  Write("\n*** the test binary ended through exit() in ");
  Write(g_running);
  Write("\n");
}

class RunningTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::strncpy(g_running, name.c_str(), sizeof g_running - 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { g_running[0] = '\0'; }
};

void ReportDeaths() {
  // backtrace() loads its unwinder on first use, which a signal handler must not do.
  void* frame = nullptr;
  backtrace(&frame, 1);
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = TellSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
  std::atexit(TellExitInsideATest);
  ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/velmora-qt-test-XXXXXX"));
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
    ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
  QApplication app(argc, argv);
  velmora::platform::qt::InstallJapaneseTranslations(app);
  ::testing::InitGoogleTest(&argc, argv);
  ReportDeaths();
  return RUN_ALL_TESTS();
}
