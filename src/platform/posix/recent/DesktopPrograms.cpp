// Desktop entries by executable (GIO's GDesktopAppInfo) and executables compared.
#include "platform/posix/recent/DesktopPrograms.h"

#include <glib.h>
#include <stdlib.h>

#include <memory>

#include "platform/posix/recent/GioFunctions.h"

namespace velmora::platform::posix {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

// The file a program name starts, links followed; empty when it names none.
std::string Resolved(const std::string& program) {
  if (program.empty()) return {};
  // A bare name is searched on PATH; one with a slash is taken as it stands, a relative one from
  // the current directory. Both calls return memory that g_free releases.
  GChars found(program.find('/') == std::string::npos ? g_find_program_in_path(program.c_str())
                                                      : g_strdup(program.c_str()));
  if (!found) return {};
  char* real = realpath(found.get(), nullptr);
  // realpath fails for a file that does not exist, so a stale path resolves to nothing.
  if (real == nullptr) return {};
  std::string result = real;
  free(real);
  return result;
}

}  // namespace

std::string ExecutableOf(const std::string& commandLine) {
  gchar** argv = nullptr;
  // Quotes are honoured: '/opt/my app/run' %u gives /opt/my app/run. Empty text or an unclosed
  // quote fails, and argv then holds nothing to free.
  if (!g_shell_parse_argv(commandLine.c_str(), nullptr, &argv, nullptr)) return {};
  std::string first = argv[0] != nullptr ? argv[0] : "";
  g_strfreev(argv);
  return first;
}

bool SameExecutable(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  const std::string realA = Resolved(a);
  // Two names that both fail to resolve would compare equal as empty strings, hence the test of
  // the first.
  return !realA.empty() && realA == Resolved(b);
}

namespace {

// The entry when its Exec starts the program.
std::optional<DesktopEntry> EntryIfStarting(const GioFunctions& gio, GAppInfo* info,
                                            const std::string& program) {
  // The cast to GDesktopAppInfo below is valid only after this test.
  if (!gio.IsDesktopAppInfo(info)) return std::nullopt;
  const char* commandLine = gio.appInfoGetCommandline(info);
  if (commandLine == nullptr || !SameExecutable(ExecutableOf(commandLine), program)) {
    return std::nullopt;
  }
  GChars name(gio.desktopAppInfoGetString(reinterpret_cast<GDesktopAppInfo*>(info), "Name"));
  if (!name) return std::nullopt;
  // Both texts are copied into the entry, so it outlives info, which the caller releases.
  return DesktopEntry{name.get(), commandLine};
}

}  // namespace

std::optional<DesktopEntry> DesktopEntryFor(const std::string& program, bool scanAll) {
  const GioFunctions* gio = Gio();
  if (program.empty() || gio == nullptr) return std::nullopt;
  GChars base(g_path_get_basename(program.c_str()));
  // /usr/bin/gimp gives gimp.desktop. The name alone is no match: EntryIfStarting still compares
  // the Exec line.
  const std::string id = std::string(base.get()) + ".desktop";
  std::optional<DesktopEntry> entry;
  if (GDesktopAppInfo* named = gio->desktopAppInfoNew(id.c_str())) {
    entry = EntryIfStarting(*gio, reinterpret_cast<GAppInfo*>(named), program);
    gio->objectUnref(named);
  }
  if (entry || !scanAll) return entry;
  GList* all = gio->appInfoGetAll();
  for (GList* item = all; item != nullptr && !entry; item = item->next) {
    entry = EntryIfStarting(*gio, static_cast<GAppInfo*>(item->data), program);
  }
  // Items past the first match are released here too, along with the list itself.
  g_list_free_full(all, gio->objectUnref);
  return entry;
}

}  // namespace velmora::platform::posix
