// Process services on Linux: the executable's folder, /proc/self/cmdline, the working folder.
#include "platform/posix/PosixShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include "platform/common/Names.h"
#include "platform/common/Utf8.h"
#include "platform/common/WindowsCommandLine.h"
#include "platform/posix/SettingsFolder.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace velmora::platform::posix {

namespace {

// Read with read(2), not a C++ stream: a stream's first use sets up the C++ library's locale
// (about 0.5 MB of its pages and some of the start's time) for this one read.
std::string ReadWholeFile(const char* path) {
  std::string all;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return all;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      all.append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return all;
}

std::vector<std::string> ReadProcessArguments() {
  const std::string all = ReadWholeFile("/proc/self/cmdline");
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/velmora";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::string();
  return std::string(home) + "/.config/velmora";
}

std::string ApplicationFolder(const std::string& executableFolder) {
  SettingsFolder chosen = ChooseSettingsFolder(executableFolder, ConfigFolder(), ::geteuid());
  // Only the choice is asked for: a session folder is not kept for it.
  if (chosen.temporary) posix::RemoveSessionFolder(chosen.folder, chosen.anchor.folder.get());
  return chosen.folder;
}

std::u16string JoinArguments(const std::vector<std::u16string>& arguments) {
  if (arguments.size() == 1) return arguments.front();
  std::u16string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    if (i > 0) {
      line += u' ';
      line += QuoteWindowsArgument(argument);
    } else if (argument.find(u'"') != std::u16string::npos) {
      // argv[0]'s rule has no escape for a quote: a program text that holds one is already in
      // the template's own quoting ('"/opt/My Tools/ed"'), and stands as it is.
      line += argument;
    } else if (argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos) {
      // argv[0]'s rule: quotes toggle and backslashes are plain, so "C:\my dir\" is C:\my dir\.
      line += u'"' + argument + u'"';
    } else {
      line += argument;
    }
  }
  return line;
}

std::u16string NetworkNotice(const FileSystemInfo& info) {
  if (!info.Network() || info.locksReachOthers) return u"";
  std::u16string named = info.type.empty() ? u"" : u" (" + text::FromUtf8(info.type) + u")";
  return u"設定フォルダーはネットワーク上のファイル システム" + named +
         u"にあり、そのロックはほかのマシンに届きません。2 台以上のマシンから同時に保存すると、"
         u"履歴の一部が失われることがあります。詳しくは README の「Settings on a networked "
         u"home」をご覧ください。";
}

PosixShell::PosixShell(PosixProfileStore* store, DeadlineProfileStore* deadlines)
    : store_(store), deadlines_(deadlines) {
  std::vector<std::string> arguments = ReadProcessArguments();
  for (size_t i = 1; i < arguments.size(); ++i) arguments_.push_back(text::FromUtf8(arguments[i]));
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) executableFolder_ = exe.parent_path().string();
}

bool PosixShell::SettingsFolderUnchanged() {
  if (!plainChoice_) return false;
  auto same = std::make_shared<bool>(false);
  auto check = [same, choice = *plainChoice_, executable = executableFolder_,
                config = ConfigFolder(), user = ::geteuid()] {
    const SettingsFolder now = ChooseSettingsFolder(executable, config, user, false);
    struct stat st {};
    *same = now.notice.empty() && !now.temporary && now.folder == choice.folder &&
            now.anchor.folder && now.anchor.missing.empty() &&
            ::fstat(now.anchor.folder.get(), &st) == 0 && st.st_dev == choice.device &&
            st.st_ino == choice.inode;
  };
  if (deadlines_ == nullptr) {
    check();
  } else if (!deadlines_->RunFileWork(check)) {
    return false;
  }
  return *same;
}

PosixShell::~PosixShell() {
  RemoveSessionFolder();
}

void PosixShell::RemoveSessionFolder() {
  if (sessionFd_) posix::RemoveSessionFolder(sessionFolder_, sessionFd_.get());
  sessionFd_.Reset();
  sessionFolder_.clear();
}

std::u16string PosixShell::AppPath() {
  // Walking to the folder and asking its file system what it is wait in the kernel while a
  // network server does not answer: the work owns its inputs and its result, so that it can be
  // left to the store's thread.
  struct Found {
    SettingsFolder chosen;
    FileSystemInfo fileSystem;
    struct stat folder {};
    bool opened = false;
  };
  auto found = std::make_shared<Found>();
  auto find = [found, executable = executableFolder_, config = ConfigFolder(), user = ::geteuid()] {
    found->chosen = ChooseSettingsFolder(executable, config, user);
    if (found->chosen.anchor.folder) {
      found->fileSystem = FileSystemOf(found->chosen.anchor.folder.get());
      found->opened = ::fstat(found->chosen.anchor.folder.get(), &found->folder) == 0;
    }
  };
  RemoveSessionFolder();
  settingsNotice_.clear();
  plainChoice_.reset();
  if (deadlines_ != nullptr && !deadlines_->RunFileWork(find))
    return text::FromUtf8(ConfigFolder());
  if (deadlines_ == nullptr) find();
  SettingsFolder& chosen = found->chosen;
  settingsNotice_ = std::move(chosen.notice);
  std::u16string folder = text::FromUtf8(chosen.folder);
  if (chosen.temporary && chosen.anchor.folder) {
    sessionFolder_ = chosen.folder;
    sessionFd_ = Fd(::fcntl(chosen.anchor.folder.get(), F_DUPFD_CLOEXEC, 0));
  }
  // Told once, with the other news of the settings folder, as the dialog shows.
  if (chosen.anchor.folder) {
    const std::u16string network = NetworkNotice(found->fileSystem);
    if (!network.empty()) {
      settingsNotice_ += (settingsNotice_.empty() ? u"" : u"\n") + network;
    }
  }
  if (settingsNotice_.empty() && !chosen.temporary && found->opened &&
      chosen.anchor.missing.empty()) {
    plainChoice_ = Choice{chosen.folder, found->folder.st_dev, found->folder.st_ino};
  }
  if (store_ != nullptr && chosen.anchor.folder) {
    // The name the launcher gives its file: the folder, a backslash unless it ends in one, and
    // VLM.INI. The store reaches that name through the descriptor only.
    std::u16string file = folder;
    if (file.empty() || file.back() != u'\\') file += u'\\';
    file += kSettingsFileName;
    store_->AnchorFile(std::move(file), std::move(chosen.anchor), text::ToUtf8(kSettingsFileName));
  }
  return folder;
}

std::u16string PosixShell::CommandLine() {
  return JoinArguments(arguments_);
}

std::u16string PosixShell::CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec);
  return ec ? std::u16string() : text::FromUtf8(path.string());
}

uint32_t PosixShell::GetSysColor(uint32_t index) {
  switch (index) {
    case kColorBtnShadow:
      return 0x808080;
    case kColor3dHilight:
      return 0xFFFFFF;
    default:
      return 0xC0C0C0;
  }
}

int32_t PosixShell::MsgBox(std::u16string_view prompt, int32_t /*buttons*/,
                           std::optional<std::u16string_view> title) {
  const std::string text =
      text::ToUtf8(title.value_or(kAppTitle)) + ": " + text::ToUtf8(prompt) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return kIdOk;
}

void PosixShell::End() {
  RemoveSessionFolder();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace velmora::platform::posix
