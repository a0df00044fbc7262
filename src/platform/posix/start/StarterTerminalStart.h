// Whether a terminal emulator began to run the command it was given: a marker that the script
// makes first, in a private folder of this start, against the terminal's own end.
#pragma once

#include <chrono>
#include <string>

namespace velmora::platform::posix {

class ChildExit;

// A folder of one terminal start, 0700 with a name of its own ($XDG_RUNTIME_DIR/velmora when that
// is ours, else /tmp), and the marker in it: a folder that the terminal's script makes before the
// command. Made in full from our own names, never from the file text.
class TerminalStartMarker {
 public:
  TerminalStartMarker();
  // Removes the marker and the folder, unless HandOver left them to the script.
  ~TerminalStartMarker();
  TerminalStartMarker(const TerminalStartMarker&) = delete;
  TerminalStartMarker& operator=(const TerminalStartMarker&) = delete;

  // False when no private folder could be made: then nothing tells a start.
  bool Ok() const { return !folder_.empty(); }
  bool Seen() const;
  // The sh command that makes the marker, or ends the script (status 125) when the folder is
  // gone: a terminal given up on that still runs the script later must not run the command too.
  std::string ShellCommand() const;
  // Leaves the folder to the script that may still come (a slow terminal): the script removes
  // it once it has made its marker. When the marker came meanwhile, the folder goes now.
  void HandOver();

 private:
  std::string folder_;
  std::string marker_;
  std::string unwatched_;  // made by HandOver: nobody waits for the marker any more
  bool keep_ = false;
};

struct TerminalStart {
  enum Outcome {
    kMarked,    // the script began
    kFailed,    // the terminal ended first, with a failure status or by a signal
    kTimedOut,  // no news within the bound
  };
  Outcome outcome = kTimedOut;
  int status = 0;  // the terminal's wait status, for kFailed
};

// Waits up to bound for the marker or for the terminal's end (exit may be null: then the marker
// or the bound alone). A terminal that ends with status 0 before the marker may have handed the
// command to a server of its own: the marker is awaited still.
TerminalStart WatchTerminalStart(const TerminalStartMarker& marker, ChildExit* exit,
                                 std::chrono::milliseconds bound);

// How a terminal ended before it ran the command, in Japanese.
std::u16string TerminalEndText(int status);

}  // namespace velmora::platform::posix
