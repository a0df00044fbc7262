// The Qt part of velmora: a module (velmora-dialog.so) that the velmora command loads only when
// it shows the dialog itself or runs the resident server, so that a command handed to a resident
// velmora never maps Qt. The command finds it through its own RUNPATH.
#pragma once

namespace velmora::app {

inline constexpr char kDialogModule[] = "velmora-dialog.so";
inline constexpr char kDialogEntry[] = "velmora_dialog_main";

// The entry's type: the command's own argc and argv; it ends the process itself and returns
// only on an option that is not the dialog's or the server's. Nothing is thrown out of it: the
// command has a C++ runtime of its own, which cannot catch the module's exceptions.
using DialogEntry = int (*)(int argc, char** argv) noexcept;

}  // namespace velmora::app

extern "C" int velmora_dialog_main(int argc, char** argv) noexcept;
