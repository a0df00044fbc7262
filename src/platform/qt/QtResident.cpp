// The resident velmora's waits on descriptors through QSocketNotifier.
#include "platform/qt/QtResident.h"

#include <sys/mman.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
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

}  // namespace

size_t ReleaseFontFilePages() {
  struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool font = false;
    bool copied = false;  // holds private copies of its pages (written at some time)
  };
  // Read whole before any mapping changes.
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (!first.empty() && first.back() == ':') {
      // "Anonymous: N kB" of the mapping above: copies that the file no longer holds.
      unsigned long long kilobytes = 0;
      if (first == "Anonymous:" && fields >> kilobytes && kilobytes > 0 && !mappings.empty()) {
        mappings.back().copied = true;
      }
      continue;
    }
    // start-end perms offset device inode path
    std::string perms;
    std::string offset;
    std::string device;
    unsigned long long inode = 0;
    std::string path;
    const size_t dash = first.find('-');
    if (dash == std::string::npos || !(fields >> perms >> offset >> device >> inode)) continue;
    std::getline(fields >> std::ws, path);
    Mapping mapping;
    mapping.start = std::stoull(first.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(first.substr(dash + 1), nullptr, 16);
    // Read-only file mappings only.
    mapping.font =
        inode != 0 && perms.size() >= 4 && perms[0] == 'r' && perms[1] == '-' && IsFontFile(path);
    mappings.push_back(mapping);
  }
  size_t released = 0;
  for (const Mapping& mapping : mappings) {
    if (!mapping.font || mapping.copied || mapping.end <= mapping.start) continue;
    const size_t length = mapping.end - mapping.start;
    if (::madvise(reinterpret_cast<void*>(mapping.start), length, MADV_DONTNEED) == 0) {
      released += length;
    }
  }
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
