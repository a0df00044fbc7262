// The resident velmora between dialogs: its waits on descriptors through QSocketNotifier, and the
// font pages it gives back.
#include "platform/qt/QtResident.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>
#if VELMORA_QT_NATIVE_INTERFACE
#include <qpa/qplatformnativeinterface.h>
#endif

namespace velmora::platform::qt {

namespace {

constexpr int kReadable = 1;

// The font files that FreeType maps whole (compressed ones it reads through a stream instead).
bool IsFontFile(std::string_view path) {
  constexpr std::array<std::string_view, 6> kExtensions{".ttf", ".ttc", ".otf",
                                                        ".otc", ".pfb", ".pfa"};
  return std::any_of(kExtensions.begin(), kExtensions.end(), [path](std::string_view extension) {
    if (path.size() <= extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  });
}

// Whether a private mapping holds a page that is no longer the file's (written at some time):
// present and not a file page in /proc/self/pagemap. Unknown counts as holding one.
bool HoldsWrittenCopies(int pagemap, uintptr_t start, uintptr_t end, uintptr_t pageSize) {
  constexpr uint64_t kPresent = uint64_t{1} << 63;
  constexpr uint64_t kFileOrShared = uint64_t{1} << 61;
  std::array<uint64_t, 512> entries{};
  for (uintptr_t page = start / pageSize; page < end / pageSize;) {
    const size_t count = std::min<uintptr_t>(entries.size(), end / pageSize - page);
    const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(uint64_t),
                                static_cast<off_t>(page * sizeof(uint64_t)));
    if (got != static_cast<ssize_t>(count * sizeof(uint64_t))) return true;
    for (size_t i = 0; i < count; ++i) {
      if ((entries[i] & kPresent) != 0 && (entries[i] & kFileOrShared) == 0) return true;
    }
    page += count;
  }
  return false;
}

}  // namespace

size_t ReleaseFontFilePages() {
  struct Range {
    uintptr_t start;
    uintptr_t end;
  };
  // Read whole before any mapping changes.
  std::vector<Range> fonts;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset device inode path
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    unsigned long long inode = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %llu %n", &start, &end, perms, &inode,
                    &pathAt) < 4 ||
        pathAt == 0) {
      continue;
    }
    // Read-only file mappings only.
    if (inode == 0 || perms[0] != 'r' || perms[1] != '-' || end <= start ||
        !IsFontFile(std::string_view(line).substr(static_cast<size_t>(pathAt)))) {
      continue;
    }
    fonts.push_back({start, end});
  }
  if (fonts.empty()) return 0;
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap == -1) return 0;
  const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  size_t released = 0;
  for (const Range& font : fonts) {
    if (HoldsWrittenCopies(pagemap, font.start, font.end, pageSize)) continue;
    const size_t length = font.end - font.start;
    if (::madvise(reinterpret_cast<void*>(font.start), length, MADV_DONTNEED) == 0) {
      released += length;
    }
  }
  ::close(pagemap);
  return released;
}

bool RunUntilReadable(int fd) {
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&notifier] {
    notifier.setEnabled(false);
    QCoreApplication::exit(kReadable);
  });
  return QApplication::exec() == kReadable;
}

void UseStartupId(const std::string& id) {
#if VELMORA_QT_NATIVE_INTERFACE
  if (id.empty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return;
  using SetStartupId = void (*)(const char*);
  // The plugin hands its function out under the generic type; it takes the id's bytes.
  if (QPlatformNativeInterface::NativeResourceForIntegrationFunction function =
          native->nativeResourceFunctionForIntegration(QByteArrayLiteral("setstartupid"))) {
    reinterpret_cast<SetStartupId>(reinterpret_cast<void*>(function))(id.c_str());
  }
#else
  (void)id;
#endif
}

ReadableWatch::ReadableWatch(int fd, std::function<void()> onReadable)
    : notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [callback = std::move(onReadable)] { callback(); });
}

ReadableWatch::~ReadableWatch() = default;

void ReadableWatch::Stop() {
  notifier_->setEnabled(false);
}

}  // namespace velmora::platform::qt
