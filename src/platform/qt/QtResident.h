// The resident velmora's waits in Qt's event loop: for the next connection between dialogs,
// and on a descriptor while a dialog is shown (a client that goes away, a second client).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace velmora::platform::qt {

// Runs the application's event loop until fd is readable (true), or until the loop is left for
// another reason (false). Each call is a fresh QApplication::exec, so that a dialog's end
// (QtShell::End leaves every loop) does not carry over into the next wait.
bool RunUntilReadable(int fd);

// The startup notification id (DESKTOP_STARTUP_ID) that the next window shown completes, as Qt
// takes it from the environment at a cold start: a resident velmora gets its client's. Under
// X11 only (elsewhere, and without Qt's private headers, it does nothing).
void UseStartupId(const std::string& id);

// Drops this process's page mappings of the font files that Qt's font engines keep mapped
// (read-only, nothing of them written), so that a resident velmora does not hold the parts of
// its fonts that a dialog read while it waits for the next. The files stay mapped: a page read
// again comes back from the page cache, as after the kernel reclaimed it. Returns the bytes of
// the mappings so treated.
size_t ReleaseFontFilePages();

// Calls onReadable each time fd is readable, while the object lives.
class ReadableWatch {
 public:
  ReadableWatch(int fd, std::function<void()> onReadable);
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

  void Stop();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmora::platform::qt
