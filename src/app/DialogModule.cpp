// The dialog module is looked up in the folders the loader searches for this command, in the
// loader's order: LD_LIBRARY_PATH, the command's own RUNPATH (the build tree for a build, the
// installed module folder for an installed velmora, so a copy of the binary elsewhere still finds
// the installed module), then the system's.
#include "DialogModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "CommandLine.h"
#include "DialogEntry.h"
#include "launcher/Texts.h"
#include "platform/common/Utf8.h"

namespace velmora::app {

// The entry the module defines is the one the command calls: C, and throwing nothing.
static_assert(std::is_same_v<decltype(&velmora_dialog_main), DialogEntry>);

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

// The loader's search folders for a bare name needed by this program (dlinfo of the program
// itself). A bare dlopen is searched from its caller's RUNPATH, and where a preloaded library
// wraps dlopen (a sanitizer, a GL redirector) the caller is that library, not velmora.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  void* self = ::dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (self == nullptr || ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
  if (::dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 ||
      ::dlinfo(self, RTLD_DI_SERINFO, info) != 0) {
    return folders;
  }
  for (unsigned int i = 0; i < info->dls_cnt; ++i) {
    const char* name = info->dls_serpath[i].dls_name;
    // An empty entry would be the working folder: never a place for our module.
    if (name != nullptr && *name != '\0') folders.emplace_back(name);
  }
  return folders;
}

void* LoadModule() {
  // Lazy binding: the module's calls into Qt are bound as they are first made, the way the
  // symbols of a program linked with Qt are.
  for (const std::string& folder : SearchFolders()) {
    const std::string path = folder + "/" + kDialogModule;
    if (::access(path.c_str(), F_OK) == 0) return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  }
  // None there: the loader's own search, and its reason for the user.
  return ::dlopen(kDialogModule, RTLD_LAZY | RTLD_LOCAL);
}

}  // namespace

int RunDialogModule(int argc, char** argv) {
  void* module = LoadModule();
  if (module == nullptr) return TellNotLoaded(::dlerror());
  auto entry = reinterpret_cast<DialogEntry>(::dlsym(module, kDialogEntry));
  if (entry == nullptr) return TellNotLoaded(::dlerror());
  return entry(argc, argv);
}

}  // namespace velmora::app
