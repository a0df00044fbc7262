// The velmora command line as the command and its dialog module both read it.
#pragma once

#include "launcher/StartupOptions.h"

namespace velmora::app {

// The options of argv[1..]: the whole of it the program text, unless an option leads.
StartupOptions ParseCommandLine(int argc, char** argv);

// Whether the user reads Japanese: the locale that the command's messages follow.
bool JapaneseMessages();

}  // namespace velmora::app
