// The dialog module is looked up by its bare name, so the loader searches the command's own
// RUNPATH: the build tree for a build, the installed module folder for an installed velmora
// (a copy of the binary elsewhere still finds the installed module).
#include "DialogModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "DialogEntry.h"
#include "launcher/Texts.h"
#include "platform/common/Utf8.h"

namespace velmora::app {

namespace {

int TellNotLoaded(const char* reason) {
  const std::u16string text =
      (JapaneseMessages() ? texts::kDialogModuleNotLoaded : texts::kDialogModuleNotLoadedEnglish) +
      velmora::text::FromUtf8(reason != nullptr ? reason : kDialogModule) + u"\n";
  const std::string bytes = velmora::text::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

int RunDialogModule(int argc, char** argv) {
  // Lazy binding: the module's calls into Qt are bound as they are first made, the way the
  // symbols of a program linked with Qt are.
  void* module = ::dlopen(kDialogModule, RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) return TellNotLoaded(::dlerror());
  auto entry = reinterpret_cast<DialogEntry>(::dlsym(module, kDialogEntry));
  if (entry == nullptr) return TellNotLoaded(::dlerror());
  return entry(argc, argv);
}

}  // namespace velmora::app
