// GIO loaded on demand: dlopen of its library (which brings GObject) and each function looked up.
#include "platform/posix/recent/GioFunctions.h"

#include <dlfcn.h>

#include <optional>

namespace velmora::platform::posix {

namespace {

// The versioned name is the one a runtime install provides; the plain .so link usually comes with
// development packages.
constexpr char kGioLibrary[] = "libgio-2.0.so.0";

// Function is deduced from the field, whose type comes from GIO's own header. The compiler cannot
// check that the text names the same function, so each name and field in Load must be paired by
// hand.
template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

std::optional<GioFunctions> Load() {
  // Kept loaded for the process: GObject's types cannot be unregistered.
  void* library = ::dlopen(kGioLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  // The pointers start null, and the chain below stops at the first name not found, leaving the
  // later ones null.
  GioFunctions f{};
  // dlsym on GIO's handle also searches what GIO needs: GObject's functions are found too.
  const bool all =
      Find(library, "g_app_info_get_all", f.appInfoGetAll) &&
      Find(library, "g_app_info_get_commandline", f.appInfoGetCommandline) &&
      Find(library, "g_content_type_get_mime_type", f.contentTypeGetMimeType) &&
      Find(library, "g_content_type_guess", f.contentTypeGuess) &&
      Find(library, "g_desktop_app_info_get_string", f.desktopAppInfoGetString) &&
      Find(library, "g_desktop_app_info_get_type", f.desktopAppInfoGetType) &&
      Find(library, "g_desktop_app_info_new", f.desktopAppInfoNew) &&
      Find(library, "g_object_unref", f.objectUnref) &&
      Find(library, "g_settings_get_boolean", f.settingsGetBoolean) &&
      Find(library, "g_settings_get_int", f.settingsGetInt) &&
      Find(library, "g_settings_new_full", f.settingsNewFull) &&
      Find(library, "g_settings_schema_get_key", f.settingsSchemaGetKey) &&
      Find(library, "g_settings_schema_has_key", f.settingsSchemaHasKey) &&
      Find(library, "g_settings_schema_key_get_value_type", f.settingsSchemaKeyGetValueType) &&
      Find(library, "g_settings_schema_key_unref", f.settingsSchemaKeyUnref) &&
      Find(library, "g_settings_schema_source_get_default", f.settingsSchemaSourceGetDefault) &&
      Find(library, "g_settings_schema_source_lookup", f.settingsSchemaSourceLookup) &&
      Find(library, "g_settings_schema_unref", f.settingsSchemaUnref) &&
      Find(library, "g_type_check_instance_is_a", f.typeCheckInstanceIsA);
  // A table with a gap is never handed out, so callers test the one pointer from Gio and then use
  // its fields without a check.
  if (!all) return std::nullopt;
  return f;
}

}  // namespace

const GioFunctions* Gio() {
  // Threads that arrive together wait for a single Load, and an empty result is stored as well, so
  // a failed load is not tried again.
  static const std::optional<GioFunctions> functions = Load();
  return functions ? &*functions : nullptr;
}

}  // namespace velmora::platform::posix
