// GIO's functions that the recent files use (desktop entries, content types, GSettings), from
// GIO loaded at their first use. GIO and GObject are no part of what the dialog needs to start:
// linked in, they were loaded, relocated and initialised at every start (about 1 MB of pages and
// a few milliseconds before the first paint) for an add or a desktop entry that comes later,
// or never. GLib itself is loaded with Qt anyway, so its functions stay linked.
#pragma once

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace velmora::platform::posix {

struct GioFunctions {
  decltype(&g_app_info_get_all) appInfoGetAll;
  decltype(&g_app_info_get_commandline) appInfoGetCommandline;
  decltype(&g_content_type_get_mime_type) contentTypeGetMimeType;
  decltype(&g_content_type_guess) contentTypeGuess;
  decltype(&g_desktop_app_info_get_string) desktopAppInfoGetString;
  decltype(&g_desktop_app_info_get_type) desktopAppInfoGetType;
  decltype(&g_desktop_app_info_new) desktopAppInfoNew;
  decltype(&g_object_unref) objectUnref;
  decltype(&g_settings_get_boolean) settingsGetBoolean;
  decltype(&g_settings_get_int) settingsGetInt;
  decltype(&g_settings_new_full) settingsNewFull;
  decltype(&g_settings_schema_get_key) settingsSchemaGetKey;
  decltype(&g_settings_schema_has_key) settingsSchemaHasKey;
  decltype(&g_settings_schema_key_get_value_type) settingsSchemaKeyGetValueType;
  decltype(&g_settings_schema_key_unref) settingsSchemaKeyUnref;
  decltype(&g_settings_schema_source_get_default) settingsSchemaSourceGetDefault;
  decltype(&g_settings_schema_source_lookup) settingsSchemaSourceLookup;
  decltype(&g_settings_schema_unref) settingsSchemaUnref;
  decltype(&g_type_check_instance_is_a) typeCheckInstanceIsA;

  // Whether an app info is a desktop entry's (G_IS_DESKTOP_APP_INFO).
  bool IsDesktopAppInfo(GAppInfo* info) const {
    return info != nullptr &&
           typeCheckInstanceIsA(reinterpret_cast<GTypeInstance*>(info), desktopAppInfoGetType());
  }
};

// The functions, GIO loaded at the first call (any thread; once for the process); null when
// GIO cannot be loaded or lacks one of them, and then at every call.
const GioFunctions* Gio();

}  // namespace velmora::platform::posix
