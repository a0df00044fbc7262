// Start-up threads that read the environment, and the writers that wait for them.
#pragma once

namespace velmora::platform::qt {

// glibc's getenv is not safe against a setenv, unsetenv or putenv on another thread: a write
// can move or free the array that the reader walks. The start-up prefetch reads the environment
// (fontconfig's getenv calls) while the main thread builds the QApplication, and Qt writes it
// there (the X11 plugin unsets DESKTOP_STARTUP_ID), as does this program (the accessibility
// switch, the session bus guard). So, while a reader is registered here, every environment
// write of the process, by any library, waits until the last reader has ended; a write on a
// reader's own thread goes through at once. A reader must not take a lock that a writer may hold
// while it writes: Qt's qgetenv and qEnvironmentVariable take the one qputenv and qunsetenv hold,
// so a reader uses the C library's getenv.
// Begin on the thread that starts the reader, before it starts; End on the reader's thread when
// it has read all it will; MarkEnvironmentReaderThread first thing on the reader's thread.
// The velmora command's own are the ones called (its dynamic list), from the dialog module and
// over a C++ runtime apart from the module's: nothing is thrown out of them.
void BeginEnvironmentReader() noexcept;
void MarkEnvironmentReaderThread() noexcept;
void EndEnvironmentReader() noexcept;

}  // namespace velmora::platform::qt
