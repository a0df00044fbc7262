// Wires the Linux services into one Platform.
#include "platform/posix/PosixPlatform.h"

#include "platform/posix/DeadlineRecentFiles.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/PosixShortPaths.h"
#include "platform/posix/PosixUserSettings.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/recent/GlibRecentFiles.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace velmora::platform::posix {

// Forwards to the code page in force, so that SetAnsiCodePage reaches the services that hold it.
class PosixPlatform::CodePageProxy : public CodePage {
 public:
  CodePageProxy() : target_(std::make_unique<IconvCodePage>()) {}
  void Set(UINT codePage) { target_ = std::make_unique<IconvCodePage>(codePage); }

  UINT GetACP() const override { return target_->GetACP(); }
  std::string WideCharToMultiByte(std::u16string_view text) const override {
    return target_->WideCharToMultiByte(text);
  }
  std::u16string MultiByteToWideChar(std::string_view bytes) const override {
    return target_->MultiByteToWideChar(bytes);
  }

 private:
  std::unique_ptr<IconvCodePage> target_;
};

namespace {

// Linux has no common file dialog without a toolkit: the call fails as a dialog that could not
// be shown. The Qt view swaps in its own.
class NoFileDialogs : public FileDialogs {
 public:
  BOOL GetOpenFileNameA(OpenFileNameA*) override { return 0; }
  BOOL GetSaveFileNameA(OpenFileNameA*) override { return 0; }
  DWORD CommDlgExtendedError() override { return kCdErrDialogFailure; }
  WindowHandle GetDesktopWindow() override { return 1; }
};

}  // namespace

PosixPlatform::PosixPlatform()
    : codePage_(std::make_unique<CodePageProxy>()),
      store_(std::make_unique<PosixProfileStore>(*codePage_)),
      deadlineStore_(std::make_unique<DeadlineProfileStore>(*store_, *codePage_)),
      shortPaths_(std::make_unique<PosixShortPaths>()),
      fileDialogs_(std::make_unique<NoFileDialogs>()),
      starter_(std::make_unique<PosixProgramStarter>()),
      userSettings_(
          std::make_unique<PosixUserSettings>(*deadlineStore_, *codePage_, ConfigFolder())),
      shell_(std::make_unique<PosixShell>(store_.get(), deadlineStore_.get())),
      recentFiles_(std::make_unique<GlibRecentFiles>()),
      deadlineRecent_(std::make_unique<DeadlineRecentFiles>(*recentFiles_)) {
  platform_.profile = deadlineStore_.get();
  platform_.codePage = codePage_.get();
  platform_.shortPaths = shortPaths_.get();
  platform_.fileDialogs = fileDialogs_.get();
  platform_.starter = starter_.get();
  platform_.userSettings = userSettings_.get();
  platform_.shell = shell_.get();
  platform_.recentFiles = deadlineRecent_.get();
}

PosixPlatform::~PosixPlatform() {
  if (!deadlineStore_->WaitForAbandonedCall(std::chrono::milliseconds(0))) {
    (void)store_.release();
    (void)codePage_.release();
  }
  // The recent files' service stays for a call left running past its deadline.
  if (deadlineRecent_->Abandoned()) (void)recentFiles_.release();
}

void PosixPlatform::SetAnsiCodePage(UINT codePage) {
  codePage_->Set(codePage);
}

}  // namespace velmora::platform::posix
