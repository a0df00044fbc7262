// Loading the dialog module (DialogEntry.h) into the velmora command.
#pragma once

namespace velmora::app {

// Loads the dialog module and hands it the command line; returns only when it cannot be loaded
// (told on the error stream, with the loader's reason) or it declines the command line: the
// process's exit code.
int RunDialogModule(int argc, char** argv);

}  // namespace velmora::app
